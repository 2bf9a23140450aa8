/*
 * Builds and shows a report that sets each organisation's project amounts and notes for the chosen
 * year beside those of the year before. An accepted filter enters through applyFilter, which
 * rebuilds the source columns and starts the refresh; buildTable then fills the rows and writeRows
 * copies them to the data set behind the grid. Last year and this year go through the same reading
 * code, told apart by a flag that picks year, slots and progress range. The slot numbers tie
 * everything together: the reading steps, the totals and the field list must agree on them.
 */
#include "ProjectContrasts.h"
#include "ui_ProjectContrasts.h"

#include "OpenFilterDialogs.h"
#include "ReportProgress.h"
#include "ReportRows.h"

#include "module/ModuleExport.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListView.h"

#include <QCheckBox>

#include <array>

namespace {

// The field names must match those defined in FormCreate, and insertOriginColumns looks up
// LastYear and MoneyData by name to place the source columns in front of them.
const ReportColumn fixedColumns[] = {
    {"Id", "预算单位|编码", 78, 0},
    {"Name", "预算单位|单位名称", 156, 0},
    {"IsClass", "预算单位|类别", 34, 0},
    {"LastYear", "上年度项目情况|资金来源|合计", 91, 2, true},
    {"LastExplain", "上年度项目情况|项目明细", 218, 1, false, true},
    {"MoneyData", "本年度项目情况|资金来源|合计", 89, 1, true},
    {"Explain", "本年度项目情况|项目明细", 205, 1, false, true},
};

} // namespace

