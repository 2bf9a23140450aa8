// A database that refuses is no bad input: a missing table or column gives exit status 1,
// however the command met it, and no file.

#include "BatchFixture.h"

#include <QFile>

namespace {

// The command given to the base class is not used by the test below: it calls HostBatch::run
// itself, since batch() would run the same command for every case.
class BatchExitCodesTest : public BatchFixture
{
protected:
    BatchExitCodesTest() : BatchFixture("report") {}
};

} // namespace

TEST_F(BatchExitCodesTest, AMissingTableOrColumnIsTheDatabasesFault)
{
    // One path for all cases: no run may create it, so it never has to be cleared in between.
    const QString csv = file(QStringLiteral("out.csv"));
    const QStringList common = {QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"),
                                QStringLiteral("2025"), QStringLiteral("--csv"), csv};
    const QStringList report = QStringList{QStringLiteral("item")} + common;
    const QStringList budget = QStringList{QStringLiteral("--organisation"), QStringLiteral("02.002.")} + common;
    const struct
    {
        const char *change;
        const char *command;
        QStringList arguments;
    } cases[] = {
        {"ALTER TABLE CFB_BUDEXT RENAME TO CFB_BUDEXT_GONE", "report", report},
        {"ALTER TABLE CFB_BUDEXT RENAME TO CFB_BUDEXT_GONE", "budget", budget},
        {"ALTER TABLE CFB_ORGANISE RENAME TO CFB_ORGANISE_GONE", "budget", budget},
        {"ALTER TABLE CFB_ORIEXT DROP COLUMN MoneyData", "report", report},
        {"ALTER TABLE CFB_ORIEXT DROP COLUMN MoneyData", "budget", budget},
    };
    QString undo;
    for (const auto &c : cases) {
        const QString change = QString::fromLatin1(c.change);
        if (change != undo) {
            // The previous case's change is taken back first, so each run meets just one missing
            // table or column.
            if (!undo.isEmpty())
                db.exec(undo);
            // SQLite drops no column an index holds: the amount's indexes go first.
            if (change.contains(QLatin1String("DROP COLUMN")))
                for (const char *index : {"IX_CFB_ORIEXT_ITEMSUM"})
                    db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(index));
            db.exec(change);
            // The third word of the change is the table. For "ALTER TABLE CFB_BUDEXT RENAME TO
            // CFB_BUDEXT_GONE" the undo becomes "ALTER TABLE CFB_BUDEXT_GONE RENAME TO
            // CFB_BUDEXT".
            undo = change.contains(QLatin1String("RENAME"))
                ? QStringLiteral("ALTER TABLE %1_GONE RENAME TO %1").arg(change.section(QLatin1Char(' '), 2, 2))
                : QStringLiteral("ALTER TABLE CFB_ORIEXT ADD COLUMN MoneyData NUMERIC(19,4) DEFAULT 0");
        }
        QString text;
        QTextStream err(&text);
        const int status = HostBatch::run(QStringList{QStringLiteral("tarnwick"), QString::fromLatin1(c.command)} + c.arguments
                                              + QStringList{QStringLiteral("--database"), db.connectionString(),
                                                            QStringLiteral("--module"), QStringLiteral(TARNWICK_MODULE_PATH)},
                                          err);
        err.flush();
        // Status 1 and not 2, which is what the command gives when it refuses the outputs it was
        // asked for.
        EXPECT_EQ(status, 1) << c.change << " / " << c.command << "\n" << text.toStdString();
        EXPECT_FALSE(QFile::exists(csv)) << c.change << " / " << c.command;
    }
}
