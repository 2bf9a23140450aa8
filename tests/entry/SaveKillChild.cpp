// The child process of the kill test: it saves an edited budget of one organisation and
// kills itself with SIGKILL just before its statement number N (0: never; "commit": just
// before its COMMIT, after printing that statement's number).
// Usage: entry_save_child CONNECTION-STRING ORGANISATION N. Prints the number of statements.

#include "tests/entry/StoredBudget.h"

#include "entry/BudgetWriter.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The edit: every amount of the sheet grows by 1, ten detail lines are added to the first
// special project, so that the save has many statements to be killed at.
void edit(BudgetImage &b)
{
    for (BudgetImage::SheetRow &row : b.rows)
        for (qsizetype n = 0; n < row.money.size(); ++n)
            if (!row.money[n].isZero()) {
                row.ask[n] += Currency::fromInteger(1);
                row.money[n] += Currency::fromInteger(1);
            }
    const BudgetImage::Line model = b.lines.value(0);
    for (int i = 1; i <= 10; ++i) {
        BudgetImage::Line line = model;
        line.num = int(b.lines.size()) + 1;
        line.explain = QStringLiteral("追加项目 %1").arg(i);
        line.money = Currency::fromInteger(1000 * i);
        line.ask = line.money;
        line.origins = QList<Currency>(b.originIds.size());
        line.origins[0] = Currency::fromInteger(600 * i);
        line.origins[b.originIds.size() > 1 ? 1 : 0] += Currency::fromInteger(400 * i);
        b.lines.append(line);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString connectionString = QString::fromLocal8Bit(argv[1]);
    const QString org = QString::fromUtf8(argv[2]);
    const bool atCommit = std::strcmp(argv[3], "commit") == 0;
    const int killAt = atCommit ? -1 : std::atoi(argv[3]);

    BudgetImage image;
    QByteArray loaded;
    {
        auto connection = Connection::open(connectionString);
        image = storedImage(*connection, 1, 2025, org);
        loaded = storedFingerprint(*connection, image);
    }
    edit(image);

    int statements = 0;
    BudgetWriter writer(connectionString);
    writer.operatorCode = QStringLiteral("kill");
    // One row per statement, so that the save is killed between any two of its rows and
    // not only between its statements of a few hundred.
    writer.rowsPerStatement = 1;
    writer.beforeStatement = [&](const QString &statement) {
        ++statements;
        if (atCommit && statement == u"COMMIT") {
            std::printf("%d\n", statements);
            std::fflush(stdout);
            std::raise(SIGKILL);
        }
        if (statements == killAt)
            std::raise(SIGKILL);
    };
    const BudgetWriter::Result result = writer.save(image, loaded);
    std::printf("%d\n", statements);
    if (result.status != BudgetWriter::Status::Saved)
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
    return result.status == BudgetWriter::Status::Saved ? 0 : 3;
}