// FormCreate is only hooked up here and runs when OnCreate is invoked. It is virtual, and a direct
// call from the constructor would not reach an override in a derived class.
TProjectContrast::TProjectContrast(QWidget *owner)
    : TSummaryReport(owner, QStringLiteral("与上年项目预决算对比表"), QStringLiteral("ProjectContrast.htm"))
    , ui(std::make_unique<Ui::TProjectContrast>())
{
    ui->setupUi(body());
    setUpGrid(ui->BudSumGrid, fixedColumns);
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TProjectContrast::~TProjectContrast() = default;

void TProjectContrast::FormCreate(QObject *)
{
    createFilterDialog();
    // Projects start unticked and may stay so: every special project counts then.
    FilterDialog->clearList(FilterDialog->ProjectList);
    FilterDialog->setRootCount(FilterDialog->ProjectList, -1);
    // Hiding these parts also shapes the batch run: answerDialog refuses --items when this sheet
    // is not visible, and --detail and --no-organise-wrap when their boxes are hidden.
    FilterDialog->setSheetVisible(FilterDialog->SheetItems, false);
    FilterDialog->MaxList->hide();
    FilterDialog->OrganiseWrap->hide();
    FilterDialog->ProjectWrap->setChecked(true);
    // Comes after the list and the options have been changed, so that the button reflects the
    // state the dialog opens with.
    FilterDialog->UpdateOkButton();

    // The data set has no Item field, which is why writeRows asks for none. Each name given by
    // slotFields must be defined here, because writeTo looks the fields up by name.
    ADODataSet->clearFieldDefs();
    ADODataSet->addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
    ADODataSet->addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
    ADODataSet->addFieldDef(QStringLiteral("IsClass"), FieldType::Boolean);
    ADODataSet->addFieldDef(QStringLiteral("Parent"), FieldType::String, 32);
    ADODataSet->addFieldDef(QStringLiteral("LastYear"), FieldType::Currency);
    ADODataSet->addFieldDef(QStringLiteral("LastExplain"), FieldType::Memo);
    ADODataSet->addFieldDef(QStringLiteral("MoneyData"), FieldType::Currency);
    ADODataSet->addFieldDef(QStringLiteral("Explain"), FieldType::Memo);
    for (int j = 0; j < OriginColumns; ++j) {
        ADODataSet->addFieldDef(QStringLiteral("Last_") + QString::number(j), FieldType::Currency);
        ADODataSet->addFieldDef(QStringLiteral("Origin_") + QString::number(j), FieldType::Currency);
    }
    ADODataSet->createDataSet();
    SetToolButton(this, tbOpen, true);
}

// Position in this list is the slot number: LastYear 0, MoneyData 1, Last_0 to Last_31 at 2 to 33,
// Origin_0 to Origin_31 at 34 to 65. Changing the order here without the Slot enum would write
// amounts into the wrong columns.
QStringList TProjectContrast::slotFields() const
{
    QStringList fields = {QStringLiteral("LastYear"), QStringLiteral("MoneyData")};
    for (int j = 0; j < OriginColumns; ++j)
        fields.append(QStringLiteral("Last_") + QString::number(j));
    for (int j = 0; j < OriginColumns; ++j)
        fields.append(QStringLiteral("Origin_") + QString::number(j));
    return fields;
}

// The columns are rebuilt before the refresh because they depend on the sources in the dialog,
// which may differ from those of the previous run.
void TProjectContrast::applyFilter()
{
    setWindowTitle(yearCaption());
    ADODataSet->close();
    insertOriginColumns();
    RefreshClick();
}

void TProjectContrast::insertOriginColumns()
{
    // Tag 3 marks the columns added below, so a new filter removes the old ones first. Running
    // backwards keeps the remaining indexes valid after each removal.
    for (int i = BudSumGrid->columnCount() - 1; i >= 1; --i)
        if (BudSumGrid->column(i)->tag() == 3)
            BudSumGrid->removeColumn(i);
    // Inserts in front of the named total column, looking its position up again each time because
    // earlier inserts have moved it. Successive calls therefore keep their order: Last_0, Last_1,
    // then LastYear.
    const auto add = [this](const QString &before, const QString &field, const QString &title) {
        const DataGridColumn *model = BudSumGrid->columnByFieldName(before);
        QFont font = model->font();
        font.setBold(false);
        insertAmountColumn(BudSumGrid->indexOf(model), field, title, model->width(), font, 3);
    };
    const QStringList origins = TOpenFilterDialog::captions(FilterDialog->OriginList);
    // Sources past the 32nd get no column, as there is no slot or field to hold them.
    for (int j = 0; j < origins.size() && j < OriginColumns; ++j) {
        add(QStringLiteral("LastYear"), QStringLiteral("Last_") + QString::number(j), QStringLiteral("上年度项目情况|资源来源|") + origins[j]);
        add(QStringLiteral("MoneyData"), QStringLiteral("Origin_") + QString::number(j), QStringLiteral("本年度项目情况|资源来源|") + origins[j]);
    }
}

void TProjectContrast::writeRows(const ReportRows &rows)
{
    rows.writeTo(*ADODataSet, slotFields(), false, true);
}

// The order matters. Sorting builds the index that readAmounts searches and the order that
// totalTree and readNotes rely on, and totals can be formed only when both years have been read.
// The progress marks run 10, 30, 50, 60, 80, 100.
void TProjectContrast::buildTable(ReportRows &rows, ReportProgress &progress)
{
    readTree(rows, progress, QStringLiteral("CFB_ORGANISE"), QStringLiteral("Org_Id"), QStringLiteral("组织机构"));
    progress.report(10);
    rows.sort();
    readAmounts(rows, progress, true);
    readAmounts(rows, progress, false);
    totalTree(rows, progress);
    readNotes(rows, progress, true);
    readNotes(rows, progress, false);
    // Filtering waits for the totals, so a class row without amounts of its own stays when its
    // descendants bring it to a nonzero total. A row with notes but zero in both years is removed
    // too.
    if (FilterDialog->freeEmpty())
        rows.removeIf([](const ReportRow &row) { return row.isZero(LastYearSlot) && row.isZero(MoneyDataSlot); });
}

// Runs one grouped query per year and adds its sums to the rows. For a chosen year of 2024, the
// last-year pass reads 2023 and fills slot 0 and the slots from 2; the other pass fills slot 1 and
// the slots from 34.
void TProjectContrast::readAmounts(ReportRows &rows, ReportProgress &progress, bool lastYear)
{
    const int year = FilterDialog->year() - (lastYear ? 1 : 0);
    ADOQuery->close();
    ADOQuery->clearSql();
    const QList<SumColumns> lists = {{QStringLiteral("Ori_Id"), TOpenFilterDialog::captions(FilterDialog->OriginList), OriginColumns}};
    const int origins = int(qMin(lists[0].captions.size(), OriginColumns));
    const QString key = QStringLiteral("Org_Id");
    // The statement is assembled in sequence: the opening part with the sums, then the conditions,
    // then the closing part for the same key. The conditions must stay between the two calls.
    const BucketSums sums = beginAmountSums(key, lists);
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(year));
    ADOQuery->addSql(QStringLiteral("AND Num > 0"));
    FilterDialog->AppendFilter(ADOQuery, QString());
    endAmountSums(key, sums);
    run(lastYear ? QStringLiteral("上年度数据") : QStringLiteral("本年度数据"));
    const std::int64_t unit = divisor();
    const int totalSlot = lastYear ? LastYearSlot : MoneyDataSlot;
    const int firstSlot = lastYear ? FirstLastSlot : FirstOriginSlot;
    progress.beginStage(lastYear ? 10 : 30, 20, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        // Organisations that are not in the tree have no row, and their sums are left out.
        ReportRow *row = rows.find(ADOQuery->field(0).asString());
        if (!row)
            continue;
        // Field 0 is the organisation, so the sums are read from field 1 on.
        const BucketSums::Sums read = sums.read(*ADOQuery, 1);
        row->add(totalSlot, inUnit(read.total.value_or(Currency()), unit));
        const std::vector<std::optional<Currency>> &origin = read.buckets;
        // A source without a sum leaves its slot unset rather than zero, and writeTo then leaves
        // that field null.
        for (int j = 0; j < origins && j < int(origin.size()); ++j)
            if (origin[j])
                row->add(firstSlot + j, inUnit(*origin[j], unit));
    }
    ADOQuery->close();
    progress.report(lastYear ? 30 : 50);
}

