// 导出填报表 and 导入 in the entry window: the change list shows every cell, OK saves it
// through the window's own save, and what is stored is exactly the list.

#include "tests/entry/EntryFixture.h"
#include "tests/entry/BudgetRows.h"

#include "entry/BudgetHistory.h"
#include "import/BudgetImports.h"
#include "import/FillInForms.h"
#include "import/ImportChanges.h"
#include "import/ImportCommands.h"

#include "platform/data/Connection.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/Sheets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class ImportWindowTest : public EntryFixture
{
protected:
    ImportWindowTest()
    {
        addSmallUnit();
        editable();
        ImportCommands::chooseFile = [this](QWidget *, bool, const QString &) { return chosen; };
    }
    ~ImportWindowTest() override { ImportCommands::chooseFile = nullptr; }

    QToolButton *button(TMoneyBudget &form, const char *name)
    {
        return form.findChild<QToolButton *>(QString::fromLatin1(name));
    }
    /// Whether the form turned the host toolbar's button on (the test host records it only).
    bool enabled(TMoneyBudget &form, const char *name) { return host.toolState(button(form, name), tbUserButton).value_or(false); }
    /// Presses the button as the host's toolbar does once the form turned it on.
    void press(TMoneyBudget &form, const char *name)
    {
        QToolButton *b = button(form, name);
        ASSERT_TRUE(b && enabled(form, name)) << name;
        b->setEnabled(true);
        b->click();
    }
    /// Exports the form with its button; the workbook's sheet.
    Sheet exportWith(TMoneyBudget &form, const QString &path)
    {
        chosen = path;
        press(form, "BtnFillIn");
        return SheetFiles::readXlsx(path).first();
    }
    /// Sets cells of \a sheet ("D7" -> amount text) and writes it to \a path.
    void edit(const QString &from, const QString &path, const QHash<QString, double> &cells)
    {
        QList<Sheet> sheets = SheetFiles::readXlsx(from);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            int column = 0, i = 0;
            for (; it.key()[i].isLetter(); ++i)
                column = column * 26 + (it.key()[i].unicode() - 'A' + 1);
            sheets.first().set(it.key().mid(i).toInt() - 1, column - 1, SheetCell::ofNumber(it.value()));
        }
        SheetFiles::writeXlsx(sheets, path);
    }
    static QString cellOf(const Sheet &sheet, const QString &code, const QString &key)
    {
        int row = -1, column = -1;
        for (int r = 0; r < sheet.rowCount(); ++r)
            if (sheet.cell(r, 0).text == code)
                row = r;
        for (int c = 0; c < sheet.columnCount(); ++c)
            if (sheet.cell(FillInForm::KeyRow, c).text == key)
                column = c;
        return row < 0 || column < 0 ? QString() : sheetCellName(row, column);
    }
    QStringList stored() { return budgetRows(host.connection(), QStringLiteral("Inc = 1 AND Org_Id = '1.01.'")); }

    QTemporaryDir dir;
    QString chosen;
};

} // namespace

