// The reports from the command line: the same cells as the window, and refusals that write
// nothing.

#include "BatchFixture.h"

#include "host/DemoData.h"
#include "host/HostBatch.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/widgets/DataGrid.h"
#include "platform/widgets/GridCsv.h"
#include "platform/widgets/ListItem.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

namespace {

// One run of a report: the batch options, and the same choices made in the dialog by hand.
struct OptionSet
{
    // The name given to factoryAction to open the window that matches the options.
    QString factory;
    // Starts with the report's kind (item, org or contrast); the sign-in, unit, year and output
    // path are appended by the test.
    QStringList options;
    // Left empty when the dialog is to be accepted with its defaults.
    std::function<void(QDialog &)> choose;
};

// Ticks the node of \a code as a user does: opening the levels above it, then a press on
// its check box.
void tick(QDialog &dialog, const QString &table, const QString &code)
{
    // The tree's object name is the name of the table it shows, such as CFB_PROJECT.
    auto *tree = dialog.findChild<TreeView *>(table);
    ASSERT_NE(tree, nullptr);
    auto *pages = dialog.findChild<QTabWidget *>(QStringLiteral("PageControl"));
    // The tree may lie on a page that is not in front, and a hidden widget has no usable place to
    // click. The page that contains it is therefore made current first.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(tree))
            pages->setCurrentIndex(i);
    TreeNode *node = nullptr;
    // "02.02." gives "02" and "02": the trailing dot would add an empty part, which is skipped.
    // Each part is then looked up one level deeper than the one before.
    const QStringList items = code.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        // The parent is opened before its children are counted and searched. On the first pass
        // node is null and the top level is searched instead.
        if (node)
            node->expand();
        const int count = node ? node->count() : tree->topLevelCount();
        TreeNode *next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            TreeNode *child = node ? node->child(i) : tree->topLevelNode(i);
            // The dot and the blank belong to the match: with the bare part, "1" would also find a
            // node whose text starts with "10. ".
            if (child->text().startsWith(item + QStringLiteral(". ")))
                next = child;
        }
        // A failed assertion leaves only this helper. The caller goes on, but the failure is
        // recorded with the code that was not found.
        ASSERT_NE(next, nullptr) << code.toStdString();
        node = next;
    }
    // Both clicks below aim at rectangles within the viewport, so the node has to be scrolled into
    // view before they are asked for.
    tree->scrollToItem(node);
    // The first click lands in the middle of the node's row, the second on its check box; only the
    // second is aimed at the tick.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->displayRect(node).center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->stateImageRect(node).center());
}

void clearList(QDialog &dialog, const QString &list)
{
    // Empties the list through the dialog's own handler for a double click. That handler must take
    // the row out, because the loop ends only when the count reaches zero.
    auto *view = dialog.findChild<ListView *>(list);
    while (view->count() > 0) {
        view->setSelected(view->item(0));
        emit view->itemDoubleClicked(view->item(0), 0);
    }
}

void checkAttributes(QDialog &dialog, const QString &list, const QList<int> &ids)
{
    // Compares the ids kept under Qt::UserRole, not the captions or positions. It only sets ticks:
    // a row that is already ticked stays so, and an id with no row is passed over.
    auto *view = dialog.findChild<ListView *>(list);
    for (int i = 0; i < view->count(); ++i)
        if (ids.contains(view->item(i)->data(0, Qt::UserRole).toInt()))
            view->item(i)->setCheckState(0, Qt::Checked);
}

