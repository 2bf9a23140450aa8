#include "HostApplication.h"
#include "HostOptions.h"
#include "HostProgram.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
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
