// Two accounting units with the same codes side by side; every window and report is run in
// the second. Every statement any connection sends on a module table is audited: it is
// limited to the second unit, and the first unit's rows are neither read nor written.

#include "platform/data/Query.h"
#include "tests/reliability/EntryPicker.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/Figures.h"
#include "tests/support/GridDriver.h"

#include "codes/BudgetDepts.h"
#include "codes/BudgetItems.h"
#include "codes/BudgetProjects.h"
#include "codes/FiscalFends.h"
#include "codes/OrganiseOpens.h"
#include "codes/Organises.h"
#include "codes/OriginEdits.h"
#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "reports/ProjectContrasts.h"
#include "settings/BusgetSets.h"

#include "platform/widgets/DataGrid.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include "platform/data/MemDataSet.h"

#include <QComboBox>
#include <QRegularExpression>

#include <mutex>

namespace {

// Every statement sent while it lives, with its values.
class StatementLog
{
public:
    // Holds the text as sent, with ? placeholders, and the bound values beside it in order;
    // resolved() joins the two for the audit.
    struct Entry { QString text; QVariantList values; };
    StatementLog()
    {
        // The observer captures this, so it must not outlive the log, and the destructor takes it
        // out again. The mutex member also makes the class impossible to copy or move, which keeps
        // the captured pointer valid.
        Connection::setStatementObserver([this](const QString &text, const QVariantList &values) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({text, values});
        });
    }
    ~StatementLog() { Connection::setStatementObserver({}); }
    std::vector<Entry> entries()
    {
        // Returns a copy made under the lock, so a caller can walk the entries while statements
        // are still being recorded.
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// SetUp changes unit 1 table by table from this list and unitRows() reads the same list, so a
// table missing here would be neither altered nor compared.
const QStringList moduleTables{QStringLiteral("CFB_FEND"), QStringLiteral("CFB_DEPT"), QStringLiteral("CFB_ORIGIN"),
                               QStringLiteral("CFB_ORGANISE"), QStringLiteral("CFB_PROJECT"), QStringLiteral("CFB_BUDITEM"),
                               QStringLiteral("CFB_BUDMAIN"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("CFB_ORIEXT")};

// A statement text with each ? replaced by its value, as the database sees it.
QString resolved(const StatementLog::Entry &e)
{
    QString out;
    int next = 0;
    bool quoted = false;
    for (QChar c : e.text) {
        // A doubled quote inside a literal flips the flag twice and leaves it as it was, so
        // 'it''s' still ends at its last quote.
        if (c == u'\'')
            quoted = !quoted;
        // A ? inside a literal is text and uses up no value. Only the statement's own characters
        // are scanned, so a ? within an inserted value is not replaced in turn. Numbers go in
        // bare: "Inc = ?" with 2 becomes "Inc = 2", the form outsideUnit() compares with.
        if (c == u'?' && !quoted && next < e.values.size()) {
            const QVariant v = e.values.at(next++);
            out += v.typeId() == QMetaType::QString ? sqlQuoted(v.toString()) : v.toString();
        } else {
            out += c;
        }
    }
    return out;
}

// The top-level items of a parenthesised list: "(a, 'b,c', f(d, e))" gives a, 'b,c', f(d, e).
QStringList listItems(const QString &text)
{
    QStringList items;
    QString item;
    int depth = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'\'')
            quoted = !quoted;
        // Only the outermost bracket is dropped. In "(a, f(d, e))" the bracket after f raises
        // depth from 1 to 2 and is kept as text, so the comma between d and e does not split the
        // item.
        if (!quoted && c == u'(' && depth++ == 0)
            continue;
        // The bracket that brings depth back to 0 ends the list, and whatever follows it is
        // ignored.
        if (!quoted && c == u')' && --depth == 0)
            break;
        if (!quoted && depth == 1 && c == u',') {
            items << item.trimmed();
            item.clear();
        } else if (depth >= 1) {
            item += c;
        }
    }
    // The last item has no comma after it and is added here. An empty list therefore gives one
    // empty item, not none.
    items << item.trimmed();
    return items;
}

// Why a statement on a module table is not limited to unit \a inc; empty when it is. The
// rows an INSERT writes carry the unit; every other statement has a term on the unit for
// each module table it names, and names no other unit.
QString outsideUnit(const QString &statement, int inc)
{
    // A table named, not a column qualified by it (CFB_ORIEXT.Inc).
    static const QRegularExpression table(QStringLiteral("\\bCFB_[A-Z]+\\b(?!\\.)"), QRegularExpression::CaseInsensitiveOption);
    // Group 1 is the column list, group 2 everything after it, and group 3 the value list, which
    // stays empty for INSERT ... SELECT. An INSERT without a column list does not match and goes
    // on to the count below, where its table lacks a term.
    static const QRegularExpression insert(QStringLiteral("^\\s*INSERT\\s+INTO\\s+CFB_[A-Z]+\\s*(\\([^)]*\\))\\s*(VALUES\\s*(\\(.*\\))|SELECT\\b.*)$"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Other comparisons are matched as well as =, so that "Inc <> 2" or "Inc IN (1, 2)" is found
    // and refused below instead of passing unnoticed. The right side is a number, a column or an
    // opening bracket.
    static const QRegularExpression term(QStringLiteral("(?:\\b\\w+\\.)?\\bInc\\b\\s*(=|<>|!=|<|>|\\bIN\\b)\\s*([\\w.]+|\\()"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^(\\w+\\.)?Inc$"), QRegularExpression::CaseInsensitiveOption);
    QString rest = statement;
    const QRegularExpressionMatch m = insert.match(statement);
    if (m.hasMatch()) {
        const QStringList columns = listItems(m.captured(1));
        // The position of Inc among the columns is also the position of its value in the VALUES or
        // SELECT list. The anchors keep a longer column name that merely contains Inc from
        // matching.
        const int at = int(columns.indexOf(QRegularExpression(QStringLiteral("^Inc$"), QRegularExpression::CaseInsensitiveOption)));
        if (at < 0)
            return QStringLiteral("a row written without its unit");
        if (!m.captured(3).isEmpty()) {
            const QString value = listItems(m.captured(3)).value(at);
            return value == QString::number(inc) ? QString() : QStringLiteral("a row written for unit %1").arg(value);
        }
        rest = m.captured(2); // INSERT ... SELECT: the SELECT below answers for itself
        // Takes the text between SELECT and the first " FROM " and wraps it in brackets for
        // listItems(). The search needs single spaces around FROM, which the audit loop provides
        // by calling simplified() first.
        const QString first = listItems(QLatin1Char('(') + rest.mid(6).section(QStringLiteral(" FROM "), 0, 0) + QLatin1Char(')')).value(at);
        // A column named Inc is accepted as the copied unit, because the terms checked below then
        // have to hold the SELECT to the right unit.
        if (first != QString::number(inc) && !column.match(first).hasMatch())
            return QStringLiteral("a row copied as unit %1").arg(first);
    }
    int tables = 0;
    // For INSERT ... SELECT, rest begins at the SELECT, so the table being written is not counted;
    // its unit was checked through the column list.
    for (auto it = table.globalMatch(rest); it.hasNext(); it.next())
        ++tables;
    int terms = 0;
    for (auto it = term.globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch t = it.next();
        ++terms;
        const QString value = t.captured(2);
        // A join such as P.Inc = A.Inc counts as a term because its right side is an Inc column.
        // With A.Inc = 2 beside it, two tables have two terms and the statement passes.
        if (t.captured(1) != u"=" || (value != QString::number(inc) && !column.match(value).hasMatch()))
            return QStringLiteral("a term on another unit: ") + t.captured(0);
    }
    // With only A.Inc = 2 for CFB_BUDEXT A and CFB_PROJECT P there are two tables and one term, so
    // the statement is reported.
    if (tables > 0 && terms < tables)
        return QStringLiteral("%1 module tables, %2 terms on the unit").arg(tables).arg(terms);
    return QString();
}

class UnitAudit : public ReportFixture
{
protected:
    void SetUp() override
    {
        // Both units get the same codes and amounts. Unit 2 is filled last, so host.inc stays at 2
        // for the windows the test opens.
        host.inc = 1;
        referenceData();
        budgets();
        host.inc = 2;
        referenceData();
        budgets();
        // Unit 1 differs in every name and amount, so a value read from it would show.
        for (const QString &table : moduleTables) {
            // The column changed depends on the table: Caption, MoneyData or Name. CFB_BUDMAIN is
            // the one table left as it was.
            if (table == u"CFB_FEND" || table == u"CFB_DEPT")
                exec(QStringLiteral("UPDATE %1 SET Caption = '一' || Caption WHERE Inc = 1").arg(table));
            else if (table == u"CFB_BUDEXT" || table == u"CFB_ORIEXT")
                exec(QStringLiteral("UPDATE %1 SET MoneyData = MoneyData * 10 WHERE Inc = 1").arg(table));
            else if (table != u"CFB_BUDMAIN")
                exec(QStringLiteral("UPDATE %1 SET Name = '一' || Name WHERE Inc = 1").arg(table));
        }
        // This reaches the departments of both units. It runs before the test creates its log, so
        // it is not audited.
        exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = '001'"));
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2025"));
    }

    // Each row becomes "table|cell|cell...", and the sort makes the result independent of the
    // order in which the database returns rows, so two snapshots can be compared directly.
    QStringList unitRows(int inc)
    {
        QStringList rows;
        for (const QString &table : moduleTables) {
            Query query;
            query.setConnection(&host.connection());
            query.addSql(QStringLiteral("SELECT * FROM %1 WHERE Inc = %2").arg(table).arg(inc));
            query.open();
            for (query.first(); !query.eof(); query.next()) {
                QStringList cells{table};
                for (int i = 0; i < query.fieldCount(); ++i)
                    cells << query.field(i).asString();
                rows << cells.join(QLatin1Char('|'));
            }
        }
        rows.sort();
        return rows;
    }
};

// The audit itself tells a statement kept to its unit from one that is not.
TEST(UnitAuditRules, StatementsInsideAndOutsideTheirUnit)
{
    struct Case { const char *statement; bool inside; };
    // All cases are judged for unit 2. The literal 'a, b' must not shift the value positions, and
    // in the row (9, 1, 'Inc = 2') the unit is the second value, 1, whatever the caption says.
    const Case cases[] = {
        {"SELECT * FROM CFB_DEPT WHERE Inc = 2 ORDER BY Id", true},
        {"SELECT * FROM CFB_DEPT ORDER BY Id", false},
        {"SELECT * FROM CFB_DEPT WHERE Inc = 1", false},
        {"SELECT * FROM CFB_DEPT WHERE Inc <> 2", false},
        {"SELECT * FROM CFB_DEPT WHERE Inc IN (1, 2)", false},
        {"SELECT A.Id FROM CFB_BUDEXT A, CFB_PROJECT P WHERE A.Inc = 2 AND P.Id = A.Pro_Id", false},
        {"SELECT A.Id FROM CFB_BUDEXT A, CFB_PROJECT P WHERE P.Inc = A.Inc AND A.Inc = 2 AND P.Id = A.Pro_Id", true},
        {"UPDATE CFB_ORIGIN SET Name = 'x' WHERE Id = '1.'", false},
        {"DELETE FROM CFB_ORIEXT WHERE Inc = 2 AND Org_Id = '01.'", true},
        {"INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (2, 9, 'a, b')", true},
        {"INSERT INTO CFB_DEPT (Id, Inc, Caption) VALUES (9, 1, 'Inc = 2')", false},
        {"INSERT INTO CFB_DEPT (Id, Caption) VALUES (9, 'x')", false},
        {"INSERT INTO CFB_DEPT (Inc, Id, Caption) SELECT 2, Id, Caption FROM CFB_DEPT WHERE Inc = 1", false},
        {"INSERT INTO CFB_DEPT (Inc, Id, Caption) SELECT 2, Id, Caption FROM CFB_DEPT WHERE Inc = 2", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outsideUnit(QString::fromUtf8(c.statement), 2).isEmpty(), c.inside) << c.statement;
}

TEST_F(UnitAudit, EveryWindowAndReportKeepsToItsUnit)
{
    // Taken before the log exists, because these reads name unit 1 and would be reported as
    // faults. The second snapshot comes after the entries were copied out, for the same reason.
    const QStringList firstUnit = unitRows(1);
    StatementLog log;
    host.messageAnswers.assign(50, QMessageBox::Yes);

    // The code editors: open, a new row typed, a name changed, stored.
    {
        std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
        form->show();
        form->OpenClick();
        // Unit 1's caption was given a prefix in SetUp, so the plain name shows that the row came
        // from unit 2.
        EXPECT_EQ(GridDriver(form->DeptGrid).text(0, QStringLiteral("Caption")), QStringLiteral("教育科"));
        GridDriver grid(form->DeptGrid);
        form->AppendClick();
        grid.enter(QStringLiteral("Id"), QStringLiteral("9"));
        grid.enter(QStringLiteral("Caption"), QStringLiteral("新部门"));
        form->SaveClick();
        form->RefreshClick();
    }
    {
        std::unique_ptr<TFiscalFend> form(CreateUserForm<TFiscalFend>(nullptr));
        form->show();
        form->OpenClick();
        GridDriver grid(form->FendGrid);
        form->AppendClick();
        grid.enter(QStringLiteral("Id"), QStringLiteral("9"));
        grid.enter(QStringLiteral("Caption"), QStringLiteral("新方式"));
        form->SaveClick();
    }
    const auto treeEditor = [&](TTreeItemEdit *form) {
        form->show();
        form->OpenClick();
        // Every level opened, as a user walks the tree.
        std::function<void(TreeNode *)> walk = [&](TreeNode *node) {
            // The node is expanded and selected before its children are counted, so children added
            // by either step are walked too.
            node->expand();
            form->ItemTree->setSelected(node);
            for (int i = 0; i < node->count(); ++i)
                walk(node->child(i));
        };
        walk(form->RootNode);
        // The walk leaves the last visited node selected. Going back to the root fixes which list
        // the renamed row 0 belongs to.
        form->ItemTree->setSelected(form->RootNode);
        GridDriver grid(form->ItemGrid);
        grid.select(0, QStringLiteral("Name"));
        grid.type(QStringLiteral("改名"));
        grid.key(Qt::Key_Tab);
        form->SaveClick();
        form->RefreshClick();
        delete form;
    };
    treeEditor(CreateUserForm<TOrganise>(nullptr));
    treeEditor(CreateUserForm<TBudgetItem>(nullptr));
    treeEditor(CreateUserForm<TBudgetProject>(nullptr));
    treeEditor(CreateUserForm<TOriginEdit>(nullptr));

    // The entry window: the whole unit, then an organisation loaded, edited and saved.
    for (const QString org : {QStringLiteral("."), QStringLiteral("01.01.")}) {
        std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
        form->show();
        answerOrganisePicker(host, org);
        form->OpenClick();
        // The picker's answer is needed only while OpenClick() runs; clearing it keeps it from
        // answering a later dialog.
        host.onModal = nullptr;
        ASSERT_TRUE(form->BudgetDataSet->isActive()) << org.toStdString();
        if (org == u".")
            continue;
        const auto *column = form->itemColumnOf(QStringLiteral("201.01.01."));
        ASSERT_NE(column, nullptr);
        const QString field = QStringLiteral("Money_%1").arg(column->Index);
        GridDriver grid(form->BudgetGrid);
        // budgetRecNo() counts from 1 and grid rows from 0. The 100,000.00 expected next would
        // read 1,000,000.00 if it came from unit 1.
        const int row = form->budgetRecNo(QStringLiteral("1.1.")) - 1;
        EXPECT_EQ(grid.text(row, field), QStringLiteral("100,000.00"));
        grid.select(row, field);
        grid.type(QStringLiteral("123456"));
        grid.key(Qt::Key_Tab);
        ASSERT_TRUE(form->Modified);
        form->SaveClick();
        EXPECT_FALSE(form->Modified);
    }

    // The reports, each over the whole unit through its filter dialog.
    const auto report = [&](auto *form) {
        form->show();
        answerOk<TOpenFilterDialog>([](TOpenFilterDialog &dialog) { dialog.UpdateSummary(); });
        form->OpenClick();
        host.onModal = nullptr;
        form->RefreshClick();
        // Ownership of the raw pointer passes to the caller here. The form keeps its own type, so
        // the caller can reach its grid and refreshError().
        return std::unique_ptr<std::remove_pointer_t<decltype(form)>>(form);
    };
    {
        auto form = report(CreateUserForm<TBudgetTotal>(nullptr));
        EXPECT_EQ(form->refreshError(), QString());
        // This unit's amounts with the one just saved; the other unit's are ten times these.
        EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("MoneyData")), QStringLiteral("280456"));
    }
    {
        auto form = report(CreateUserForm<TOrganiseTotal>(nullptr));
        EXPECT_GT(form->BudSumGrid->rowCount(), 1);
    }
    {
        auto form = report(CreateUserForm<TProjectContrast>(nullptr));
        EXPECT_GT(form->BudSumGrid->rowCount(), 1);
    }

    int audited = 0;
    QStringList faults;
    for (const StatementLog::Entry &e : log.entries()) {
        static const QRegularExpression table(QStringLiteral("\\bCFB_[A-Z]+\\b"), QRegularExpression::CaseInsensitiveOption);
        // Statements that name no CFB_ table are skipped and not counted as audited.
        if (!table.match(e.text).hasMatch())
            continue;
        ++audited;
        const QString statement = resolved(e).simplified();
        const QString why = outsideUnit(statement, 2);
        if (!why.isEmpty())
            faults << why + QStringLiteral(": ") + statement;
    }
    printFigure("statements on module tables audited", audited);
    printFigure("statements outside their unit", faults.size());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // An empty log would produce no faults either, so this lower bound makes sure that the windows
    // and reports really sent statements through the observer.
    EXPECT_GT(audited, 100);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    // Not a row of the first unit was written.
    EXPECT_EQ(unitRows(1), firstUnit);
}

} // namespace
