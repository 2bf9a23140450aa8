// Every report option and the entry form's whole-unit summary on a generated unit, byte for
// byte as recorded in outputs/ (written by the code before the statements were rewritten).
// TARNWICK_WRITE_OUTPUTS=1 writes the files instead of comparing.

#include "bench/UnitData.h"
#include "bench/UnitOutputs.h"
#include "schema/ModuleTables.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

namespace {

TEST(UnitOutputs, EveryReportOptionAndTheSummaryKeepTheirBytes)
{
    TestHost host;
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(bench::ThisYear));
    bench::writeUnit(host.connection(), host.inc, bench::UnitShape::demo());
    ASSERT_TRUE(TableMaintenance(host.hostObject()));

    const QList<bench::NamedOutput> outputs = bench::unitOutputs(host, bench::ThisYear);
    ASSERT_EQ(outputs.size(), bench::unitOutputNames().size());
    for (const bench::NamedOutput &o : outputs)
        if (o.name.endsWith(u"-plain.csv") || o.name.startsWith(u"summary"))
            EXPECT_FALSE(o.bytes.startsWith("status ")) << o.name.toStdString() << ": " << o.bytes.toStdString();
    // One record for both engines: they show the same bytes.
    const QString dir = QStringLiteral(UNIT_OUTPUTS_DIR);
    if (qEnvironmentVariableIntValue("TARNWICK_WRITE_OUTPUTS") == 1) {
        ASSERT_TRUE(bench::writeOutputs(outputs, dir));
        GTEST_SKIP() << "written to " << dir.toStdString();
    }
    EXPECT_EQ(bench::differingOutputs(outputs, dir).join(QStringLiteral(", ")).toStdString(), "");
}

} // namespace
