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
#include <QComboBox>
#include <QVBoxLayout>

#include <array>

namespace {

struct FixedColumn
{
    const char *field;
    const char *title;
    int width;
    bool bold;
    int tag;
};

const FixedColumn fixedColumns[] = {
    {"Id", "预算单位|编码", 78, false, 0},
    {"Name", "预算单位|单位名称", 156, false, 0},
    {"IsClass", "预算单位|类别", 34, false, 0},
    {"LastYear", "上年度项目情况|资金来源|合计", 91, true, 2},
    {"LastExplain", "上年度项目情况|项目明细", 218, false, 1},
    {"MoneyData", "本年度项目情况|资金来源|合计", 89, true, 1},
    {"Explain", "本年度项目情况|项目明细", 205, false, 1},
};

int firstMatch(const QStringList &codes, const QString &id)
{
    for (int j = 0; j < codes.size(); ++j)
        if (id.startsWith(codes[j]))
            return j;
    return -1;
}

} // namespace

TProjectContrast::TProjectContrast(QWidget *owner)
    : TUserForm(owner)
    , ui(std::make_unique<Ui::TProjectContrast>())
{
    setWindowTitle(QStringLiteral("与上年项目预决算对比表"));
    setHelpKeyword(QStringLiteral("ProjectContrast.htm"));
    resize(760, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    ui->setupUi(body);
    layout->addWidget(body);
    BudSumGrid = ui->BudSumGrid;
    ADODataSet = new MemDataSet(this);
    ADODataSet->setObjectName(QStringLiteral("ADODataSet"));
    ADOQuery = new Query(this);
    ADOQuery->setObjectName(QStringLiteral("ADOQuery"));

    BudSumGrid->setReadOnly(true);
    for (const FixedColumn &fixed : fixedColumns) {
        DataGridColumn *column = BudSumGrid->addColumn(QString::fromLatin1(fixed.field), QString::fromUtf8(fixed.title), fixed.width);
        column->setTag(fixed.tag);
        column->setVerticalAlignment(Qt::AlignVCenter);
        column->setReadOnly(true);
        if (fixed.bold) {
            QFont font = column->font();
            font.setBold(true);
            column->setFont(font);
        }
    }
    BudSumGrid->columnByFieldName(QStringLiteral("IsClass"))->setCheckBoxes(true);
    BudSumGrid->setFrozenColumns(3);
    BudSumGrid->setDataSet(ADODataSet);
    BudSumGrid->onDrawColumnCell = [this](const QRect &, int row, DataGridColumn &column, CellStyle &style) {
        BudSumGridDrawColumnCell(row, column, style);
    };
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TProjectContrast::~TProjectContrast()
{
    BudSumGrid->onDrawColumnCell = {};
}

void TProjectContrast::FormCreate(QObject *)
{
    FilterDialog = CreateUserForm<TOpenFilterDialog>(this);
    FilterDialog->setWindowTitle(menuCaption() + QStringLiteral("  -  ") + GetTitleText(0));
    // Projects start unticked and may stay so: every special project counts then.
    FilterDialog->clearList(FilterDialog->ProjectList);
    FilterDialog->setRootCount(FilterDialog->ProjectList, -1);
    FilterDialog->setSheetVisible(FilterDialog->SheetItems, false);
    FilterDialog->MaxList->hide();
    FilterDialog->OrganiseWrap->hide();
    FilterDialog->ProjectWrap->setChecked(true);
    FilterDialog->UpdateOkButton();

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

QString TProjectContrast::menuCaption()
{
    const QString caption = GetMenuEntry(this).caption;
    return caption.isEmpty() ? windowTitle() : caption;
}

QStringList TProjectContrast::slotFields() const
{
    QStringList fields = {QStringLiteral("LastYear"), QStringLiteral("MoneyData")};
    for (int j = 0; j < OriginColumns; ++j)
        fields.append(QStringLiteral("Last_") + QString::number(j));
    for (int j = 0; j < OriginColumns; ++j)
        fields.append(QStringLiteral("Origin_") + QString::number(j));
    return fields;
}

void TProjectContrast::OpenClick()
{
    if (RunModal(FilterDialog) != QDialog::Accepted)
        return;
    applyFilter();
}

void TProjectContrast::applyFilter()
{
    QString caption = menuCaption() + QStringLiteral(" (") + FilterDialog->BudgetYear->currentText() + QStringLiteral("年度)");
    if (FilterDialog->moneyUnitIndex() > 0)
        caption += QLatin1Char('[') + FilterDialog->moneyUnitText() + QLatin1Char(']');
    setWindowTitle(caption);
    ADODataSet->close();
    insertOriginColumns();
    RefreshClick();
}

void TProjectContrast::insertOriginColumns()
{
    for (int i = BudSumGrid->columnCount() - 1; i >= 1; --i)
        if (BudSumGrid->column(i)->tag() == 3)
            BudSumGrid->removeColumn(i);
    const auto add = [this](const QString &before, const QString &field, const QString &title) {
        const DataGridColumn *model = BudSumGrid->columnByFieldName(before);
        DataGridColumn *column = BudSumGrid->insertColumn(BudSumGrid->indexOf(model), field, title, model->width());
        QFont font = model->font();
        font.setBold(false);
        column->setFont(font);
        column->setTag(3);
        column->setFontColor(GetUserColor(ucReadonlyFore));
        column->setColor(GetUserColor(ucReadonlyBack));
        column->setVerticalAlignment(Qt::AlignVCenter);
        column->setReadOnly(true);
    };
    const QStringList origins = TOpenFilterDialog::captions(FilterDialog->OriginList);
    for (int j = 0; j < origins.size() && j < OriginColumns; ++j) {
        add(QStringLiteral("LastYear"), QStringLiteral("Last_") + QString::number(j), QStringLiteral("上年度项目情况|资源来源|") + origins[j]);
        add(QStringLiteral("MoneyData"), QStringLiteral("Origin_") + QString::number(j), QStringLiteral("本年度项目情况|资源来源|") + origins[j]);
    }
}

void TProjectContrast::run(const QString &stage)
{
    if (!OpenQuery(ADOQuery))
        throw ReportFailed{stage};
}

void TProjectContrast::RefreshClick()
{
    m_refreshError.clear();
    ADODataSet->close();
    ADODataSet->setIndexFieldNames(QString());
    ADODataSet->createDataSet();
    bool complete = false;
    try {
        ReportRows rows(SlotCount);
        {
            ReportProgress progress(this);
            buildTable(rows, progress);
        }
        rows.writeTo(*ADODataSet, slotFields(), false, true);
        complete = true;
    } catch (const ReportStopped &) {
        m_refreshError = QStringLiteral("报表的生成被停止了，表格已清空。");
        ShowStatus(this, m_refreshError);
    } catch (const ReportFailed &failure) {
        m_refreshError = QStringLiteral("报表没有生成：读取%1的语句失败，表格已清空。").arg(failure.stage);
        MessageBox(this, m_refreshError, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
    }
    if (!complete)
        ADODataSet->emptyDataSet();
    ADODataSet->first();
    SetToolButton(this, tbRefresh, true);
    SetToolButton(this, tbPrinter, complete);
    SetToolButton(this, tbPreview, complete);
}

void TProjectContrast::buildTable(ReportRows &rows, ReportProgress &progress)
{
    readSkeleton(rows, progress);
    rows.sort();
    readAmounts(rows, progress, true);
    readAmounts(rows, progress, false);
    totalTree(rows, progress);
    readNotes(rows, progress, true);
    readNotes(rows, progress, false);
    if (FilterDialog->freeEmpty())
        rows.removeIf([](const ReportRow &row) { return row.isZero(LastYearSlot) && row.isZero(MoneyDataSlot); });
}

void TProjectContrast::readSkeleton(ReportRows &rows, ReportProgress &progress)
{
    const QString inc = QString::number(GetInc());
    const int year = FilterDialog->year();
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Parent, Name, IsClass"));
    ADOQuery->addSql(QStringLiteral("FROM CFB_ORGANISE"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
    if (FilterDialog->freeEmpty()) {
        ADOQuery->addSql(QStringLiteral("AND (IsClass <> 0 OR Id IN (SELECT Org_Id"));
        ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT"));
        ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
        ADOQuery->addSql(QStringLiteral("AND IsYear IN (") + QString::number(year - 1) + QLatin1Char(',') + QString::number(year)
                         + QStringLiteral(")))"));
    }
    ADOQuery->addSql(QStringLiteral("ORDER BY Id"));
    ReportRow &total = rows.append(ReportRows::totalId());
    total.name = ReportRows::totalName();
    total.isClass = true;
    progress.report(1);
    run(QStringLiteral("组织机构"));
    const Field id = ADOQuery->fieldByName(QStringLiteral("Id"));
    const Field parent = ADOQuery->fieldByName(QStringLiteral("Parent"));
    const Field name = ADOQuery->fieldByName(QStringLiteral("Name"));
    const Field isClass = ADOQuery->fieldByName(QStringLiteral("IsClass"));
    progress.beginStage(0, 10, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        ReportRow &row = rows.append(id.asString());
        row.parent = parent.asString();
        row.name = name.asString();
        row.isClass = GetBoolField(isClass);
    }
    ADOQuery->close();
    progress.report(10);
}

void TProjectContrast::readAmounts(ReportRows &rows, ReportProgress &progress, bool lastYear)
{
    const int year = FilterDialog->year() - (lastYear ? 1 : 0);
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Org_Id, Ori_Id, SUM(MoneyData) AS MonryData"));
    ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(year));
    ADOQuery->addSql(QStringLiteral("AND Num > 0"));
    FilterDialog->AppendFilter(ADOQuery, QString());
    ADOQuery->addSql(QStringLiteral("GROUP BY Org_Id, Ori_Id"));
    run(lastYear ? QStringLiteral("上年度数据") : QStringLiteral("本年度数据"));
    QStringList codes;
    for (const QString &caption : TOpenFilterDialog::captions(FilterDialog->OriginList).mid(0, OriginColumns))
        codes.append(TOpenFilterDialog::codeOf(caption));
    const std::int64_t divisor = FilterDialog->moneyUnitIndex() == 0 ? 1 : 10000;
    const int totalSlot = lastYear ? LastYearSlot : MoneyDataSlot;
    const int firstSlot = lastYear ? FirstLastSlot : FirstOriginSlot;
    const Field orgId = ADOQuery->fieldByName(QStringLiteral("Org_Id"));
    const Field oriId = ADOQuery->fieldByName(QStringLiteral("Ori_Id"));
    const Field sum = ADOQuery->fieldByName(QStringLiteral("MonryData"));
    progress.beginStage(lastYear ? 10 : 30, 20, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        ReportRow *row = rows.find(orgId.asString());
        if (!row)
            continue;
        const Currency a = inUnit(sum.asCurrency(), divisor);
        row->add(totalSlot, a);
        if (const int j = firstMatch(codes, oriId.asString()); j >= 0)
            row->add(firstSlot + j, a);
    }
    ADOQuery->close();
    progress.report(lastYear ? 30 : 50);
}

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
        for (int j = 0; j < origins; ++j) {
            if (!a[j].isZero())
                row.add(FirstLastSlot + j, a[j]);
            if (!b[j].isZero())
                row.add(FirstOriginSlot + j, b[j]);
        }
        row.amounts[LastYearSlot] = last;
        row.amounts[MoneyDataSlot] = money;
    }
    progress.report(60);
}

void TProjectContrast::readNotes(ReportRows &rows, ReportProgress &progress, bool lastYear)
{
    const QString inc = QString::number(GetInc());
    const QString year = QString::number(FilterDialog->year() - (lastYear ? 1 : 0));
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Org_Id, Explain, MoneyData FROM CFB_BUDEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + year);
    ADOQuery->addSql(QStringLiteral("AND MoneyData > 0"));
    ADOQuery->addSql(QStringLiteral("AND Num > 0"));
    ADOQuery->addSql(QStringLiteral("AND RowIdent IN (SELECT RowIdent FROM CFB_ORIEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + year);
    ADOQuery->addSql(QStringLiteral("AND Num > 0"));
    FilterDialog->AppendFilter(ADOQuery, QString());
    ADOQuery->addSql(specialProjectLine(GetInc(), ReadSetting(QStringLiteral("Tarnwick.DisProjectNote"), true)));
    ADOQuery->addSql(QStringLiteral("ORDER BY Org_Id"));
    run(lastYear ? QStringLiteral("上年度项目说明") : QStringLiteral("本年度项目说明"));
    const QString separator = FilterDialog->projectWrap() ? QStringLiteral(",\n") : QStringLiteral(",");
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
            if (!text.isEmpty())
                text += separator;
            text += note + noteAmount(money.asCurrency());
        }
        ADOQuery->next();
        if (ADOQuery->eof() || orgId.asString() != org) {
            if (ReportRow *row = rows.findPrefix(org))
                (lastYear ? row->lastExplain : row->explain) = text;
            text.clear();
        }
    }
    ADOQuery->close();
    progress.report(lastYear ? 80 : 100);
}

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

void TProjectContrast::PrinterClick()
{
    PrintGrid(BudSumGrid, windowTitle(), FilterDialog->optionLines().join(QLatin1Char('\n')), false);
}

void TProjectContrast::PreviewClick()
{
    PrintGrid(BudSumGrid, windowTitle(), FilterDialog->optionLines().join(QLatin1Char('\n')), true);
}

TARNWICK_EXPORT QWidget *ProjectContrastForm(QWidget *owner)
{
    auto *form = CreateUserForm<TProjectContrast>(owner);
    form->show();
    return form;
}