// Adds the amounts of all descendants to each class row. Going from the top down matters, since
// descendants must still hold only their own amounts when read. With 5 on a class row and 7 on its
// only child, the grand total takes 5 + 7 = 12, and the class row becomes 12 afterwards; bottom
// up, the grand total would count the 7 twice.
void TProjectContrast::totalTree(ReportRows &rows, ReportProgress &progress)
{
    const int origins = qMin(FilterDialog->OriginList->count(), OriginColumns);
    progress.beginStage(50, 10, rows.size());
    for (int k = 0; k < rows.size(); ++k) {
        progress.row(k + 1);
        ReportRow &row = rows.at(k);
        if (!row.isClass)
            continue;
        Currency last, money;
        std::array<Currency, OriginColumns> a{}, b{};
        const int end = rows.subtreeEnd(k);
        for (int d = k + 1; d < end; ++d) {
            const ReportRow &below = rows.at(d);
            last += below.amount(LastYearSlot);
            money += below.amount(MoneyDataSlot);
            for (int j = 0; j < origins; ++j) {
                a[j] += below.amount(FirstLastSlot + j);
                b[j] += below.amount(FirstOriginSlot + j);
            }
        }
        // Source slots whose sum is zero are left as they were, while the two totals are assigned
        // in any case, so a class row always holds a value there.
        for (int j = 0; j < origins; ++j) {
            if (!a[j].isZero())
                row.add(FirstLastSlot + j, a[j]);
            if (!b[j].isZero())
                row.add(FirstOriginSlot + j, b[j]);
        }
        // Its own amounts count in its totals as they do in its source columns.
        row.amounts[LastYearSlot] = row.amount(LastYearSlot) + last;
        row.amounts[MoneyDataSlot] = row.amount(MoneyDataSlot) + money;
    }
    progress.report(60);
}

