/*
 * Builds small budgets in a test database through plain INSERT statements and drives the budget
 * form over them. The add methods write the rows, deriving each code's parent and own part from
 * its dotted id, while addSmallUnit combines them into a ready data set. A test then creates the
 * form and calls open, which answers the form's modal dialog from a Choice. The reading helpers
 * look up cells by id in the form's BudgetDataSet, using field names that askField, moneyField and
 * sourceField build from the form's current columns.
 */
#include "EntryFixture.h"

#include "codes/OrganiseOpens.h"
#include "codes/TreeItemForms.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// Ids end in a dot, so the search starts at the character before it: "1.01." finds the dot at
// index 1 and gives "1.". A top-level id such as "1." finds none and gets the root's id ".".
QString parentOf(const QString &id)
{
    const int cut = id.lastIndexOf(QLatin1Char('.'), id.size() - 2);
    return cut < 0 ? QStringLiteral(".") : id.left(cut + 1);
}

// The id without its parent's prefix and closing dot: "1.01." gives "01". A top-level id has no
// prefix to cut, since its parent "." is not part of its text, so "1." gives "1".
QString ownCode(const QString &id)
{
    const QString parent = parentOf(id);
    return id.mid(parent == u"." ? 0 : parent.size()).chopped(1);
}

// Makes an SQL text literal, doubling inner quotes so that O'Neil becomes 'O''Neil'. It cannot
// produce NULL; callers that need it test isNull first.
QString q(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The id "." stands for the root itself. An empty tree gives nullptr, which the caller has to
// handle.
TreeNode *findNode(TOrganiseOpen &picker, const QString &id)
{
    TreeNode *root = picker.ItemTree->topLevelNode(0);
    if (!root || id == u".")
        return root;
    return TTreeItemForm::FindNode(picker.ItemTree, root, id);
}

} // namespace

EntryFixture::EntryFixture(const QString &postgresCollation)
    : host(true, postgresCollation)
{
    // addOrganise writes Fend_Id 1 into every row, so this record is present under both Inc
    // values.
    exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
    exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (2, 1, '全额拨款')"));
}

void EntryFixture::addDept(int id, const QString &operators, int inc)
{
    // Marker %2 appears twice, so id 1 also gives the caption 部门1. A null operators text is stored
    // as NULL, an empty one as ''.
    exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) VALUES (%1, %2, '部门%2', %3)")
             .arg(inc).arg(id).arg(operators.isNull() ? QStringLiteral("NULL") : q(operators)));
}

void EntryFixture::addOrigin(const QString &id, const QString &name, bool pivotal, bool isClass, int inc)
{
    // Each arg call fills the lowest markers still left, so the calls must follow the marker
    // order: inc, the four texts, then the two flags.
    exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name, IsClass, IsPivotal) VALUES (%1, %2, %3, %4, %5, %6, %7)")
             .arg(inc).arg(q(id), q(ownCode(id)), q(parentOf(id)), q(name)).arg(isClass ? 1 : 0).arg(pivotal ? 1 : 0));
}

void EntryFixture::addOrganise(const QString &id, const QString &name, bool isClass, int dept, const QString &origin, int inc)
{
    exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, IsClass, Fend_Id, Dept_Id, Ori_Id)"
                        " VALUES (%1, %2, %3, %4, %5, %6, 1, %7, %8)")
             .arg(inc).arg(q(id), q(ownCode(id)), q(name), q(parentOf(id))).arg(isClass ? 1 : 0).arg(dept).arg(q(origin)));
}

void EntryFixture::addProject(const QString &id, const QString &name, bool isClass, bool special, int inc)
{
    exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsClass, IsSpecial) VALUES (%1, %2, %3, %4, %5, %6, %7)")
             .arg(inc).arg(q(id), q(ownCode(id)), q(parentOf(id)), q(name)).arg(isClass ? 1 : 0).arg(special ? 1 : 0));
}

void EntryFixture::addItem(const QString &id, const QString &name, int inc)
{
    exec(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (%1, %2, %3, %4, %5, 0)")
             .arg(inc).arg(q(id), q(ownCode(id)), q(parentOf(id)), q(name)));
}

