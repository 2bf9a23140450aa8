// A load whose statements fail halfway (a database lost, a statement refused) leaves in the
// window only part of the budget: that part is never saved as the budget, whatever the
// operator answers, and Save says why.

#include "tests/entry/BudgetRows.h"
#include "tests/entry/EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "platform/data/MemDataSet.h"

namespace {

class HalfLoad : public EntryFixture
{
protected:
    void SetUp() override
    {
        editable();
        addSmallUnit();
    }
    void type(TMoneyBudget &form, const QString &projectId, const QString &field, const QString &text)
    {
        GridDriver grid(form.BudgetGrid);
        grid.select(form.budgetRecNo(projectId) - 1, field);
        grid.type(text);
        grid.key(Qt::Key_Tab);
    }
};

TEST_F(HalfLoad, IsNeverSaved)
{
    const QStringList before = budgetRows(host.connection());
    auto form = create();
    // The detail lines of the special projects are not read.
    host.failStatement = [](const QString &statement) { return statement.contains(QLatin1String("Notes")); };
    open(*form, QStringLiteral("1.01."));
    host.failStatement = nullptr;
    ASSERT_TRUE(form->BudgetDataSet->isActive());
    host.messages.clear();
    host.messageAnswers.assign(3, QMessageBox::Yes);
    form->SaveClick();
    EXPECT_EQ(budgetRows(host.connection()), before);
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("没有完整读出"))) << host.messages.last().text.toStdString();

    // Opened again, whole, it saves as ever.
    open(*form, QStringLiteral("1.01."));
    host.messages.clear();
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("321"));
    form->SaveClick();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = %1 AND Org_Id = '1.01.' "
                                              "AND Pro_Id = '1.01.' AND Item_Id = '301.'").arg(year)),
              QStringLiteral("321"));
}

} // namespace
