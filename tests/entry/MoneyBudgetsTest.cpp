/*
 * Checks a newly created budget form before a budget is opened: inactive data sets, the static
 * grid columns, disabled item and source buttons, and an enabled open tool. The test then creates
 * both data sets by hand, because their field layout can be checked without loading a budget.
 */
#include "EntryFixture.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QToolButton>

namespace {

class MoneyBudgets : public EntryFixture
{
};

} // namespace

TEST_F(MoneyBudgets, AFreshFormHasAllFieldsAndOnlyTheStaticColumns)
{
    auto form = create();
    EXPECT_FALSE(form->BudgetDataSet->isActive());
    EXPECT_FALSE(form->ProjectDataSet->isActive());
    EXPECT_EQ(fieldNames(form->BudgetGrid), (QStringList{"Id", "Name", "LastYear", "Explain"}));
    EXPECT_EQ(fieldNames(form->ProjectGrid),
              (QStringList{"Org_Id", "Num", "Explain", "Pro_Id", "Item_Id", "AskMoney", "MoneyData", "Notes"}));
    EXPECT_FALSE(form->BtnBudItem->isEnabled());
    EXPECT_FALSE(form->BtnOrigin->isEnabled());
    EXPECT_EQ(host.userButtons, (QList<QAbstractButton *>{form->BtnBudItem, form->BtnOrigin}));
    EXPECT_EQ(host.toolState(form.get(), tbOpen), std::optional<bool>(true));

    // Every Ask_n, Money_n and Ori_n exists from creation on, whatever columns show.
    form->BudgetDataSet->createDataSet();
    form->ProjectDataSet->createDataSet();
    // Nine fixed fields (0 to 8), 64 Ask/Money pairs and 32 Ori fields make 9 + 128 + 32 = 169.
    // Ask_n sits at 9 + 2n and Money_n at 10 + 2n, so Money_63 is 136 and Ori_0 follows at 137.
    ASSERT_EQ(form->BudgetDataSet->fieldCount(), 169);
    EXPECT_EQ(form->BudgetDataSet->fieldDef(9).name, QStringLiteral("Ask_0"));
    EXPECT_EQ(form->BudgetDataSet->fieldDef(10).name, QStringLiteral("Money_0"));
    EXPECT_EQ(form->BudgetDataSet->fieldDef(136).name, QStringLiteral("Money_63"));
    EXPECT_EQ(form->BudgetDataSet->fieldDef(137).name, QStringLiteral("Ori_0"));
    EXPECT_EQ(form->BudgetDataSet->fieldDef(168).name, QStringLiteral("Ori_31"));
    EXPECT_EQ(form->ProjectDataSet->fieldCount(), 10 + 32); // with LoadedKey, a line's identity at the load
}
