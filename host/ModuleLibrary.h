#pragma once

#include "MenuDefinition.h"

#include "module/UserForms.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class TBatchJob;

/// The module library, loaded with dlopen; every export is resolved by name.
class ModuleLibrary
{
public:
    using Factory = QWidget *(*)(QWidget *owner);
    /// A batch command's export (module/BatchJobs.h); returns a BatchStatus.
    using BatchRunner = int (*)(TBatchJob *job);

    /// libtarnwick.so beside the running program.
    static QString defaultPath();
    /// Loads the library; throws HostError with the loader's message when it cannot, or
    /// when the menu export is missing.
    explicit ModuleLibrary(const QString &path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    QString path() const { return m_path; }
    /// The module's menu definitions, in the order it sent them.
    QList<MenuDefinition> menu() const;
    /// The raw definition texts, in order (for checks).
    QStringList menuTexts() const;
    /// Creates the missing module tables; false when a statement failed or the export is absent.
    bool tableMaintenance(THostObject *host) const;
    /// The module's tables, in creation order.
    QStringList tableList() const;
    bool dataMaintenance() const;
    /// The exported factory of that name, or nullptr when the module has none. Only symbols
    /// of the module itself are returned, never those of a library it links.
    Factory factory(const QString &name) const;
    /// The exported batch command of that name, or nullptr (only the module's own symbols).
    BatchRunner batchRunner(const QString &name) const;

private:
    void *symbol(const QString &name) const;

    QString m_path;
    void *m_handle = nullptr;
};
