/*
 * Reads and changes the accounting units in SYS_INC. Both add and rename pass the name through
 * checkedName, so they store names under the same rules.
 */
#include "UnitStore.h"

#include "HostError.h"
#include "HostSql_p.h"

namespace {

QString checkedName(const QString &name)
{
    // Trimmed before measuring, so a name of blanks counts as empty, and 64 letters with blanks
    // around them still pass. Callers must store the returned text, not their own.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw HostError(QStringLiteral("核算单位名称不能为空"));
    if (trimmed.size() > 64)
        throw HostError(QStringLiteral("核算单位名称不能超过 64 个字符"));
    return trimmed;
}

} // namespace

QList<AccountingUnit> UnitStore::list() const
{
    QList<AccountingUnit> units;
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT Inc, Name FROM SYS_INC ORDER BY Inc"));
    for (query->first(); !query->eof(); query->next())
        units.append({int(query->field(0).asInteger()), query->field(1).asString()});
    return units;
}

bool UnitStore::exists(int inc) const
{
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT Inc FROM SYS_INC WHERE Inc = :Inc"),
                                 {{QStringLiteral("Inc"), inc}});
    return !query->isEmpty();
}

QString UnitStore::name(int inc) const
{
    auto query = HostSql::select(m_connection, QStringLiteral("SELECT Name FROM SYS_INC WHERE Inc = :Inc"),
                                 {{QStringLiteral("Inc"), inc}});
    // Since add and rename refuse empty names, an empty answer points to a missing unit for names
    // stored through them.
    return query->isEmpty() ? QString() : query->field(0).asString();
}

void UnitStore::add(int inc, const QString &name)
{
    // Number 0 must stay free: SettingsStore keeps the texts for the whole database under it.
    if (inc < 1)
        throw HostError(QStringLiteral("核算单位编号必须是正整数"));
    const QString checked = checkedName(name);
    if (exists(inc))
        throw HostError(QStringLiteral("核算单位 %1 已存在").arg(inc));
    HostSql::exec(m_connection, QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (:Inc, :Name)"),
                  {{QStringLiteral("Inc"), inc}, {QStringLiteral("Name"), checked}});
}

void UnitStore::rename(int inc, const QString &name)
{
    const QString checked = checkedName(name);
    // No updated row means that the unit does not exist, which saves a query beforehand.
    if (HostSql::exec(m_connection, QStringLiteral("UPDATE SYS_INC SET Name = :Name WHERE Inc = :Inc"),
                      {{QStringLiteral("Inc"), inc}, {QStringLiteral("Name"), checked}}) == 0)
        throw HostError(QStringLiteral("核算单位 %1 不存在").arg(inc));
}
