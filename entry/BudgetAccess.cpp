/*
 * Decides by year and by department whether a budget may be changed, and words the refusals; an
 * empty year refusal means yes.
 */
#include "BudgetAccess.h"

namespace BudgetAccess {

QString yearRefusal(int editYear, int year)
{
    if (editYear == year)
        return QString();
    if (editYear == 0)
        return QStringLiteral("没有设置当前编辑预算数据年度（预算编制设置），%1 年的预算不能修改。").arg(year);
    return QStringLiteral("当前编辑预算数据年度是 %1 年，%2 年的预算不能修改。").arg(editYear).arg(year);
}

bool departmentAdmits(int departmentCount, const std::optional<QString> &operators, const QString &operatorCode)
{
    if (departmentCount <= 1)
        return true;
    if (!operators)
        return false;
    // Commas around both texts make only whole codes match: in ",12,3," the code "1", sought as
    // ",1,", is not found.
    const QString list = QLatin1Char(',') + *operators + QLatin1Char(',');
    return list.contains(QLatin1Char(',') + operatorCode + QLatin1Char(','));
}

QString departmentRefusal(const QString &operatorCode)
{
    return QStringLiteral("操作员“%1”不在该单位所属预算归口部门的操作员名单中").arg(operatorCode);
}

} // namespace BudgetAccess
