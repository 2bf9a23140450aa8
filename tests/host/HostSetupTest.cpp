// Scripted set-up: the command line a deployment script uses.

#include "HostFixture.h"

#include "host/HostError.h"
#include "host/HostOptions.h"
#include "host/HostProgram.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Sends command lines through HostOptions::parse and HostProgram::runSetup inside the test
// process, then checks the exit code, the captured output and what the database holds. No operator
// is signed in or created beforehand, so each test starts from a database that has units but no
// operators. The captured texts are cleared at each run and describe the latest one only, while
// the database carries over from run to run within a test. Command lines that parse() refuses are
// tested on options.error directly, because run() expects a line that parses.
class HostSetupTest : public HostFixture
{
protected:
    // Writes the bytes unchanged, so a test decides the line ends itself. The file is closed when
    // the function returns, before anyone reads the path, and it disappears with the temporary
    // directory.
    QString passwordFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Returns the exit code of the set-up: 0 when all commands were carried out, 1 when one was
    // refused.
    int run(const QStringList &arguments)
    {
        out.clear();
        err.clear();
        // The program's name takes the first place, as in a real argument list.
        const HostOptions options = HostOptions::parse(QStringList{QStringLiteral("tarnwick")} + arguments);
        EXPECT_TRUE(options.error.isEmpty()) << options.error.toStdString();
        QTextStream outStream(&out), errStream(&err);
        const int code = HostProgram::runSetup(host, options, outStream, errStream);
        outStream.flush();
        errStream.flush();
        return code;
    }

    QTemporaryDir dir;
    QString out, err;
};

