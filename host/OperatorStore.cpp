/*
 * Keeps operators, their password hashes and their rights per accounting unit in SYS_OPERATOR and
 * SYS_RIGHT, and decides whether a log-on succeeds. Changes check their input first and refuse by
 * throwing HostError, while a failed log-on comes back as a result with a message. Demoting or
 * deleting an operator runs in a transaction that first locks the administrator rows, so that one
 * administrator remains. Failed log-ons are counted per code in memory, not in the database, and
 * that count sets how long the next attempt waits. An administrator passes the rights check
 * without any SYS_RIGHT row.
 */
#include "OperatorStore.h"

#include "HostError.h"
#include "HostSql_p.h"
#include "PasswordHash.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>


namespace {

// Shared by the unknown-code and wrong-password branches of logOn, so the message does not tell
// which of the two was wrong.
const QString kWrongLogOn = QStringLiteral("操作员编号或密码不正确，请重新输入。");

// Operator codes are listed comma-separated in the departments' Operators column, so a
// code may hold neither commas nor blanks.
void checkCode(const QString &code)
{
    // Static, so the pattern is compiled once. It needs at least one character, so an empty code
    // is refused, as are "a,b" and a code of 17 letters.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_.\\-]{1,16}$"));
    if (!valid.match(code).hasMatch())
        throw HostError(QStringLiteral("操作员编号“%1”无效：只能使用 1 到 16 个字母、数字、“_”、“.”或“-”").arg(code));
}

} // namespace

// The list of valid keys that grant, revoke and hasRight check against. A new key also needs a
// caption in rightCaption and a place in the messages of grant and revoke, which spell the keys
// out.
QStringList OperatorStore::rightKeys()
{
    return {QStringLiteral("Edit"), QStringLiteral("Delete"), QStringLiteral("Admin"), QStringLiteral("Origin")};
}

// An unknown key gives a null string rather than an error.
QString OperatorStore::rightCaption(const QString &key)
{
    if (key == u"Edit")
        return QStringLiteral("编辑");
    if (key == u"Delete")
        return QStringLiteral("删除");
    if (key == u"Admin")
        return QStringLiteral("核定");
    if (key == u"Origin")
        return QStringLiteral("资金来源");
    return QString();
}

void OperatorStore::checkPassword(const QString &password)
{
    if (password.isEmpty())
        throw HostError(QStringLiteral("密码不能为空"));
    // QString::size counts UTF-16 units, so a character outside the basic plane counts as two. 256
    // units pass, 257 are refused.
    if (password.size() > 256)
        throw HostError(QStringLiteral("密码不能超过 256 个字符"));
}

bool OperatorStore::isEmpty() const
{
    return HostSql::select(m_connection, QStringLiteral("SELECT Code FROM SYS_OPERATOR"))->isEmpty();
}

QList<OperatorInfo> OperatorStore::list() const
{
    QList<OperatorInfo> result;
    // The fields are read by position below, so the column order here must match the order of
    // OperatorInfo's members.
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT Code, Name, IsAdmin FROM SYS_OPERATOR ORDER BY Code"));
    for (query->first(); !query->eof(); query->next())
        result.append({query->field(0).asString(), query->field(1).asString(), query->field(2).asBoolean()});
    return result;
}

bool OperatorStore::exists(const QString &code) const
{
    return !HostSql::select(m_connection, QStringLiteral("SELECT Code FROM SYS_OPERATOR WHERE Code = :Code"),
                            {{QStringLiteral("Code"), code}})->isEmpty();
}

std::optional<OperatorInfo> OperatorStore::find(const QString &code) const
{
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT Code, Name, IsAdmin FROM SYS_OPERATOR WHERE Code = :Code"),
                                 {{QStringLiteral("Code"), code}});
    if (query->isEmpty())
        return std::nullopt;
    return OperatorInfo{query->field(0).asString(), query->field(1).asString(), query->field(2).asBoolean()};
}

// The checks run before the password is hashed, so refused input costs no hashing and writes
// nothing. The name's length is taken before trimming, so blanks at its ends count towards the 64.
void OperatorStore::add(const QString &code, const QString &name, const QString &password, bool admin)
{
    checkCode(code);
    checkPassword(password);
    if (name.size() > 64)
        throw HostError(QStringLiteral("操作员姓名不能超过 64 个字符"));
    if (exists(code))
        throw HostError(QStringLiteral("操作员“%1”已存在").arg(code));
    HostSql::exec(m_connection,
                  QStringLiteral("INSERT INTO SYS_OPERATOR (Code, Name, PassHash, IsAdmin) VALUES (:Code, :Name, :Hash, :Admin)"),
                  {{QStringLiteral("Code"), code}, {QStringLiteral("Name"), name.trimmed()},
                   {QStringLiteral("Hash"), QString::fromLatin1(PasswordHash::hash(password))},
                   {QStringLiteral("Admin"), admin ? 1 : 0}});
}