TEST_F(ImportWindowTest, TheChangeListIsWhatTheSaveStores)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QString exported = dir.filePath(QStringLiteral("form.xlsx"));
    const Sheet sheet = exportWith(*form, exported);
    const QString ask = cellOf(sheet, QStringLiteral("1.01."), QStringLiteral("ask:301."));
    const QString money = cellOf(sheet, QStringLiteral("1.02."), QStringLiteral("money:302."));
    const QString fresh = cellOf(sheet, QStringLiteral("1.02."), QStringLiteral("ask:301."));
    ASSERT_FALSE(ask.isEmpty());
    const QString filled = dir.filePath(QStringLiteral("filled.xlsx"));
    edit(exported, filled, {{ask, 150}, {money, 55.5}, {fresh, 7}});
    const QStringList before = stored();

    QList<QStringList> shown;
    QString totals;
    host.onModal = [&](QDialog *dialog) {
        auto *changes = qobject_cast<TImportChanges *>(dialog);
        EXPECT_NE(changes, nullptr);
        if (!changes)
            return int(QDialog::Rejected);
        for (int r = 0; r < changes->ChangeTable->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < changes->ChangeTable->columnCount(); ++c)
                cells << changes->ChangeTable->item(r, c)->text();
            shown << cells;
        }
        totals = changes->TotalsLabel->text();
        // The picture of docs/import.md, as the other windows' tests make theirs.
        if (const QByteArray folder = qgetenv("TARNWICK_SCREENSHOT_DIR"); !folder.isEmpty()) {
            changes->show();
            changes->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("import-changes.png")));
        }
        return int(QDialog::Accepted);
    };
    chosen = filled;
    press(*form, "BtnImport");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], (QStringList{QStringLiteral("预算表!") + ask, QStringLiteral("1.01."), QStringLiteral("工资福利"),
                                     QStringLiteral("301."), QStringLiteral("工资福利支出"), QStringLiteral("申请数"),
                                     QStringLiteral("120.00"), QStringLiteral("150.00"), QStringLiteral("+30.00")}));
    EXPECT_EQ(shown[1][0], QStringLiteral("预算表!") + fresh);
    EXPECT_EQ(shown[2].mid(5), (QStringList{QStringLiteral("核定数"), QStringLiteral("50.00"), QStringLiteral("55.50"), QStringLiteral("+5.50")}));
    EXPECT_TRUE(totals.contains(QStringLiteral("申请数合计：260.00 → 297.00（+37.00）"))) << totals.toStdString();
    EXPECT_TRUE(totals.contains(QStringLiteral("核定数合计：220.00 → 225.50（+5.50）"))) << totals.toStdString();

    // Saved by the window's save, as an import in the history: stored are the amounts of the
    // list and nothing else changed.
    EXPECT_FALSE(form->Modified);
    const QList<BudgetVersion> versions = budgetVersions(host.connection(), 1, year, QStringLiteral("1.01."));
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(versions.first().kind, BudgetHistoryKind::Import);
    EXPECT_EQ(versions.first().askAfter - versions.first().askBefore, Currency::fromInteger(37));
    QStringList expected = before;
    for (QString &row : expected) {
        if (row.startsWith(u"CFB_BUDEXT") && row.contains(u"pro_id=1.01. ") && row.contains(u"item_id=301. ") && row.contains(u"num=0 "))
            row.replace(QStringLiteral("askmoney=120 "), QStringLiteral("askmoney=150 "));
        if (row.startsWith(u"CFB_BUDEXT") && row.contains(u"pro_id=1.02. ") && row.contains(u"item_id=302. "))
            row.replace(QStringLiteral("moneydata=50 "), QStringLiteral("moneydata=55.5 "));
    }
    QStringList after = stored();
    const QStringList added = [&] {
        QStringList rows;
        for (const QString &r : after)
            if (!expected.contains(r))
                rows << r;
        return rows;
    }();
    // The new cell (1.02., 301.) and the source rows that follow the approved amounts.
    EXPECT_TRUE(std::any_of(added.cbegin(), added.cend(), [](const QString &r) {
        return r.startsWith(u"CFB_BUDEXT") && r.contains(u"pro_id=1.02. ") && r.contains(u"item_id=301. ") && r.contains(u"askmoney=7 ");
    })) << added.join(QLatin1Char('\n')).toStdString();
    for (const QString &r : expected) {
        if (r.startsWith(u"CFB_BUDEXT")) {
            EXPECT_TRUE(after.contains(r)) << r.toStdString();
        }
    }
    EXPECT_EQ(amount(*form, TMoneyBudget::TotalRowId, QStringLiteral("AskMoney")), Currency::fromInteger(297));

    // The same file again changes nothing.
    shown.clear();
    press(*form, "BtnImport");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("没有改动"))) << host.messages.last().text.toStdString();
}

TEST_F(ImportWindowTest, ARefusedOrCancelledImportChangesNothing)
{
    auto form = create();
    open(*form, QStringLiteral("1.02."));
    const QString other = dir.filePath(QStringLiteral("other.xlsx"));
    exportWith(*form, other);
    open(*form, QStringLiteral("1.01."));
    const QString mine = dir.filePath(QStringLiteral("mine.xlsx"));
    const Sheet sheet = exportWith(*form, mine);
    const QString ask = cellOf(sheet, QStringLiteral("1.01."), QStringLiteral("ask:301."));
    const QString money = cellOf(sheet, QStringLiteral("1.01."), QStringLiteral("money:301."));
    const QString filled = dir.filePath(QStringLiteral("filled.xlsx"));
    edit(mine, filled, {{ask, 150}, {money, 140}});
    const QStringList before = stored();
    int dialogs = 0;
    host.onModal = [&](QDialog *) {
        ++dialogs;
        return int(QDialog::Rejected);
    };

    // Another organisation's form, by name of the cell that says so.
    EXPECT_FALSE(ImportCommands::importFrom(*form, other));
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("预算表!E2: 填报表是预算单位 1.02. 的"))) << host.messages.last().text.toStdString();
    // Cancelled in the change list.
    EXPECT_FALSE(ImportCommands::importFrom(*form, filled));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(amount(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301."))), Currency::fromInteger(120));
    // Typed work not yet saved is never mixed with a file's changes.
    form->Modified = true;
    EXPECT_FALSE(ImportCommands::importFrom(*form, filled));
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("未保存的修改")));
    form->Modified = false;
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(stored(), before);

    // Without the right to approve, an approved amount is refused by its cell.
    host.deniedRights = {QStringLiteral("Admin")};
    auto clerk = create();
    open(*clerk, QStringLiteral("1.01."));
    EXPECT_FALSE(ImportCommands::importFrom(*clerk, filled));
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("预算表!") + money + QStringLiteral(": 没有“核定”权限")))
        << host.messages.last().text.toStdString();
    EXPECT_EQ(dialogs, 1);

    // A year that may not be edited: the import button is off, and the command says why.
    host.deniedRights.clear();
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year - 1));
    auto locked = create();
    open(*locked, QStringLiteral("1.01."));
    EXPECT_FALSE(enabled(*locked, "BtnImport"));
    EXPECT_TRUE(enabled(*locked, "BtnFillIn"));
    EXPECT_FALSE(ImportCommands::importFrom(*locked, filled));
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("已锁定"))) << host.messages.last().text.toStdString();
    EXPECT_EQ(stored(), before);
}