TEST_F(HostSetupTest, NewDatabaseNeedsTheAdministratorsPasswordFirst)
{
    // With no operator in the database, the run is refused as a whole: the unit is not added
    // either, and the message names the option that is needed.
    EXPECT_EQ(run({QStringLiteral("--add-unit"), QStringLiteral("3"), QStringLiteral("第三单位")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("--admin-password-file"))) << err.toStdString();
    EXPECT_FALSE(host.units().exists(3));
    EXPECT_TRUE(host.operators().isEmpty());
}

TEST_F(HostSetupTest, SetsUpUnitsOperatorsAndRightsInOrder)
{
    const QString adminFile = passwordFile(QStringLiteral("admin.txt"), "Adm1n pass\n");
    // Only "li-secret" may count: neither the carriage return nor the second line belongs to the
    // password, as the log-on below proves.
    const QString liFile = passwordFile(QStringLiteral("li.txt"), "li-secret\r\nsecond line ignored\n");
    // One line carries dependent steps: the grants name operator "li" and unit 3, which the same
    // line creates before them. --password-file and --name describe the operator of
    // --add-operator.
    EXPECT_EQ(run({QStringLiteral("--admin-password-file"), adminFile, QStringLiteral("--add-unit"), QStringLiteral("3"),
                   QStringLiteral("第三单位"), QStringLiteral("--add-operator"), QStringLiteral("li"), QStringLiteral("--password-file"),
                   liFile, QStringLiteral("--name"), QStringLiteral("李四"), QStringLiteral("--grant"), QStringLiteral("li"),
                   QStringLiteral("1"), QStringLiteral("Edit"), QStringLiteral("--grant"), QStringLiteral("li"), QStringLiteral("3"),
                   QStringLiteral("Origin"), QStringLiteral("--list")}),
              0)
        << err.toStdString();
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("admin"), QStringLiteral("Adm1n pass")).ok);
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("li"), QStringLiteral("li-secret")).ok);
    EXPECT_EQ(host.operators().rights(QStringLiteral("li"), 1), QStringList{QStringLiteral("Edit")});
    EXPECT_EQ(host.operators().rights(QStringLiteral("li"), 3), QStringList{QStringLiteral("Origin")});
    EXPECT_EQ(host.units().name(3), QStringLiteral("第三单位"));
    EXPECT_TRUE(out.contains(QStringLiteral("unit 3 第三单位")));
    EXPECT_TRUE(out.contains(QStringLiteral("operator li 李四")));
    // In the list, an operator's rights are indented by two spaces and grouped by unit.
    EXPECT_TRUE(out.contains(QStringLiteral("  unit 3: Origin")));
    // A password must appear in neither output; the second check looks for a shorter piece to
    // catch partial quotes too.
    EXPECT_FALSE(out.contains(QStringLiteral("li-secret")));
    EXPECT_FALSE(err.contains(QStringLiteral("secret")));

    // A second run on the database: revoke, and an unknown right is refused with a message.
    EXPECT_EQ(run({QStringLiteral("--revoke"), QStringLiteral("li"), QStringLiteral("1"), QStringLiteral("Edit")}), 0);
    EXPECT_TRUE(host.operators().rights(QStringLiteral("li"), 1).isEmpty());
    EXPECT_EQ(run({QStringLiteral("--grant"), QStringLiteral("li"), QStringLiteral("1"), QStringLiteral("Approve")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Approve")));
    // "x" is no unit number, yet the line parses; it is the set-up that refuses it, with code 1.
    EXPECT_EQ(run({QStringLiteral("--grant"), QStringLiteral("li"), QStringLiteral("x"), QStringLiteral("Edit")}), 1);
    EXPECT_TRUE(host.operators().rights(QStringLiteral("li"), 1).isEmpty());
}

TEST_F(HostSetupTest, AFailingCommandLeavesTheDatabaseAsItWasSoTheFixedRunCanBeRepeated)
{
    const QString adminFile = passwordFile(QStringLiteral("admin.txt"), "Adm1n pass\n");
    // The list stops after the operator's code, so each run adds its own unit and right to the
    // same beginning.
    const QStringList head = {QStringLiteral("--admin-password-file"), adminFile, QStringLiteral("--add-unit"),
                              QStringLiteral("3"), QStringLiteral("第三单位"), QStringLiteral("--grant"), QStringLiteral("admin")};
    // Unit 9 does not exist, so the last command fails after valid ones.
    EXPECT_EQ(run(head + QStringList{QStringLiteral("9"), QStringLiteral("Edit")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("9"))) << err.toStdString();
    // The administrator and unit 3 come earlier on the line than the bad grant, so their absence
    // shows that a run is stored completely or not at all.
    EXPECT_FALSE(host.units().exists(3));
    EXPECT_TRUE(host.operators().isEmpty());
    // The same script with the typo fixed runs from the start.
    EXPECT_EQ(run(head + QStringList{QStringLiteral("3"), QStringLiteral("Edit")}), 0) << err.toStdString();
    EXPECT_TRUE(host.units().exists(3));
    EXPECT_EQ(host.operators().rights(QStringLiteral("admin"), 3), QStringList{QStringLiteral("Edit")});
}

TEST_F(HostSetupTest, CommandLinesThatCannotBeUsedAreRefusedWithAReason)
{
    // Each case pairs arguments with a text the error must contain, often the option that is
    // missing: --add-operator alone asks for --password-file. A password given directly on the
    // command line is refused, and --grant with two of its three values is named itself.
    const struct { QStringList arguments; QString reason; } cases[] = {
        {{QStringLiteral("--add-operator"), QStringLiteral("li")}, QStringLiteral("--password-file")},
        {{QStringLiteral("--password"), QStringLiteral("x")}, QStringLiteral("--password")},
        {{QStringLiteral("--grant"), QStringLiteral("li"), QStringLiteral("1")}, QStringLiteral("--grant")},
        {{QStringLiteral("--database")}, QStringLiteral("--database")},
        {{QStringLiteral("--screenshot"), QStringLiteral("a.png")}, QStringLiteral("--demo")},
        {{QStringLiteral("--name"), QStringLiteral("x")}, QStringLiteral("--add-operator")},
        {{QStringLiteral("--demo-passwords"), QStringLiteral("p.txt")}, QStringLiteral("--demo")},
        {{QStringLiteral("--then"), QStringLiteral("tbPreview")}, QStringLiteral("--screenshot")},
    };
    for (const auto &c : cases) {
        const HostOptions options = HostOptions::parse(QStringList{QStringLiteral("tarnwick")} + c.arguments);
        EXPECT_TRUE(options.error.contains(c.reason)) << c.arguments.join(u' ').toStdString() << ": " << options.error.toStdString();
    }
    // The value may also be joined to the option with "=", and the colon and slashes in it are
    // kept.
    const HostOptions good = HostOptions::parse({QStringLiteral("tarnwick"), QStringLiteral("--database=sqlite:/tmp/x.db"),
                                                 QStringLiteral("--demo")});
    EXPECT_TRUE(good.error.isEmpty());
    EXPECT_EQ(good.database, QStringLiteral("sqlite:/tmp/x.db"));
    EXPECT_TRUE(good.demo);
    // Choosing a database and the demo does not count as a scripted run.
    EXPECT_FALSE(good.scripted());
}

TEST_F(HostSetupTest, PasswordFilesGiveTheirFirstLine)
{
    EXPECT_EQ(HostProgram::readPasswordFile(passwordFile(QStringLiteral("a"), "abc\n")), QStringLiteral("abc"));
    // The space inside the password stays; only the line end is removed, in either style.
    EXPECT_EQ(HostProgram::readPasswordFile(passwordFile(QStringLiteral("b"), "密 码\r\n")), QStringLiteral("密 码"));
    EXPECT_EQ(HostProgram::readPasswordFile(passwordFile(QStringLiteral("c"), "no newline")), QStringLiteral("no newline"));
    // An empty first line is an error, not an empty password, and the second line is not used in
    // its place. A file that cannot be read throws the same type.
    EXPECT_THROW(HostProgram::readPasswordFile(passwordFile(QStringLiteral("d"), "\nsecond")), HostError);
    EXPECT_THROW(HostProgram::readPasswordFile(dir.filePath(QStringLiteral("missing"))), HostError);
}

} // namespace
