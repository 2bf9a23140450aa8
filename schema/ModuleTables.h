#pragma once

#include "module/ModuleExport.h"
#include "module/UserForms.h"

#include <QStringList>

/// The module's tables in creation order, which is also the order of their foreign keys.
QStringList moduleTableNames();

/// The statement lines that create one of the module's tables, with the column types the
/// host gave for booleans, small integers, words and currency.
struct ModuleColumnTypes
{
    QString boolean, smallInt, word, currency;
};
QStringList moduleTableStatement(const QString &table, const ModuleColumnTypes &types);

/// Creates the missing tables through the host; true when every statement run succeeded.
TARNWICK_EXPORT bool TableMaintenance(THostObject *host);
/// Names the module's tables to the host, in creation order, whether they exist or not.
TARNWICK_EXPORT void ModuleTableList(TTableListCallback callback);
