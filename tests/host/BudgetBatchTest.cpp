// The budget table from the command line: the same cells as the entry window loaded with
// the same choices, and refusals that write nothing.

#include "BatchFixture.h"

#include "host/DemoData.h"
#include "host/HostBatch.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/widgets/DataGrid.h"
#include "platform/widgets/GridCsv.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <iterator>
#include <memory>
#include <utility>

namespace {

// One run: the options, and the same choices made in the organisation picker by hand.
struct Choice
{
    // The code as it stands in the table, trailing dot included: "02.002." is a single unit, "02."
    // a group and "." the whole tree. The batch run gets it unchanged after --organisation, and
    // organisationNode() walks the picker's tree by it.
    QString organisation;
    // What the batch run gets beyond the options each test adds itself. The window never sees
    // these, so the fields below have to state the same choice a second time.
    QStringList options;
    // An index into the radios array of shown(), and so the same number that --expand-to takes.
    int expandTo = -1; ///< the radio button to press; -1 none
    int ask = -1;      ///< 申请数: 1 ticked, 0 cleared, -1 as it comes
    int approved = -1; ///< 核定数
    // Compared with the beginning of the picker's entries. The batch run gets its year separately,
    // after --year.
    QString year = QStringLiteral("2025");
};

// The picker's node of \a code, opening the levels above it as a user does.
TreeNode *organisationNode(TreeView *tree, const QString &code)
{
    // The search starts at the first top-level node, which is itself the answer for ".".
    TreeNode *node = tree->topLevelNode(0);
    if (code == u".")
        return node;
    // "02.002." gives "02" and "002". Without SkipEmptyParts the trailing dot would add an empty
    // part, and the loop would look for a third level whose text starts with ". ".
    const QStringList items = code.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        // Opened before the children are counted, so that a level filled only on opening can be
        // searched too.
        node->expand();
        TreeNode *next = nullptr;
        // Stops at the first match. The ". " after the number is part of the comparison, so "02"
        // finds "02. ..." but not "020. ...".
        for (int i = 0; i < node->count() && !next; ++i)
            if (node->child(i)->text().startsWith(item + QStringLiteral(". ")))
                next = node->child(i);
        // A level that does not exist gives null instead of the last node found; otherwise a
        // mistyped code would quietly compare the group above it.
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// Compares two routes to the same table as CSV text: the files a batch run writes, taken by
// read(), and the grids of the entry window, taken by shown(). The comparing tests finish their
// batch runs first, keep the results in the order of the choices, and only then install the dialog
// service and open the window.
class BudgetBatchTest : public BatchFixture
{
protected:
    BudgetBatchTest() : BatchFixture("budget") {}
    /// Opens the 2025 budget of \a c in the window's entry \a form as a user does in the
    /// picker; the CSV of BudgetGrid and of ProjectGrid.
    std::pair<QByteArray, QByteArray> shown(QWidget *form, const Choice &c)
    {
        // Has to be in place before RunCommand(tbOpen) below: the picker is modal, so its controls
        // can only be worked from inside this handler, while that call is still running.
        dialogs.onModal = [&](QDialog *dialog) {
            dialog->show();
            auto *tree = dialog->findChild<TreeView *>(QStringLiteral("ItemTree"));
            TreeNode *node = organisationNode(tree, c.organisation);
            EXPECT_NE(node, nullptr);
            tree->setSelected(node);
            auto *year = dialog->findChild<QComboBox *>(QStringLiteral("BudgetYear"));
            // An entry only has to begin with the year, so any text after it does not matter.
            year->setCurrentIndex(year->findText(c.year, Qt::MatchStartsWith));
            // Uses click() so that the picker reacts as it does to a user. A click toggles, so a
            // box already in the wanted state is left alone, and -1 leaves it as the picker set
            // it.
            const auto set = [&](const char *name, int state) {
                auto *box = dialog->findChild<QCheckBox *>(QString::fromLatin1(name));
                if (state >= 0 && box->isChecked() != bool(state))
                    box->click();
            };
            // Ticked first, so the picker's rule (one stays ticked) never steps in.
            if (c.ask == 1)
                set("AskData", 1);
            // With ask 0 and approved 1, this ticks BudgetData before AskData is cleared. Clearing
            // AskData first, while BudgetData was still clear, would leave neither box ticked and
            // bring in the picker's own rule.
            if (c.approved == 1)
                set("BudgetData", 1);
            set("AskData", c.ask);
            set("BudgetData", c.approved);
            // The order is the meaning of expandTo: 0, 1 and 2 pick these names in turn, matching
            // the value given to --expand-to in the same choice.
            const char *radios[] = {"ExpendToItem", "ExpendToOrganise", "ExpendToChildren"};
            if (c.expandTo >= 0)
                dialog->findChild<QRadioButton *>(QString::fromLatin1(radios[c.expandTo]))->click();
            // The button ends the dialog, so its result is read only after the click and handed
            // back as the outcome of the modal call.
            dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            return dialog->result();
        };
        // Returns once the picker has been answered, so the grids can be read straight afterwards.
        static_cast<TUserForm *>(form)->RunCommand(tbOpen);
        // The handler holds a reference to c, which need not outlive this call, so it must not
        // stay installed.
        dialogs.onModal = nullptr;
        QByteArray csv[2];
        const char *grids[] = {"BudgetGrid", "ProjectGrid"};
        for (int g = 0; g < 2; ++g) {
            // The lines as the user sees them: on their page (a roll-up reads them there).
            if (g == 1)
                if (auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl")))
                    pages->setCurrentWidget(form->findChild<QWidget *>(QStringLiteral("ProjectSheet")));
            // A missing grid is reported here and leaves its CSV empty; the check before the write
            // keeps the null pointer from being used.
            auto *grid = form->findChild<DataGrid *>(QString::fromLatin1(grids[g]));
            EXPECT_NE(grid, nullptr);
            QBuffer out(&csv[g]);
            out.open(QIODevice::WriteOnly);
            if (grid)
                EXPECT_TRUE(GridCsv::write(*grid, out));
        }
        return {csv[0], csv[1]};
    }
    static QByteArray read(const QString &name)
    {
        QFile f(name);
        // A file that cannot be opened gives a text of its own, so it cannot pass for an empty
        // table in a comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

};

// Each choice is run as a batch, then made by hand in one window that stays open for them all. A
// tick or mode carried over from an earlier choice would therefore show up as a difference.
TEST_F(BudgetBatchTest, TheCsvHoldsExactlyTheCellsTheWindowShows)
{
    // Each row states its choice twice: the options for the batch, then expandTo, ask and approved
    // for the picker. {"--ask"}, -1, 1, 0 presses no radio button, ticks AskData and clears
    // BudgetData. Change both halves together.
    const QList<Choice> choices = {
        {QStringLiteral("02.002."), {}},                                          // the picker's defaults
        {QStringLiteral("02.002."), {QStringLiteral("--ask")}, -1, 1, 0},         // requested only
        {QStringLiteral("05.003."), {QStringLiteral("--approved")}, -1, 0, 1},    // approved only, another group
        {QStringLiteral("01.002."), {QStringLiteral("--ask"), QStringLiteral("--approved")}, -1, 1, 1},
        {QStringLiteral("02."), {QStringLiteral("--expand-to"), QStringLiteral("0")}, 0},
        {QStringLiteral("03."), {QStringLiteral("--expand-to"), QStringLiteral("1")}, 1},
        {QStringLiteral("09."), {QStringLiteral("--expand-to"), QStringLiteral("2")}, 2},
        {QStringLiteral("."), {}},
        {QStringLiteral("."), {QStringLiteral("--expand-to=1")}, 1}, // more than 64: the groups, as the default
    };
    // Entry i of both lists belongs to choices[i]; the window loop below relies on that.
    QList<QByteArray> sheets, lines;
    for (int i = 0; i < choices.size(); ++i) {
        QString errors;
        // The index in the name gives each run its own files, so no run can be judged by what an
        // earlier one left behind.
        const QString sheet = file(QStringLiteral("budget%1.csv").arg(i));
        const QString projects = file(QStringLiteral("projects%1.csv").arg(i));
        ASSERT_EQ(batch(choices[i].options
                            + QStringList{QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"),
                                          QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--organisation"),
                                          choices[i].organisation, QStringLiteral("--csv"), sheet,
                                          QStringLiteral("--projects-csv"), projects},
                        &errors),
                  0)
            << errors.toStdString();
        sheets << read(sheet);
        lines << read(projects);
    }

    // The same choices in the window, by hand.
    DialogService::install(&dialogs);
    // Declared before the window, and so destroyed after it.
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    window.show();
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    // Called after the sign-in and the choice of unit, so that the window takes up both before the
    // form is opened.
    window.sessionChanged();
    window.factoryAction(QStringLiteral("MoneyBudgetForm"))->trigger();
    // The list is in order of creation, so the last entry is the form just opened.
    QWidget *form = window.mdiArea()->subWindowList().last()->widget();
    for (int i = 0; i < choices.size(); ++i) {
        const Choice &c = choices[i];
        SCOPED_TRACE((c.organisation + QLatin1Char(' ') + c.options.join(QLatin1Char(' '))).toStdString());
        const auto [sheet, projectLines] = shown(form, c);
        // Compared as QString so that a failure prints readable Chinese text.
        EXPECT_EQ(QString::fromUtf8(sheet), QString::fromUtf8(sheets[i]));
        EXPECT_EQ(QString::fromUtf8(projectLines), QString::fromUtf8(lines[i]));
    }
    // The modes did differ.
    EXPECT_NE(sheets[0], sheets[1]);
    EXPECT_NE(sheets[4], sheets[5]);
}

// Runs the same two choices with UseLastItem at 0 and at 1, first as batches and then in the
// window.
TEST_F(BudgetBatchTest, ANewYearGivesTheBlankFormTheWindowShows)
{
    // 2026 holds no figures yet; 2025 does. The batch refused it ("2026 年度没有预算数据"),
    // the one table offices hand out before a budget is entered.
    const QList<Choice> choices = {
        {QStringLiteral("02.002."), {}, -1, -1, -1, QStringLiteral("2026")},
        {QStringLiteral("03."), {QStringLiteral("--expand-to"), QStringLiteral("1")}, 1, -1, -1, QStringLiteral("2026")},
    };
    // Indexed by the setting first, then by the choice: sheets[1][0] is "02.002." with UseLastItem
    // at 1.
    QList<QByteArray> sheets[2];
    for (int useLastItem = 0; useLastItem < 2; ++useLastItem) {
        host.settings().write(QStringLiteral("Tarnwick.UseLastItem"), QString::number(useLastItem), 1);
        for (int i = 0; i < choices.size(); ++i) {
            QString errors;
            const QString sheet = file(QStringLiteral("blank%1-%2.csv").arg(useLastItem).arg(i));
            ASSERT_EQ(batch(choices[i].options
                                + QStringList{QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"),
                                              QStringLiteral("--year"), choices[i].year, QStringLiteral("--organisation"),
                                              choices[i].organisation, QStringLiteral("--csv"), sheet},
                            &errors),
                      0)
                << errors.toStdString();
            sheets[useLastItem] << read(sheet);
        }
    }
    // Last year's figures on the total row; the items of last year only with UseLastItem.
    const auto lines = [](const QByteArray &csv) { return QString::fromUtf8(csv).split(QStringLiteral("\r\n")); };
    // Both are the sheet of "02.002.", without and with last year's items. Element 0 is the header
    // line, element 1 the total row.
    const QStringList plain = lines(sheets[0][0]), withItems = lines(sheets[1][0]);
    EXPECT_FALSE(plain[0].contains(QStringLiteral("本年度预算数|2"))) << plain[0].toStdString();
    EXPECT_TRUE(withItems[0].contains(QStringLiteral("本年度预算数|2"))) << withItems[0].toStdString();
    // Fields count from 0, so this is the third one. The plain split holds as long as no field
    // before it contains a comma.
    const QString lastYear = plain[1].section(QLatin1Char(','), 2, 2);
    EXPECT_TRUE(!lastYear.isEmpty() && lastYear != u"0") << plain[1].toStdString();

    DialogService::install(&dialogs);
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    window.show();
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    window.sessionChanged();
    window.factoryAction(QStringLiteral("MoneyBudgetForm"))->trigger();
    QWidget *form = window.mdiArea()->subWindowList().last()->widget();
    for (int useLastItem = 0; useLastItem < 2; ++useLastItem) {
        // Written again because the batch loop left the setting at 1. The form stays open across
        // the change, so it has to follow the new value on its next load.
        host.settings().write(QStringLiteral("Tarnwick.UseLastItem"), QString::number(useLastItem), 1);
        for (int i = 0; i < choices.size(); ++i) {
            SCOPED_TRACE((choices[i].organisation + QStringLiteral(" UseLastItem ") + QString::number(useLastItem)).toStdString());
            // Only the first grid is compared, since these batch runs ask for no --projects-csv.
            EXPECT_EQ(QString::fromUtf8(shown(form, choices[i]).first), QString::fromUtf8(sheets[useLastItem][i]));
        }
    }
}

TEST_F(BudgetBatchTest, BadInputWritesNothingAndExitsWithStatusTwo)
{
    // All cases share these two paths, so a file written by one refusal would also fail the cases
    // after it.
    const QString csv = file(QStringLiteral("out.csv"));
    const QString projects = file(QStringLiteral("projects.csv"));
    const QStringList base = {QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--csv"), csv,
                              QStringLiteral("--projects-csv"), projects};
    const auto org = [](const char *id) { return QStringList{QStringLiteral("--organisation"), QString::fromLatin1(id)}; };
    const QStringList year{QStringLiteral("--year"), QStringLiteral("2025")};
    // Each case pairs its own arguments with a part of the message expected for them. The refusals
    // of "20x5" and of 3 are recognised by the option's name alone.
    const QList<QPair<QStringList, QString>> cases = {
        {year + org("99."), QStringLiteral("没有编号为 99. 的预算单位")},
        {QStringList{QStringLiteral("--year"), QStringLiteral("2023")} + org("02.002."), QStringLiteral("2023 年度没有预算数据")},
        {QStringList{QStringLiteral("--year"), QStringLiteral("20x5")} + org("02.002."), QStringLiteral("--year")},
        {year + org("02.") + QStringList{QStringLiteral("--expand-to"), QStringLiteral("3")}, QStringLiteral("--expand-to")},
        {year + org("02.002.") + QStringList{QStringLiteral("--expand-to"), QStringLiteral("1")},
         QStringLiteral("--expand-to 不能用于单个预算单位")},
        {year + org(".") + QStringList{QStringLiteral("--ask")}, QStringLiteral("--ask 不能用于汇总")},
        {year, QStringLiteral("缺少选项 --organisation")},
        {org("02.002."), QStringLiteral("缺少选项 --year")},
        {year + org("02.002.") + QStringList{QStringLiteral("--colour")}, QStringLiteral("未知的选项：--colour")},
    };
    for (const auto &[arguments, message] : cases) {
        QString errors;
        EXPECT_EQ(batch(arguments + base, &errors), 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(csv)) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFile::exists(projects));
    }
    // One file for both grids would keep only the second.
    QString errors;
    // Spelled out instead of using base, which already names a different file for --projects-csv.
    EXPECT_EQ(batch(year + org("02.002.")
                        + QStringList{QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--csv"),
                                      csv, QStringLiteral("--projects-csv"), csv},
                    &errors),
              2);
    EXPECT_TRUE(errors.contains(QStringLiteral("不能是同一个文件"))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(csv));
}

TEST_F(BudgetBatchTest, AStatementThatFailsWritesNothing)
{
    // The window shows the error and goes on with what it could read; a batch run must not
    // hand that table out as the budget.
    const QString csv = file(QStringLiteral("out.csv"));
    // The database still opens and the arguments are good; only the statements that use this table
    // fail.
    db.exec(QStringLiteral("ALTER TABLE CFB_ORIEXT RENAME TO CFB_ORIEXT_AWAY"));
    QString errors;
    // Status 1 marks a run that failed, as against 2 for the refused arguments in the test above.
    EXPECT_EQ(batch({QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"),
                     QStringLiteral("2025"), QStringLiteral("--organisation"), QStringLiteral("02.002."), QStringLiteral("--csv"),
                     csv},
                    &errors),
              1);
    // The case is ignored because PostgreSQL folds unquoted names to lower case in its messages.
    EXPECT_TRUE(errors.contains(QStringLiteral("CFB_ORIEXT"), Qt::CaseInsensitive)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("没有写入文件"))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(csv));
}

TEST_F(BudgetBatchTest, AnOperatorSeesWhatTheirRightsShow)
{
    // The picker's defaults follow the rights (Edit ticks 申请数, Admin 核定数; with neither,
    // the picker keeps 核定数), and the batch run shows what the window shows that operator.
    const struct
    {
        const char *code;
        QStringList rights;
        // Whether the header of the written sheet must name requested and approved amounts; false
        // means the name must be absent.
        bool ask, approved;
    } operators[] = {
        {"clerk", {QStringLiteral("Edit")}, true, false},
        {"checker", {QStringLiteral("Admin")}, false, true},
        {"cashier", {QStringLiteral("Origin")}, false, true},
    };
    QFile password(file(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("secret-1\n");
    // Closed here so that the password is on disk before the first batch run reads it.
    password.close();
    QList<QByteArray> written;
    for (const auto &op : operators) {
        const QString code = QString::fromLatin1(op.code);
        host.operators().add(code, code, QStringLiteral("secret-1"), false);
        for (const QString &right : op.rights)
            host.operators().grant(code, 1, right);
        const QString csv = file(code + QStringLiteral(".csv"));
        QString errors;
        // Signs in as the operator instead of using --demo, and gives neither --ask nor
        // --approved, so the operator's rights decide which amounts appear.
        ASSERT_EQ(batch({QStringLiteral("--operator"), code, QStringLiteral("--password-file"), password.fileName(),
                         QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"), QStringLiteral("2025"),
                         QStringLiteral("--organisation"), QStringLiteral("02.002."), QStringLiteral("--csv"), csv},
                        &errors),
                  0)
            << code.toStdString() << errors.toStdString();
        written << read(csv);
        // The first line, up to the line feed; a carriage return left at its end does not disturb
        // the searches.
        const QString header = QString::fromUtf8(written.last()).section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(header.contains(QStringLiteral("申请数")), op.ask) << header.toStdString();
        // The sources hold approved money whatever is shown, and say so beside requested amounts.
        EXPECT_EQ(QString(header).remove(QStringLiteral("资金来源 〖核定数〗")).contains(QStringLiteral("核定数")), op.approved)
            << header.toStdString();
    }

    DialogService::install(&dialogs);
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    window.show();
    for (int i = 0; i < int(std::size(operators)); ++i) {
        SCOPED_TRACE(operators[i].code);
        host.signIn({QString::fromLatin1(operators[i].code), QString::fromLatin1(operators[i].code), false});
        host.selectUnit(1);
        window.sessionChanged();
        window.factoryAction(QStringLiteral("MoneyBudgetForm"))->trigger();
        QWidget *form = window.mdiArea()->subWindowList().last()->widget();
        // The choice leaves both boxes at -1, so the ticks are those the picker sets for this
        // operator.
        EXPECT_EQ(QString::fromUtf8(shown(form, {QStringLiteral("02.002."), {}}).first), QString::fromUtf8(written[i]));
        // Closed so that the next operator does not meet a form loaded under the previous one's
        // rights.
        window.mdiArea()->closeAllSubWindows();
    }
}

} // namespace