void EntryFixture::addAmount(const QString &org, const QString &pro, const QString &item, const QString &ask,
                             const QString &money, int num, int yearOffset, const QString &explain, int inc)
{
    // ask and money go in unquoted and must therefore be SQL numbers. RowIdent joins organisation
    // and line number, as in "1.01.|1". Qt reads %10 as one two-digit marker, so filling %1 leaves
    // it alone.
    exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, RowIdent)"
                        " VALUES (%1, %2, 0, %3, %4, %5, %6, %7, %8, %9, %10)")
             .arg(inc).arg(year + yearOffset).arg(q(org), q(pro), q(item)).arg(num).arg(ask, money)
             .arg(explain.isNull() ? QStringLiteral("NULL") : q(explain), q(org + QLatin1Char('|') + QString::number(num))));
}

void EntryFixture::addSource(const QString &org, const QString &pro, const QString &item, const QString &origin,
                             const QString &money, int num, int yearOffset, int inc)
{
    // A share belongs to the amount with the same year, organisation, project, item and num.
    // Nothing here checks that the shares add up to that amount; the caller chooses matching
    // figures.
    exec(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, RowIdent)"
                        " VALUES (%1, %2, 0, %3, %4, %5, %6, %7, %8, %9)")
             .arg(inc).arg(year + yearOffset).arg(num).arg(q(org), q(pro), q(item), q(origin), money,
                                                             q(org + QLatin1Char('|') + QString::number(num))));
}

std::unique_ptr<TMoneyBudget> EntryFixture::create()
{
    return std::unique_ptr<TMoneyBudget>(CreateUserForm<TMoneyBudget>(nullptr));
}

void EntryFixture::open(TMoneyBudget &form, const Choice &choice)
{
    // The handler must be in place before OpenClick, which runs the dialog. Any dialog other than
    // the organisation picker is rejected.
    host.onModal = [this, choice](QDialog *dialog) -> int {
        auto *picker = qobject_cast<TOrganiseOpen *>(dialog);
        if (!picker)
            return QDialog::Rejected;
        TreeNode *node = findNode(*picker, choice.organiseId);
        // EXPECT only records the failure, so the null check below is still needed before the node
        // is used.
        EXPECT_NE(node, nullptr) << choice.organiseId.toStdString();
        if (!node)
            return QDialog::Rejected;
        picker->ItemTree->setSelected(node);
        const QString wanted = QString::number(choice.year ? choice.year : year);
        // Entries carry a suffix after the year, hence the prefix match. A year that is not
        // offered is appended and chosen as the last entry, so tests can open any year.
        const int at = picker->BudgetYear->findText(wanted, Qt::MatchStartsWith);
        if (at < 0)
            picker->BudgetYear->addItem(wanted + QStringLiteral(" 年度"));
        picker->BudgetYear->setCurrentIndex(at < 0 ? picker->BudgetYear->count() - 1 : at);
        picker->AskData->setChecked(choice.askData);
        picker->BudgetData->setChecked(choice.budgetData);
        // Set once more so that AskData ends with the chosen value whatever setting BudgetData did
        // to it.
        picker->AskData->setChecked(choice.askData);
        picker->setExpendTo(choice.expendTo);
        return choice.accept ? QDialog::Accepted : QDialog::Rejected;
    };
    form.OpenClick();
    // Removed so that later dialogs are not answered with this choice.
    host.onModal = nullptr;
}

// Tells a missing row ("<no row>") from a null cell (an empty string).
QString EntryFixture::value(TMoneyBudget &form, const QString &id, const QString &field)
{
    DataSet *ds = form.BudgetDataSet;
    const int recNo = form.budgetRecNo(id);
    if (recNo == 0)
        return QStringLiteral("<no row>");
    // Record numbers start at 1, with 0 for not found, while valueAt counts rows from 0.
    const QVariant v = ds->valueAt(recNo - 1, ds->fieldIndex(field));
    return v.isNull() ? QString() : (v.canConvert<Currency>() && v.metaType() == QMetaType::fromType<Currency>()
                                         ? v.value<Currency>().toString() : v.toString());
}

// A missing row and a null cell both give a default Currency; use value to tell them apart.
Currency EntryFixture::amount(TMoneyBudget &form, const QString &id, const QString &field)
{
    DataSet *ds = form.BudgetDataSet;
    const int recNo = form.budgetRecNo(id);
    const QVariant v = recNo ? ds->valueAt(recNo - 1, ds->fieldIndex(field)) : QVariant();
    return v.isNull() ? Currency() : v.value<Currency>();
}