// Joins the notes of each organisation into one text. The query sorts by organisation first, so a
// group ends where the next record has another code or the data ends.
void TProjectContrast::readNotes(ReportRows &rows, ReportProgress &progress, bool lastYear)
{
    const int year = FilterDialog->year() - (lastYear ? 1 : 0);
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Org_Id, Explain, MoneyData FROM CFB_BUDEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(year));
    appendSpecialNotesFilter(QString(), year);
    // In the order of the lines (project, item, line number: one line each), in code-point
    // order on every engine.
    ADOQuery->addSql(QStringLiteral("ORDER BY ") + codeOrder(QStringLiteral("Org_Id")) + QStringLiteral(", ")
                     + codeOrder(QStringLiteral("Pro_Id")) + QStringLiteral(", ") + codeOrder(QStringLiteral("Item_Id"))
                     + QStringLiteral(", Num"));
    run(lastYear ? QStringLiteral("上年度项目说明") : QStringLiteral("本年度项目说明"));
    const QString separator = FilterDialog->projectWrap() ? QStringLiteral(",\n") : QStringLiteral(",");
    // These fields follow the current record, so orgId gives the next organisation's code once
    // next() has run. That is why the code is copied into org beforehand.
    const Field orgId = ADOQuery->fieldByName(QStringLiteral("Org_Id"));
    const Field explain = ADOQuery->fieldByName(QStringLiteral("Explain"));
    const Field money = ADOQuery->fieldByName(QStringLiteral("MoneyData"));
    progress.beginStage(lastYear ? 60 : 80, 20, ADOQuery->recordCount());
    QString text;
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof();) {
        progress.row(++r);
        const QString org = orgId.asString();
        const QString note = explain.asString().trimmed();
        if (!note.isEmpty()) {
            // Tested on the collected text, so blank notes leave no stray separator.
            if (!text.isEmpty())
                text += separator;
            text += note + noteAmount(money.asCurrency());
        }
        ADOQuery->next();
        if (ADOQuery->eof() || orgId.asString() != org) {
            // Amounts are matched by the exact code, but notes go to the first row whose Id begins
            // with the code. Without such a row the text is dropped, and it is cleared either way
            // so that it cannot run into the next group.
            if (ReportRow *row = rows.findPrefix(org))
                (lastYear ? row->lastExplain : row->explain) = text;
            text.clear();
        }
    }
    ADOQuery->close();
    progress.report(lastYear ? 80 : 100);
}

// Columns with tag 0 keep their style. The class colours must be set first, because a null or zero
// amount is hidden by painting it in the background colour that then applies.
void TProjectContrast::BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style)
{
    if (column.tag() == 0)
        return;
    if (BudSumGrid->fieldValue(row, QStringLiteral("IsClass")).toBool()) {
        style.background = GetUserColor(ucTotalBack);
        style.fontColor = GetUserColor(ucTotalFore);
    }
    if (column.tag() > 1) {
        const QVariant value = BudSumGrid->fieldValue(row, column.fieldName());
        if (value.isNull() || value.value<Currency>().isZero())
            style.fontColor = style.background;
        else if (BudSumGrid->fieldValue(row, QStringLiteral("Id")).toString() == ReportRows::totalId())
            style.setBold(true);
    }
}

// The window title is set by applyFilter, so the printout names the year of the table last
// requested, not a later choice in the dialog.
QString TProjectContrast::printTitle()
{
    return windowTitle();
}

QString TProjectContrast::printSubtitle()
{
    return FilterDialog->optionLines().join(QLatin1Char('\n'));
}

TARNWICK_EXPORT QWidget *ProjectContrastForm(QWidget *owner)
{
    auto *form = CreateUserForm<TProjectContrast>(owner);
    form->show();
    return form;
}
