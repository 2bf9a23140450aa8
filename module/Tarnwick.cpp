/*
 * Builds the module's menu by asking the host for each caption and handing back one definition
 * text per entry. node() fetches a caption under a key, InvokeInterfaceV10() joins it to its menu
 * path and a form name, and item() passes the result on. The order of the item() calls is the
 * order in which the host receives the entries.
 */
#include "Tarnwick.h"

#include <string>

namespace {

// Copies the host's text at once: it is valid only until the callback's next call.
std::string node(const TAddMenuNode &addMenuNode, const char *key, const char *caption)
{
    const char *text = addMenuNode(key, caption);
    // A null answer becomes an empty caption, since a std::string must not be built from a null
    // pointer.
    return text ? std::string(text) : std::string();
}

void item(const TAddMenuItem &addMenuItem, const std::string &definition)
{
    // The pointer is valid only during this call, because callers pass temporary strings.
    addMenuItem(definition.c_str());
}

} // namespace

void InvokeInterfaceV10(TAddMenuItem AddMenuItem, TAddMenuNode AddMenuNode)
{
    const std::string t = node(AddMenuNode, "MenuTitle", "预算");
    const std::string c = node(AddMenuNode, "Code", "编码");
    // With captions returned unchanged this is "预算|编码|", and the first entry below becomes
    // "预算|编码|财政供养方式=FiscalFendForm".
    const std::string codes = t + "|" + c + "|";
    std::string e;

    e = node(AddMenuNode, "FiscalFend", "财政供养方式");
    item(AddMenuItem, codes + e + "=FiscalFendForm");
    e = node(AddMenuNode, "BudgetDept", "预算归口部门");
    item(AddMenuItem, codes + e + "=BudgetDeptForm");
    // The funding sources register under the projects' key; the host must not rely on
    // keys being unique.
    e = node(AddMenuNode, "BudgetProject", "资金来源");
    item(AddMenuItem, codes + e + "=OriginEditForm");
    item(AddMenuItem, codes + "-");
    e = node(AddMenuNode, "Organise", "组织机构");
    item(AddMenuItem, codes + e + "=OrganiseForm|Inc");
    e = node(AddMenuNode, "BudgetItem", "预算支出科目");
    item(AddMenuItem, codes + e + "=BudgetItemForm|Item");
    e = node(AddMenuNode, "BudgetProject", "预算项目");
    item(AddMenuItem, codes + e + "=BudgetProjectForm");
    item(AddMenuItem, t + "|-");
    e = node(AddMenuNode, "MoneyBudget", "财政拨款预算表");
    item(AddMenuItem, t + "|" + e + "=MoneyBudgetForm|Currency");
    e = node(AddMenuNode, "RollOver", "从上年结转");
    item(AddMenuItem, t + "|" + e + "=RollOverForm");
    e = node(AddMenuNode, "BudgetHistory", "修改记录");
    item(AddMenuItem, t + "|" + e + "=BudgetHistoryForm|Query");
    item(AddMenuItem, t + "|-");
    e = node(AddMenuNode, "BudgetTotal", "财政拨款预算按科目汇总表");
    item(AddMenuItem, t + "|" + e + "=BudgetTotalForm|Query");
    e = node(AddMenuNode, "OrganiseTotal", "财政拨款预算按部门汇总表");
    item(AddMenuItem, t + "|" + e + "=OrganiseTotalForm|Query");
    e = node(AddMenuNode, "ProjectContrast", "与上年项目预决算对比表");
    item(AddMenuItem, t + "|" + e + "=ProjectContrastForm|Query");
    e = node(AddMenuNode, "BudgetSet", "预算编制设置");
    // This path starts with "%SystemSetup%" in place of the module's own title t.
    item(AddMenuItem, "%SystemSetup%|" + e + "=BudgetSetForm");
}

bool DataMaintenance(void *)
{
    return true;
}