// Field names carry the column's index, not the item id, so they are looked up on the form. An
// item without a column gives an empty name.
QString EntryFixture::askField(TMoneyBudget &form, const QString &itemId)
{
    const auto *c = form.itemColumnOf(itemId);
    return c ? QStringLiteral("Ask_%1").arg(c->Index) : QString();
}

QString EntryFixture::moneyField(TMoneyBudget &form, const QString &itemId)
{
    const auto *c = form.itemColumnOf(itemId);
    return c ? QStringLiteral("Money_%1").arg(c->Index) : QString();
}

QString EntryFixture::sourceField(TMoneyBudget &form, const QString &originId)
{
    const auto *c = form.originColumnOf(originId);
    return c ? QStringLiteral("Ori_%1").arg(c->Index) : QString();
}

QStringList EntryFixture::fieldNames(const DataGrid *grid)
{
    QStringList names;
    for (int i = 0; i < grid->columnCount(); ++i)
        names << grid->column(i)->fieldName();
    return names;
}

void EntryFixture::showLines(TMoneyBudget &form)
{
    form.PageControl->setCurrentWidget(form.ProjectSheet);
}

// Departments, sources, organisations, projects and items come before the amounts that name them.
void EntryFixture::addSmallUnit()
{
    addDept(1, QStringLiteral("A01,A02"));
    addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
    addOrigin(QStringLiteral("2."), QStringLiteral("自有资金"));
    addOrigin(QStringLiteral("3."), QStringLiteral("专户资金"), true);
    addOrganise(QStringLiteral("1."), QStringLiteral("教育局"), true);
    addOrganise(QStringLiteral("1.01."), QStringLiteral("第一中学"));
    addOrganise(QStringLiteral("1.02."), QStringLiteral("第二中学"), false, 1, QStringLiteral("2."));
    addOrganise(QStringLiteral("2."), QStringLiteral("财政局"));
    addProject(QStringLiteral("1."), QStringLiteral("基本支出"), true);
    addProject(QStringLiteral("1.01."), QStringLiteral("工资福利"));
    addProject(QStringLiteral("1.02."), QStringLiteral("公用经费"));
    addProject(QStringLiteral("2."), QStringLiteral("项目支出"), true);
    addProject(QStringLiteral("2.01."), QStringLiteral("设备购置"), false, true);
    addItem(QStringLiteral("301."), QStringLiteral("工资福利支出"));
    addItem(QStringLiteral("302."), QStringLiteral("商品和服务支出"));
    addItem(QStringLiteral("310."), QStringLiteral("资本性支出"));

    addAmount("1.01.", "1.01.", "301.", "120", "100");
    addSource("1.01.", "1.01.", "301.", "1.", "100");
    // The approved 50 is split over two sources, 30 and 20; the other amounts have a single
    // source.
    addAmount("1.01.", "1.02.", "302.", "60", "50");
    addSource("1.01.", "1.02.", "302.", "1.", "30");
    addSource("1.01.", "1.02.", "302.", "2.", "20");
    // Project 2.01. is special, and its amount is stored as line number 1 instead of the default
    // num.
    addAmount("1.01.", "2.01.", "310.", "80", "70", 1, 0, QStringLiteral("电脑"));
    addSource("1.01.", "2.01.", "310.", "1.", "70", 1);
    addAmount("1.02.", "1.01.", "301.", "40", "40");
    addSource("1.02.", "1.01.", "301.", "2.", "40");
    // The year before: 90 approved with nothing requested, for the same cell that holds 120 and
    // 100 this year.
    addAmount("1.01.", "1.01.", "301.", "0", "90", 0, -1);
    addSource("1.01.", "1.01.", "301.", "1.", "90", 0, -1);
}

// Lets tests pass plain literals. The converted arguments are QStrings, so the call reaches the
// other overload rather than itself; inc keeps its default there.
void EntryFixture::addAmount(const char *org, const char *pro, const char *item, const char *ask, const char *money,
                             int num, int yearOffset, const QString &explain)
{
    addAmount(QString::fromUtf8(org), QString::fromUtf8(pro), QString::fromUtf8(item), QString::fromUtf8(ask),
              QString::fromUtf8(money), num, yearOffset, explain);
}

void EntryFixture::addSource(const char *org, const char *pro, const char *item, const char *origin, const char *money,
                             int num, int yearOffset)
{
    addSource(QString::fromUtf8(org), QString::fromUtf8(pro), QString::fromUtf8(item), QString::fromUtf8(origin),
              QString::fromUtf8(money), num, yearOffset);
}
