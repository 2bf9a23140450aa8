#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// An index of one of the module's tables. Indexes serve the module's statements; they never
/// change a table's definition, so a database made without them gains them later.
struct ModuleIndex
{
    QString name;    ///< unique in the database
    QString table;
    QString columns; ///< as written in the statement, e.g. "Inc, Parent, Id"
    /// The statement that creates it.
    QString statement() const;
};

/// Every index of the module, in creation order: the one list to extend when a statement
/// needs another.
const QList<ModuleIndex> &moduleIndexes();
/// The indexes of one table (created right after it).
QList<ModuleIndex> moduleIndexesOf(const QString &table);
