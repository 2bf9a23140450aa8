// What a user reads when the data layer refuses: a cause in Chinese naming the field, and
// the engine's own text on a detail line.

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = DataError::Kind;

struct Case
{
    QString message;
    Kind kind;
    // With an empty caption the text falls back to the field name, as the Amount row expects.
    QString field, caption;
    QString cause; ///< what the text starts with
};

} // namespace

TEST(DataErrorText, CausesNameTheFieldAndKeepTheEnginesTextBelow)
{
    const Case cases[] = {
        {QStringLiteral("field Id: \"abc\" is not an integer"), Kind::BadValue, QStringLiteral("Id"), QStringLiteral("编码"),
         QStringLiteral("“编码”应为整数，“abc”不是整数")},
        {QStringLiteral("field Amount: \"1,5\" is not a valid amount: write plain digits"), Kind::BadValue,
         QStringLiteral("Amount"), QString(), QStringLiteral("“Amount”应为数字，“1,5”不是数字（金额")},
        {QStringLiteral("field Id: 99999999999 is out of range (-32768 to 32767)"), Kind::BadValue, QStringLiteral("Id"),
         QStringLiteral("编码"), QStringLiteral("“编码”的值超出了允许的范围")},
        {QStringLiteral("attempt to write a readonly database"), Kind::Unavailable, {}, {}, QStringLiteral("数据库是只读的")},
        {QStringLiteral("database disk image is malformed"), Kind::Unavailable, {}, {}, QStringLiteral("数据库文件已损坏")},
        {QStringLiteral("file is not a database"), Kind::Unavailable, {}, {}, QStringLiteral("数据库文件已损坏")},
        {QStringLiteral("database or disk is full"), Kind::Full, {}, {}, QStringLiteral("数据库或磁盘已满")},
        {QStringLiteral("database is locked"), Kind::Busy, {}, {}, QStringLiteral("数据库正被其他用户使用")},
        {QStringLiteral("dataset is not open"), Kind::Other, {}, {}, QStringLiteral("操作未能完成。")},
        // A server that is not running or went away is no damage, and says where it was looked for.
        {QStringLiteral("cannot open the database postgresql://li:***@db.office/budget: connection to server at \"db.office\" "
                        "(10.0.0.5), port 5432 failed: Connection refused"),
         Kind::Unavailable, {}, {}, QStringLiteral("数据库服务器没有响应（地址：postgresql://li:***@db.office/budget）")},
        {QStringLiteral("connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or directory"),
         Kind::Unavailable, {}, {}, QStringLiteral("数据库服务器没有响应（地址：/run/pg/.s.PGSQL.5432）")},
        {QStringLiteral("server closed the connection unexpectedly"), Kind::Unavailable, {}, {},
         QStringLiteral("数据库服务器没有响应，")},
        {QStringLiteral("terminating connection due to administrator command"), Kind::Unavailable, {}, {},
         QStringLiteral("数据库服务器没有响应，")},
    };
    for (const Case &c : cases) {
        const QString text = refusalText(DataError(c.message, c.kind, c.field), c.caption);
        EXPECT_TRUE(text.startsWith(c.cause)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("详细信息：") + c.message)) << text.toStdString();
    }
    // The program's own Chinese texts pass unchanged.
    EXPECT_EQ(refusalText(DataError(QStringLiteral("记录已被引用!"))), QStringLiteral("记录已被引用!"));
}

TEST(DataErrorText, ADamagedDatabaseFileSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x')); // not a database at all
    // Closing flushes the bytes to disk before the connection reads the same path.
    file.close();
    // Stays empty if nothing throws, and the startsWith check then fails, so the try block needs
    // no explicit failure.
    QString text;
    // SQLite can open such a file without complaint and read its header only at the first
    // statement, so opening and querying both sit inside the try.
    try {
        std::unique_ptr<Connection> connection = Connection::open(QStringLiteral("sqlite:") + path);
        Query query;
        query.setConnection(connection.get());
        // Reading the schema table makes SQLite look at the file's content without needing a table
        // of our own.
        query.addSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        query.open();
    } catch (const DataError &error) {
        text = refusalText(error);
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库文件已损坏"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("详细信息："))) << text.toStdString();
}

TEST(DataErrorText, AServerThatIsNotRunningIsNamedWithItsAddress)
{
    QTemporaryDir dir; // a socket folder where no server listens
    const QString address = QStringLiteral("postgresql://li@/budget?host=") + dir.path();
    QString text;
    try {
        Connection::open(address);
    } catch (const DataError &error) {
        EXPECT_TRUE(isServerNotResponding(error)) << error.message().toStdString();
        text = refusalText(error);
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库服务器没有响应（地址："))) << text.toStdString();
    EXPECT_TRUE(text.contains(dir.path())) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("损坏"))) << text.toStdString();
}
