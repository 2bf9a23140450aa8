/*
 * Checks the module's dynamic symbol table from two sides: as nm lists it, and as dlsym resolves
 * it after loading. The listing is compared in both directions, so a missing entry point fails as
 * well as an unexpected name. The second test also calls one resolved function, which shows that
 * its name leads to working code.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include <dlfcn.h>

#ifndef TARNWICK_MODULE_PATH
#error "TARNWICK_MODULE_PATH must name libtarnwick.so"
#endif

// The library exports exactly its C entry points, undecorated, and nothing by accident.
TEST(Exports, OnlyTheCEntryPointsAreVisible)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(TARNWICK_MODULE_PATH)});
    // False also when nm cannot be started, so the test ends here instead of judging an empty
    // listing.
    ASSERT_TRUE(nm.waitForFinished(30000));
    QSet<QString> defined;
    const QStringList lines = QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A defined symbol is listed as address, type and name, hence three parts. T marks a
        // global symbol in the code section; other types, such as weak symbols, are not collected.
        if (parts.size() == 3 && parts[1] == u"T")
            defined.insert(parts[2]);
    }
    const QSet<QString> required = {QStringLiteral("InvokeInterfaceV10"), QStringLiteral("DataMaintenance"),
                                    QStringLiteral("TableMaintenance"), QStringLiteral("ModuleTableList")};
    const QSet<QString> factories = {QStringLiteral("OrganiseForm"), QStringLiteral("BudgetItemForm"),
        QStringLiteral("BudgetProjectForm"), QStringLiteral("OriginEditForm"), QStringLiteral("FiscalFendForm"),
        QStringLiteral("BudgetDeptForm"), QStringLiteral("MoneyBudgetForm"), QStringLiteral("BudgetTotalForm"),
        QStringLiteral("OrganiseTotalForm"), QStringLiteral("ProjectContrastForm"), QStringLiteral("BudgetSetForm"),
        QStringLiteral("RollOverForm"), QStringLiteral("BudgetHistoryForm")};
    // The batch commands of the command line (module/BatchJobs.h).
    const QSet<QString> batchCommands = {QStringLiteral("ReportBatch"), QStringLiteral("BudgetBatch"),
                                         QStringLiteral("FillInBatch"), QStringLiteral("ImportBatch"),
                                         QStringLiteral("HistoryBatch"), QStringLiteral("RollOverBatch")};
    for (const QString &name : required)
        EXPECT_TRUE(defined.contains(name)) << name.toStdString();
    // Form and batch names are only permitted here: one that is absent does not fail the test,
    // unlike the required names above.
    for (const QString &name : defined)
        EXPECT_TRUE(required.contains(name) || factories.contains(name) || batchCommands.contains(name))
            << "exported by accident: " << name.toStdString();
}

TEST(Exports, ResolvableByPlainName)
{
    // RTLD_NOW binds the library's undefined functions at load, so an unresolved one fails here
    // and not at a later call.
    void *library = dlopen(TARNWICK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Maintenance = bool (*)(void *);
    auto dataMaintenance = reinterpret_cast<Maintenance>(dlsym(library, "DataMaintenance"));
    ASSERT_NE(dataMaintenance, nullptr);
    EXPECT_TRUE(dataMaintenance(nullptr));
    EXPECT_NE(dlsym(library, "InvokeInterfaceV10"), nullptr);
    dlclose(library);
}
