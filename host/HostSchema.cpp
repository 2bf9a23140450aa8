#include "HostSchema.h"

#include "platform/data/Connection.h"

#include <QStringList>

namespace {

QString statement(const QString &table, const Connection &connection)
{
    const QString flag = connection.fieldTypeName(FieldType::Boolean);
    if (table == u"SYS_INC")
        return QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64) NOT NULL)");
    if (table == u"SYS_OPERATOR")
        return QStringLiteral("CREATE TABLE SYS_OPERATOR (Code VARCHAR(16) NOT NULL PRIMARY KEY,"
                              " Name VARCHAR(64), PassHash VARCHAR(255) NOT NULL, IsAdmin %1 DEFAULT 0)")
            .arg(flag);
    if (table == u"SYS_RIGHT")
        return QStringLiteral("CREATE TABLE SYS_RIGHT (Code VARCHAR(16) NOT NULL REFERENCES SYS_OPERATOR (Code),"
                              " Inc INTEGER NOT NULL REFERENCES SYS_INC (Inc), RightKey VARCHAR(16) NOT NULL,"
                              " CONSTRAINT PK_SYS_RIGHT PRIMARY KEY (Code, Inc, RightKey))");
    // Inc 0 holds the settings that are not per accounting unit, so no reference to SYS_INC.
    return QStringLiteral("CREATE TABLE SYS_SETTING (Inc INTEGER NOT NULL, Name VARCHAR(128) NOT NULL,"
                          " Value VARCHAR(4000), CONSTRAINT PK_SYS_SETTING PRIMARY KEY (Inc, Name))");
}

} // namespace

QStringList HostSchema::tableNames()
{
    return {QStringLiteral("SYS_INC"), QStringLiteral("SYS_OPERATOR"), QStringLiteral("SYS_RIGHT"),
            QStringLiteral("SYS_SETTING")};
}

void HostSchema::ensure(Connection &connection)
{
    for (const QString &table : tableNames())
        if (!connection.tableExists(table))
            connection.execute(statement(table, connection));
}

bool HostSchema::complete(const Connection &connection)
{
    for (const QString &table : tableNames())
        if (!connection.tableExists(table))
            return false;
    return true;
}
