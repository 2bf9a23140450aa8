/*
 * Creates and verifies the four tables that hold the host's own data. ensure() and check() walk
 * tableNames() and ask the connection about each table: ensure() runs the text from statement()
 * for a missing one, check() turns a missing or unreadable one into a HostError. The list order
 * matters, because a table with references is created after the tables it refers to.
 */
#include "HostSchema.h"

#include "HostError.h"
#include "SettingsStore.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <QStringList>

namespace {

// Any name not matched above the last return gets the SYS_SETTING text, so a name added to
// tableNames() needs a branch of its own here.
QString statement(const QString &table, const Connection &connection)
{
    // The column type for a flag is asked of the connection, which supplies its own name for it.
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
    return QStringLiteral("CREATE TABLE SYS_SETTING (Inc INTEGER NOT NULL, Name VARCHAR(%1) NOT NULL,"
                          " Value VARCHAR(%2), CONSTRAINT PK_SYS_SETTING PRIMARY KEY (Inc, Name))")
        .arg(SettingsStore::MaxKeyLength)
        .arg(SettingsStore::MaxValueLength);
}

} // namespace

QStringList HostSchema::tableNames()
{
    // SYS_RIGHT refers to both SYS_OPERATOR and SYS_INC, so it follows them.
    return {QStringLiteral("SYS_INC"), QStringLiteral("SYS_OPERATOR"), QStringLiteral("SYS_RIGHT"),
            QStringLiteral("SYS_SETTING")};
}

void HostSchema::ensure(Connection &connection)
{
    for (const QString &table : tableNames())
        if (!connection.tableExists(table))
            connection.execute(statement(table, connection));
}

void HostSchema::check(Connection &connection)
{
    const QString shown = Connection::redacted(connection.connectionString());
    for (const QString &table : tableNames()) {
        bool found = false;
        try {
            found = connection.tableExists(table);
        } catch (const DataError &error) {
            // Both values go in with one arg() call, so a "%2" inside the connection text is not
            // mistaken for a placeholder.
            throw HostError(QStringLiteral("数据库 %1 不是本程序的数据库：%2").arg(shown, error.message()));
        }
        if (!found)
            throw HostError(QStringLiteral("数据库 %1 不是本程序的数据库（没有表 %2）").arg(shown, table));
    }
}

bool HostSchema::complete(const Connection &connection)
{
    for (const QString &table : tableNames())
        if (!connection.tableExists(table))
            return false;
    return true;
}
