// The child process of the roll-over's kill test: it rolls the demo's unit 1 over from 2025
// into 2026 (3% up, class 201. as it is, approved amounts too, replacing what is there) and
// kills itself with SIGKILL just before its statement number N (0: never; "commit": just
// before its COMMIT, after printing that statement's number).
// Usage: rollover_kill_child CONNECTION-STRING N. Prints the number of statements.

#include "rollover/BudgetRollOver.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString connectionString = QString::fromLocal8Bit(argv[1]);
    const bool atCommit = std::strcmp(argv[2], "commit") == 0;
    const int killAt = atCommit ? -1 : std::atoi(argv[2]);

    RollOverRequest request;
    request.inc = 1;
    request.fromYear = 2025;
    request.toYear = 2026;
    request.uplift = Currency::fromInteger(3);
    request.classUplift.insert(QStringLiteral("201."), Currency());
    request.approvedToo = true;
    request.replace = true;
    const RollOverOperator op{QStringLiteral("demo"), true, true, 2026};

    int statements = 0;
    BudgetRollOver rollOver(connectionString);
    rollOver.beforeStatement = [&](const QString &statement) {
        ++statements;
        if (atCommit && statement == u"COMMIT") {
            std::printf("%d\n", statements);
            std::fflush(stdout);
            std::raise(SIGKILL);
        }
        if (statements == killAt)
            std::raise(SIGKILL);
    };
    const RollOverSummary summary = rollOver.run(request, op);
    std::printf("%d\n", statements);
    if (summary.status != RollOverSummary::Status::Done)
        std::fprintf(stderr, "%s\n", qPrintable(summary.error));
    return summary.status == RollOverSummary::Status::Done ? 0 : 3;
}
