// Runs the copy of a code table from another unit in a process of its own, so that a test
// can kill it in the middle: copy_writer CONNECTION TABLE SOURCE_INC TARGET_INC STOP_AFTER
// After STOP_AFTER rows it prints "copying" and waits to be killed, inside the transaction.

#include "codes/CodeCopies.h"
#include "platform/data/Connection.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return 2;
    const int stopAfter = std::atoi(argv[5]);
    auto connection = Connection::open(QString::fromUtf8(argv[1]));
    CodeCopies::Request request;
    request.table = QString::fromUtf8(argv[2]);
    request.sourceInc = std::atoi(argv[3]);
    request.targetInc = std::atoi(argv[4]);
    request.orderBy = QStringLiteral("Id");
    request.codeField = QStringLiteral("Id");
    request.nameField = QStringLiteral("Caption");
    request.progress = [stopAfter](int done, int) {
        if (done < stopAfter)
            return;
        std::puts("copying");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    const CodeCopies::Result result = CodeCopies::copy(*connection, request);
    return result.refusal ? 1 : 0;
}
