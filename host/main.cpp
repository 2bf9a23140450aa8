#include "DatabaseMigration.h"
#include "HostApplication.h"
#include "HostBatch.h"
#include "HostOptions.h"
#include "HostProgram.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (DatabaseMigration::isMigration(arguments)) {
        // The module is loaded to create its tables in the target; nothing is shown.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        return DatabaseMigration::run(arguments, out, err);
    }
    if (HostBatch::isBatch(arguments)) {
        // The forms of a batch command are built and never shown: no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
        QTextStream err(stderr);
        return HostBatch::run(arguments, err);
    }
    const HostOptions options = HostOptions::parse(arguments);
    // Scripted set-up and help need no display (a server has none).
    std::unique_ptr<QCoreApplication> app;
    if (options.scripted())
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<HostApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    return HostProgram::run(options);
}