void OperatorStore::setPassword(const QString &code, const QString &password)
{
    checkPassword(password);
    // The number of changed rows shows whether the operator exists: zero means no row has this
    // code, so no separate lookup is needed.
    if (HostSql::exec(m_connection, QStringLiteral("UPDATE SYS_OPERATOR SET PassHash = :Hash WHERE Code = :Code"),
                      {{QStringLiteral("Code"), code},
                       {QStringLiteral("Hash"), QString::fromLatin1(PasswordHash::hash(password))}}) == 0)
        throw HostError(QStringLiteral("操作员“%1”不存在").arg(code));
}

// Must run inside the transaction that makes the change: the row locks last only until that
// transaction ends. Called outside one, it would be no more than a plain read.
QStringList OperatorStore::lockAdministrators() const
{
    // Two administrators demoting each other at once would each still see the other; the
    // lock makes the second wait for the first and then see what it changed. SQLite needs
    // none: its write transactions begin IMMEDIATE, one at a time.
    QString statement = QStringLiteral("SELECT Code FROM SYS_OPERATOR WHERE IsAdmin <> 0");
    switch (m_connection.driver()) {
    case Connection::Driver::PostgreSQL:
        statement += QStringLiteral(" FOR UPDATE");
        break;
    case Connection::Driver::ODBC:
        // The whole statement is replaced because SQL Server takes its lock hints after the table
        // name, before WHERE, so they cannot be appended like FOR UPDATE.
        statement = QStringLiteral("SELECT Code FROM SYS_OPERATOR WITH (UPDLOCK, HOLDLOCK) WHERE IsAdmin <> 0");
        break;
    case Connection::Driver::SQLite:
        break;
    }
    QStringList codes;
    auto query = HostSql::select(m_connection, statement);
    for (query->first(); !query->eof(); query->next())
        codes.append(query->field(0).asString());
    return codes;
}

// Refuses only when the given operator is the sole administrator. With administrators A and B,
// either may go; with A alone, A is refused, while a non-administrator C passes. An unknown code
// passes too, so callers check for that themselves.
void OperatorStore::keepOneAdministrator(const QString &code) const
{
    const QStringList admins = lockAdministrators();
    if (admins.contains(code) && admins.size() == 1)
        throw HostError(QStringLiteral("至少要保留一名系统管理员"));
}

void OperatorStore::setAdmin(const QString &code, bool admin)
{
    HostSql::inTransaction(m_connection, [&] {
        // Only taking the flag away can reduce the number of administrators, so granting it needs
        // no lock.
        if (!admin)
            keepOneAdministrator(code);
        if (HostSql::exec(m_connection, QStringLiteral("UPDATE SYS_OPERATOR SET IsAdmin = :Admin WHERE Code = :Code"),
                          {{QStringLiteral("Code"), code}, {QStringLiteral("Admin"), admin ? 1 : 0}}) == 0)
            throw HostError(QStringLiteral("操作员“%1”不存在").arg(code));
    });
}

void OperatorStore::remove(const QString &code)
{
    HostSql::inTransaction(m_connection, [&] {
        // Comes first so that the administrator rows are locked before anything is deleted.
        keepOneAdministrator(code);
        if (!exists(code))
            throw HostError(QStringLiteral("操作员“%1”不存在").arg(code));
        // Rights are tied to an operator by code alone; rows left behind would pass to a later
        // operator added under the same code.
        HostSql::exec(m_connection, QStringLiteral("DELETE FROM SYS_RIGHT WHERE Code = :Code"), {{QStringLiteral("Code"), code}});
        HostSql::exec(m_connection, QStringLiteral("DELETE FROM SYS_OPERATOR WHERE Code = :Code"), {{QStringLiteral("Code"), code}});
    });
}

// Returns the wait in milliseconds before the next attempt. The code is trimmed as in logOn, so
// both use the same counter, and a code without misses counts as 0.
int OperatorStore::logOnDelay(const QString &code) const
{
    const int failures = m_failures.value(code.trimmed());
    if (failures < FreeFailures)
        return 0;
    const int doublings = failures - FreeFailures;
    // With FreeFailures misses the wait is FirstDelayMs, with one more it is twice that, with
    // three more eight times, never above MostDelayMs. From five doublings on the shift is
    // skipped, since a growing count would otherwise overflow the int.
    return doublings >= 5 ? MostDelayMs : qMin(MostDelayMs, FirstDelayMs << doublings);
}