TEST_F(ImportWindowTest, TheFormIsNeverExportedOverTheOpenDatabase)
{
    const QString database = Connection::sqliteFile(host.db().connectionString());
    if (database.isEmpty())
        GTEST_SKIP() << "an SQLite file only";
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QString link = dir.filePath(QStringLiteral("填报表.xlsx"));
    ASSERT_TRUE(QFile::link(database, link));
    const qint64 size = QFileInfo(database).size();
    EXPECT_FALSE(ImportCommands::exportTo(*form, link));
    ASSERT_FALSE(host.messages.isEmpty());
    const QString text = host.messages.last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("填报表没有导出：")) && text.contains(QStringLiteral("数据库")) && text.contains(link))
        << text.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(database).size(), size);
    EXPECT_EQ(host.db().scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(ImportWindowTest, SomeoneElsesSaveMeanwhileIsAskedAbout)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QString mine = dir.filePath(QStringLiteral("mine.xlsx"));
    const Sheet sheet = exportWith(*form, mine);
    const QString filled = dir.filePath(QStringLiteral("filled.xlsx"));
    edit(mine, filled, {{cellOf(sheet, QStringLiteral("1.01."), QStringLiteral("ask:301.")), 150}});
    // Another operator saves this budget after the window loaded it.
    exec(QStringLiteral("UPDATE CFB_BUDEXT SET AskMoney = 121 WHERE Org_Id = '1.01.' AND Pro_Id = '1.01.' AND Item_Id = '301.' AND Num = 0"));
    const QStringList before = stored();
    host.onModal = [](QDialog *) { return int(QDialog::Accepted); };
    host.messageAnswers = {QMessageBox::No}; // do not replace their work
    EXPECT_FALSE(ImportCommands::importFrom(*form, filled));
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("他人已保存"))) << host.messages.last().text.toStdString();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(form->Modified) << "the imported amounts stay in the window as unsaved work";
}