template<typename T>
T *control(QDialog &dialog, const char *name)
{
    // The failure is recorded with EXPECT because ASSERT can only be used in functions that return
    // void. A missing control therefore still comes back as null.
    T *found = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class ReportBatchTest : public BatchFixture
{
protected:
    ReportBatchTest() : BatchFixture("report") {}

};

TEST_F(ReportBatchTest, TheCsvHoldsExactlyTheCellsTheWindowShows)
{
    // Each entry states the same choices twice, as options and as steps in the dialog, so a change
    // to one needs the same change to the other. The order counts too: the column checks below
    // read the result of the second entry by its index.
    const QList<OptionSet> sets = {
        {QStringLiteral("BudgetTotalForm"), {QStringLiteral("item")}, {}},
        {QStringLiteral("BudgetTotalForm"),
         {QStringLiteral("item"), QStringLiteral("--money-unit"), QStringLiteral("万元"), QStringLiteral("--detail"),
          QStringLiteral("--item-level"), QStringLiteral("2"), QStringLiteral("--projects"), QStringLiteral("02.02.,02.04."),
          QStringLiteral("--origins"), QStringLiteral("01.01.,03."), QStringLiteral("--organisations"), QStringLiteral("03.,09."),
          QStringLiteral("--project-wrap")},
         [](QDialog &d) {
             // Picked by position: index 1 has to be the entry that the option calls 万元.
             control<QComboBox>(d, "MoneyUnit")->setCurrentIndex(1);
             control<QCheckBox>(d, "MaxList")->setChecked(true);
             control<QComboBox>(d, "ItemLevel")->setCurrentIndex(2);
             // The project and source lists are emptied before the ticks, so that what remains is
             // exactly what --projects and --origins name. Ticking alone would add to whatever the
             // dialog offers at the start.
             clearList(d, QStringLiteral("ProjectList"));
             tick(d, QStringLiteral("CFB_PROJECT"), QStringLiteral("02.02."));
             tick(d, QStringLiteral("CFB_PROJECT"), QStringLiteral("02.04."));
             clearList(d, QStringLiteral("OriginList"));
             tick(d, QStringLiteral("CFB_ORIGIN"), QStringLiteral("01.01."));
             tick(d, QStringLiteral("CFB_ORIGIN"), QStringLiteral("03."));
             tick(d, QStringLiteral("CFB_ORGANISE"), QStringLiteral("03."));
             tick(d, QStringLiteral("CFB_ORGANISE"), QStringLiteral("09."));
             control<QCheckBox>(d, "ProjectWrap")->setChecked(true);
         }},
        {QStringLiteral("OrganiseTotalForm"),
         {QStringLiteral("org"), QStringLiteral("--no-empty"), QStringLiteral("--items"), QStringLiteral("205.,208."),
          QStringLiteral("--fends"), QStringLiteral("1,3"), QStringLiteral("--budget-system"), QStringLiteral("1"),
          QStringLiteral("--no-organise-wrap")},
         [](QDialog &d) {
             control<QCheckBox>(d, "FreeEmpty")->setChecked(true);
             tick(d, QStringLiteral("CFB_BUDITEM"), QStringLiteral("205."));
             tick(d, QStringLiteral("CFB_BUDITEM"), QStringLiteral("208."));
             // The numbers are the rows' ids, the same ones --fends takes, and not their positions
             // in the list.
             checkAttributes(d, QStringLiteral("FendOption"), {1, 3});
             // The second button of the group, at index 1, is the counterpart of --budget-system
             // 1. The buttons are found by their order in the group, so a new one in front would
             // shift the choice.
             control<QGroupBox>(d, "IsDeptOption")->findChildren<QRadioButton *>().at(1)->click();
             // A click flips the box, so this equals --no-organise-wrap only as long as the box
             // starts out ticked. The boxes set with setChecked do not depend on how they start.
             control<QCheckBox>(d, "OrganiseWrap")->click();
         }},
        {QStringLiteral("ProjectContrastForm"),
         {QStringLiteral("contrast"), QStringLiteral("--organisations"), QStringLiteral("03."), QStringLiteral("--projects"),
          QStringLiteral("02.02."), QStringLiteral("--money-unit"), QStringLiteral("万元"), QStringLiteral("--depts"), QStringLiteral("2")},
         [](QDialog &d) {
             tick(d, QStringLiteral("CFB_ORGANISE"), QStringLiteral("03."));
             tick(d, QStringLiteral("CFB_PROJECT"), QStringLiteral("02.02."));
             control<QComboBox>(d, "MoneyUnit")->setCurrentIndex(1);
             checkAttributes(d, QStringLiteral("DeptOption"), {2});
         }},
    };
    const QStringList common = {QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"),
                                QStringLiteral("2025")};
    QList<QByteArray> written;
    for (int i = 0; i < sets.size(); ++i) {
        QString errors;
        // Each run gets its own file, report0.csv to report3.csv, so none can be compared with the
        // output of another.
        const QString csv = file(QStringLiteral("report%1.csv").arg(i));
        ASSERT_EQ(batch(sets[i].options + common + QStringList{QStringLiteral("--csv"), csv}, &errors), 0) << errors.toStdString();
        QFile out(csv);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // Appended in the order of the sets, which makes written[i] the counterpart of sets[i] in
        // the second loop.
        written.append(out.readAll());
    }

    // The options took effect: the chosen projects and sources are the columns.
    const QString chosen = QString::fromUtf8(written[1]).section(QStringLiteral("\r\n"), 0, 0);
    // A title joins its levels with "|": the group, the code, then the name. The option asked for
    // 02.02. and 02.04., so the first must have a column.
    EXPECT_TRUE(chosen.contains(QStringLiteral("本年度预算数|02.02.|设备购置"))) << chosen.toStdString();
    EXPECT_TRUE(chosen.contains(QStringLiteral("资金来源|03.|"))) << chosen.toStdString();
    // Project 01. was not chosen, so a column for it would mean that --projects was ignored.
    EXPECT_FALSE(chosen.contains(QStringLiteral("本年度预算数|01.|")));

    // The same choices in the window, by hand.
    DialogService::install(&dialogs);
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    window.show();
    // The session is set up on the host first, operator and then unit; the window is told
    // afterwards through sessionChanged. Unit 1 is also the one the batch runs asked for.
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    window.sessionChanged();
    for (int i = 0; i < sets.size(); ++i) {
        // Names the options of the set in any failure below, since the same lines run once per
        // set.
        SCOPED_TRACE(sets[i].options.join(QLatin1Char(' ')).toStdString());
        const qsizetype before = window.mdiArea()->subWindowList().size();
        window.factoryAction(sets[i].factory)->trigger();
        // Shows that the action opened a window of its own, so that last() below is the new form
        // and not the one from the set before.
        ASSERT_EQ(window.mdiArea()->subWindowList().size(), before + 1);
        QWidget *form = window.mdiArea()->subWindowList().last()->widget();
        // Has to be in place before RunCommand, which opens the dialog and hands it to this
        // function. It is replaced on each pass and captures i by reference, so it holds only for
        // the form opened in the same pass.
        dialogs.onModal = [&](QDialog *dialog) {
            // The dialog has to be on screen before the choices are made, as tick works with real
            // positions and mouse events.
            dialog->show();
            if (sets[i].choose)
                sets[i].choose(*dialog);
            control<QPushButton>(*dialog, "BtnOk")->click();
            return dialog->result();
        };
        // The cast is not checked at run time: the factories named in the sets must produce forms
        // derived from TUserForm.
        static_cast<TUserForm *>(form)->RunCommand(tbOpen);
        auto *grid = form->findChild<DataGrid *>(QStringLiteral("BudSumGrid"));
        ASSERT_NE(grid, nullptr);
        // Asks for more than one row, so that two reports without data cannot pass as equal.
        ASSERT_GT(grid->rowCount(), 1);
        QBuffer shown;
        shown.open(QIODevice::WriteOnly);
        ASSERT_TRUE(GridCsv::write(*grid, shown));
        // Compared as text rather than as bytes, so that a difference is printed in readable form.
        EXPECT_EQ(QString::fromUtf8(shown.data()), QString::fromUtf8(written[i]));
    }
}

TEST_F(ReportBatchTest, BadInputWritesNothingAndExitsWithStatusTwo)
{
    // An ordinary operator beside the demo sign-in. The same account serves a refusal, with the
    // wrong password in the file, and later the run that must succeed.
    host.operators().add(QStringLiteral("clerk"), QStringLiteral("张三"), QStringLiteral("secret-1"), false);
    host.operators().grant(QStringLiteral("clerk"), 1, QStringLiteral("Edit"));
    QFile password(file(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("wrong\n");
    password.close();
    const QString csv = file(QStringLiteral("out.csv"));
    // Has no sign-in of its own: one case uses it bare to see that --operator is asked for,
    // another adds an operator to it. The remaining cases use the list with --demo.
    const QStringList base = {QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--csv"), csv};
    const QStringList demo = base + QStringList{QStringLiteral("--demo")};
    // Pairs of arguments and a piece of the message expected. They cover values that cannot be
    // read, codes and ids with no row, options that the chosen report does not take, an unknown
    // option and an unknown report.
    const QList<QPair<QStringList, QString>> cases = {
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2023")} + demo, QStringLiteral("2023 年度没有预算数据")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("20x5")} + demo, QStringLiteral("--year")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--projects"),
                     QStringLiteral("99.")} + demo, QStringLiteral("没有编码为 99. 的行")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--items"),
                     QStringLiteral("205.")} + demo, QStringLiteral("--items 不能用于")},
        {QStringList{QStringLiteral("contrast"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--detail")} + demo,
         QStringLiteral("--detail 不能用于")},
        {QStringList{QStringLiteral("org"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--fends"),
                     QStringLiteral("1,x")} + demo, QStringLiteral("不是整数")},
        // Every id is checked, whatever comes before it.
        {QStringList{QStringLiteral("org"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--fends"),
                     QStringLiteral("-1,99")} + demo, QStringLiteral("--fends：没有编号为 -1 的行")},
        {QStringList{QStringLiteral("org"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--depts"),
                     QStringLiteral("1,-1")} + demo, QStringLiteral("--depts：没有编号为 -1 的行")},
        {QStringList{QStringLiteral("org"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--fends"),
                     QStringLiteral("1,99")} + demo, QStringLiteral("--fends：没有编号为 99 的行")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--money-unit"),
                     QStringLiteral("千元")} + demo, QStringLiteral("--money-unit")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--colour")} + demo,
         QStringLiteral("未知的选项：--colour")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--operator"),
                     QStringLiteral("clerk"), QStringLiteral("--password-file"), password.fileName()} + base,
         QStringLiteral("")},
        {QStringList{QStringLiteral("summary"), QStringLiteral("--year"), QStringLiteral("2025")} + demo, QStringLiteral("report item|org|contrast")},
        {QStringList{QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025")} + base, QStringLiteral("--operator")},
    };
    for (const auto &[arguments, message] : cases) {
        QString errors;
        EXPECT_EQ(batch(arguments, &errors), 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
        // The cases share one output path and nothing deletes it between them, so a file written
        // by any of them also fails those that follow. This is why the runs that succeed come
        // after the loop.
        EXPECT_FALSE(QFile::exists(csv)) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    // The right operator with the right password may run it.
    ASSERT_TRUE(password.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line break is part of the test: the password has to be accepted although the file ends
    // with a newline.
    password.write("secret-1\n");
    password.close();
    QString errors;
    // Signs in without --demo, on the one unit for which the clerk was granted a right above.
    EXPECT_EQ(batch({QStringLiteral("org"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--operator"),
                     QStringLiteral("clerk"), QStringLiteral("--password-file"), password.fileName(), QStringLiteral("--unit"),
                     QStringLiteral("1"), QStringLiteral("--csv"), csv},
                    &errors),
              0)
        << errors.toStdString();
    EXPECT_TRUE(QFile::exists(csv));
    // A file that cannot be written is a failure of its own (status 1), with the reason.
    const QString nowhere = file(QStringLiteral("missing/out.csv"));
    // The folder "missing" does not exist. The arguments themselves are in order, so this ends
    // with status 1 and not with the 2 of the refusals.
    EXPECT_EQ(batch({QStringLiteral("item"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--demo"),
                     QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--csv"), nowhere},
                    &errors),
              1);
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
}

} // namespace
