#include "SettingsStore.h"

#include "HostSql_p.h"

#include "platform/data/DataError.h"

namespace {

const QString kSelect = QStringLiteral("SELECT Value FROM SYS_SETTING WHERE Inc = :Inc AND Name = :Name");
const QString kUpdate = QStringLiteral("UPDATE SYS_SETTING SET Value = :Value WHERE Inc = :Inc AND Name = :Name");
const QString kInsert = QStringLiteral("INSERT INTO SYS_SETTING (Inc, Name, Value) VALUES (:Inc, :Name, :Value)");

} // namespace

QString SettingsStore::read(const QString &key, int inc) const
{
    auto query = HostSql::select(m_connection, kSelect, {{QStringLiteral("Inc"), inc}, {QStringLiteral("Name"), key}});
    // An empty answer can mean a stored empty text or no row at all; contains tells the two apart.
    return query->isEmpty() ? QString() : query->field(0).asString();
}

bool SettingsStore::contains(const QString &key, int inc) const
{
    return !HostSql::select(m_connection, kSelect, {{QStringLiteral("Inc"), inc}, {QStringLiteral("Name"), key}})->isEmpty();
}

void SettingsStore::write(const QString &key, const QString &value, int inc)
{
    // Counted as the columns count: in characters, a character beyond the basic plane once.
    const auto refuseLonger = [&](const QString &text, int most, const QString &what) {
        const qsizetype length = text.toUcs4().size();
        if (length > most)
            throw DataError(QStringLiteral("设置“%1”的%2有 %3 个字符，最多只能有 %4 个字符。")
                                .arg(key.left(40), what)
                                .arg(length)
                                .arg(most),
                            DataError::Kind::TooLong, what == u"名称" ? QStringLiteral("Name") : QStringLiteral("Value"));
    };
    refuseLonger(key, MaxKeyLength, QStringLiteral("名称"));
    refuseLonger(value, MaxValueLength, QStringLiteral("值"));
    // An empty text is stored as such (not NULL), so it reads back as written.
    const QVariant text = QVariant(value.isNull() ? QString(QLatin1String("")) : value);
    const HostSql::Params params = {{QStringLiteral("Inc"), inc}, {QStringLiteral("Name"), key},
                                    {QStringLiteral("Value"), text}};
    if (HostSql::exec(m_connection, kUpdate, params) > 0)
        return;
    try {
        HostSql::exec(m_connection, kInsert, params);
    } catch (const DataError &) {
        // Another operator inserted the key in the meantime: the update now finds it.
        if (HostSql::exec(m_connection, kUpdate, params) == 0)
            throw;
    }
}
