#pragma once

#include "HostFixture.h"

#include "host/DemoData.h"
#include "host/HostBatch.h"
#include "host/ModuleLibrary.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

/// The demo database with the module's tables, and runs of `tarnwick COMMAND ...` on it as
/// the program's command line makes them.
class BatchFixture : public HostFixture
{
protected:
    explicit BatchFixture(const char *command) : m_command(QString::fromLatin1(command))
    {
        db.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host.createHostObject();
        EXPECT_TRUE(module.tableMaintenance(object.get()));
        DemoData::populate(host);
    }

    /// The exit status of the command with \a arguments on this database; what it wrote to
    /// standard error in \a errors.
    /// An output "-" goes to \a standardOutput when given.
    int batch(const QStringList &arguments, QString *errors = nullptr, QIODevice *standardOutput = nullptr)
    {
        QString text;
        QTextStream err(&text);
        const int status = HostBatch::run(QStringList{QStringLiteral("tarnwick"), m_command} + arguments
                                              + QStringList{QStringLiteral("--database"), db.connectionString(),
                                                            QStringLiteral("--module"), QStringLiteral(TARNWICK_MODULE_PATH)},
                                          err, standardOutput);
        err.flush();
        if (errors)
            *errors = text;
        return status;
    }
    QString file(const QString &name) { return dir.filePath(name); }

    QTemporaryDir dir;

private:
    QString m_command;
};