TEST_F(ImportWindowTest, DetailLinesArriveWithTheirSourceSplit)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QString exported = dir.filePath(QStringLiteral("form.xlsx"));
    exportWith(*form, exported);
    QList<Sheet> sheets = SheetFiles::readXlsx(exported);
    ASSERT_EQ(sheets.size(), 2);
    Sheet &lines = sheets[1];
    EXPECT_EQ(lines.name, FillInForm::LinesSheetName);
    // Line 1 of the special project 2.01.: 80 requested, 70 approved, all from the own source 1.
    int row = -1, money = -1, other = -1, own = -1;
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.cell(r, 0).kind == SheetCell::Kind::Number && lines.cell(r, 0).number == 1)
            row = r;
    for (int c = 0; c < lines.columnCount(); ++c) {
        const QString key = lines.cell(FillInForm::KeyRow, c).text;
        if (key == FillInForm::LineMoneyKey)
            money = c;
        else if (key == FillInForm::SourcePrefix + QStringLiteral("2."))
            other = c;
        else if (key == FillInForm::SourcePrefix + QStringLiteral("1."))
            own = c;
    }
    ASSERT_GE(row, 0);
    ASSERT_GE(other, 0);
    ASSERT_GE(own, 0);
    EXPECT_FALSE(lines.cell(row, own).formula.isEmpty()) << "the own source is what the others leave";
    // The special project's row on the budget sheet sums its lines.
    {
        const QString cell = cellOf(sheets[0], QStringLiteral("2.01."), QStringLiteral("money:310."));
        int r = 0, c = 0, i = 0;
        for (; cell[i].isLetter(); ++i)
            c = c * 26 + (cell[i].unicode() - 'A' + 1);
        r = cell.mid(i).toInt() - 1;
        EXPECT_TRUE(sheets[0].cell(r, c - 1).formula.startsWith(QStringLiteral("SUMIFS('专项明细'!"))) << sheets[0].cell(r, c - 1).formula.toStdString();
        EXPECT_EQ(sheetAmount(sheets[0].cell(r, c - 1), nullptr), Currency::fromInteger(70));
    }
    lines.set(row, money, SheetCell::ofNumber(75));
    lines.set(row, other, SheetCell::ofNumber(20));
    const QString filled = dir.filePath(QStringLiteral("filled.xlsx"));
    SheetFiles::writeXlsx(sheets, filled);

    QStringList kinds;
    host.onModal = [&](QDialog *dialog) {
        auto *changes = qobject_cast<TImportChanges *>(dialog);
        for (int r = 0; changes && r < changes->ChangeTable->rowCount(); ++r)
            kinds << changes->ChangeTable->item(r, 5)->text() + QLatin1Char(' ') + changes->ChangeTable->item(r, 8)->text();
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(ImportCommands::importFrom(*form, filled)) << host.messages.value(host.messages.size() - 1).text.toStdString();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("核定数 +5.00"), QStringLiteral("资金来源 自有资金 +20.00")}));
    // The window and the database: the line, its split (the own source keeps what is left)
    // and the special project's row.
    EXPECT_EQ(amount(*form, QStringLiteral("2.01."), moneyField(*form, QStringLiteral("310."))), Currency::fromInteger(75));
    EXPECT_EQ(amount(*form, TMoneyBudget::TotalRowId, QStringLiteral("MoneyData")), Currency::fromInteger(225));
    const QStringList rows = stored();
    const auto has = [&](const QString &table, const QString &parts) {
        return std::any_of(rows.cbegin(), rows.cend(), [&](const QString &r) {
            if (!r.startsWith(table))
                return false;
            for (const QString &p : parts.split(QLatin1Char(';')))
                if (!r.contains(p))
                    return false;
            return true;
        });
    };
    EXPECT_TRUE(has(QStringLiteral("CFB_BUDEXT"), QStringLiteral("num=1 ;askmoney=80 ;moneydata=75 "))) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(has(QStringLiteral("CFB_ORIEXT"), QStringLiteral("num=1 ;ori_id=1. ;moneydata=55 "))) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(has(QStringLiteral("CFB_ORIEXT"), QStringLiteral("num=1 ;ori_id=2. ;moneydata=20 "))) << rows.join(QLatin1Char('\n')).toStdString();

    // A line is keyed by its number, project and item: one whose project was changed, like
    // one the window lacks, is refused (both are the window's to change).
    sheets = SheetFiles::readXlsx(filled);
    sheets[1].set(row, FillInForm::LineProjectColumn, SheetCell::ofText(QStringLiteral("1.01.")));
    sheets[1].set(row + 1, 0, SheetCell::ofNumber(9));
    sheets[1].set(row + 1, money, SheetCell::ofNumber(1));
    SheetFiles::writeXlsx(sheets, filled);
    EXPECT_FALSE(ImportCommands::importFrom(*form, filled));
    const QString message = host.messages.last().text;
    EXPECT_TRUE(message.contains(QStringLiteral("专项明细!") + sheetCellName(row, 0) + QStringLiteral(": 专项明细 1（1.01. 310.）不在本预算中")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("专项明细!") + sheetCellName(row + 1, 0) + QStringLiteral(": 专项明细 9（")))
        << message.toStdString();

    // A window that shows only requested amounts saves no approval, so a line's approved
    // amount and its split are refused by their cells rather than dropped by the save.
    sheets = SheetFiles::readXlsx(exported);
    sheets[1].set(row, money, SheetCell::ofNumber(80));
    sheets[1].set(row, other, SheetCell::ofNumber(25));
    const QString approval = dir.filePath(QStringLiteral("approval.xlsx"));
    SheetFiles::writeXlsx(sheets, approval);
    const QStringList approved = stored();
    auto asker = create();
    Choice askOnly;
    askOnly.organiseId = QStringLiteral("1.01.");
    askOnly.budgetData = false;
    open(*asker, askOnly);
    EXPECT_FALSE(ImportCommands::importFrom(*asker, approval));
    const QString refusal = host.messages.last().text;
    EXPECT_TRUE(refusal.contains(QStringLiteral("专项明细!") + sheetCellName(row, money) + QStringLiteral(": 窗口没有显示核定数列")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("专项明细!") + sheetCellName(row, other) + QStringLiteral(": 窗口没有显示核定数列")))
        << refusal.toStdString();
    EXPECT_EQ(stored(), approved);
}