LogOnResult OperatorStore::logOn(const QString &code, const QString &password) const
{
    // Checked against this when the operator is unknown, so that the answer takes as long.
    static const QByteArray dummy = PasswordHash::hash(QStringLiteral("no operator has this password"));
    const QString key = code.trimmed();
    // Guessing gets slower with every miss; unknown codes alike, so that the wait tells
    // nothing about which operators exist.
    if (const int delay = logOnDelay(key); delay > 0) {
        // A set m_wait replaces the built-in wait and receives the delay in milliseconds.
        if (m_wait) {
            m_wait(delay);
        } else {
            // A local event loop keeps the window painting and timers running during the wait.
            // User input is held back, so a click or key press cannot start a second log-on
            // meanwhile.
            QEventLoop loop;
            QTimer::singleShot(delay, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    LogOnResult result;
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT Code, Name, IsAdmin, PassHash FROM SYS_OPERATOR WHERE Code = :Code"),
                                 {{QStringLiteral("Code"), key}});
    if (query->isEmpty()) {
        PasswordHash::verify(dummy, password);
        ++m_failures[key];
        result.message = kWrongLogOn;
        return result;
    }
    // The hash was stored as Latin-1 text by add or setPassword, so toLatin1 gives back the same
    // bytes.
    if (!PasswordHash::verify(query->field(3).asString().toLatin1(), password)) {
        ++m_failures[key];
        result.message = kWrongLogOn;
        return result;
    }
    // Success clears the count, so the next miss starts again from one. The wait above comes
    // before the password check, so a correct password after many misses still waits once.
    m_failures.remove(key);
    result.ok = true;
    result.op = {query->field(0).asString(), query->field(1).asString(), query->field(2).asBoolean()};
    return result;
}

void OperatorStore::grant(const QString &code, int inc, const QString &right)
{
    if (!rightKeys().contains(right))
        throw HostError(QStringLiteral("未知的权限“%1”：可用的权限是 Edit、Delete、Admin、Origin").arg(right));
    if (!exists(code))
        throw HostError(QStringLiteral("操作员“%1”不存在").arg(code));
    if (HostSql::select(m_connection, QStringLiteral("SELECT Inc FROM SYS_INC WHERE Inc = :Inc"),
                        {{QStringLiteral("Inc"), inc}})->isEmpty())
        throw HostError(QStringLiteral("核算单位 %1 不存在").arg(inc));
    // Granting a right twice is no error; the check avoids a second row for the same code, unit
    // and key.
    if (rights(code, inc).contains(right))
        return;
    HostSql::exec(m_connection, QStringLiteral("INSERT INTO SYS_RIGHT (Code, Inc, RightKey) VALUES (:Code, :Inc, :Right)"),
                  {{QStringLiteral("Code"), code}, {QStringLiteral("Inc"), inc}, {QStringLiteral("Right"), right}});
}

// Unlike grant, this checks neither the operator nor the unit: when no row matches, nothing is
// deleted and no error is raised.
void OperatorStore::revoke(const QString &code, int inc, const QString &right)
{
    if (!rightKeys().contains(right))
        throw HostError(QStringLiteral("未知的权限“%1”：可用的权限是 Edit、Delete、Admin、Origin").arg(right));
    HostSql::exec(m_connection, QStringLiteral("DELETE FROM SYS_RIGHT WHERE Code = :Code AND Inc = :Inc AND RightKey = :Right"),
                  {{QStringLiteral("Code"), code}, {QStringLiteral("Inc"), inc}, {QStringLiteral("Right"), right}});
}

QStringList OperatorStore::rights(const QString &code, int inc) const
{
    QStringList result;
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT RightKey FROM SYS_RIGHT WHERE Code = :Code AND Inc = :Inc ORDER BY RightKey"),
                                 {{QStringLiteral("Code"), code}, {QStringLiteral("Inc"), inc}});
    for (query->first(); !query->eof(); query->next())
        result.append(query->field(0).asString());
    return result;
}

// Lists only units with granted rows. An administrator without such rows gets an empty list,
// although hasRight answers true for him.
QList<int> OperatorStore::unitsWithRights(const QString &code) const
{
    QList<int> units;
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT DISTINCT Inc FROM SYS_RIGHT WHERE Code = :Code ORDER BY Inc"),
                                 {{QStringLiteral("Code"), code}});
    for (query->first(); !query->eof(); query->next())
        units.append(int(query->field(0).asInteger()));
    return units;
}

// The administrator flag is read from the database on each call, so a change made by setAdmin
// counts at the next check. An unknown key is false even for an administrator, and an unknown
// operator has no rights.
bool OperatorStore::hasRight(const QString &code, int inc, const QString &right) const
{
    if (!rightKeys().contains(right))
        return false;
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT IsAdmin FROM SYS_OPERATOR WHERE Code = :Code"),
                                 {{QStringLiteral("Code"), code}});
    if (query->isEmpty())
        return false;
    if (query->field(0).asBoolean())
        return true;
    return rights(code, inc).contains(right);
}

// An empty array means that no operator has this code.
QByteArray OperatorStore::storedHash(const QString &code) const
{
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT PassHash FROM SYS_OPERATOR WHERE Code = :Code"),
                                 {{QStringLiteral("Code"), code}});
    return query->isEmpty() ? QByteArray() : query->field(0).asString().toLatin1();
}
