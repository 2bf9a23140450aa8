/*
 * Shows a year's budget as a grid with one row per item or, in the derived form, per organisation,
 * and with amount columns that follow the projects and sources chosen in the filter dialog. The
 * constructor wires the widgets; FormCreate prepares the dialog and a data set with a field for
 * each possible list column. applyFilter renews captions and grid columns before it calls
 * RefreshClick. The finished rows reach the data set in writeRows, and refreshed ties the notes
 * pane to the current row. TotalMode must be set before TBudgetTotal::FormCreate runs, since that
 * reads it.
 */
#include "BudgetTotals.h"
#include "ui_BudgetTotals.h"

#include "OpenFilterDialogs.h"
#include "ReportProgress.h"
#include "ReportRows.h"

#include "module/ModuleExport.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>

namespace {

// Field names must match those defined in FormCreate. Neighbours with the same text before "|"
// share a title cell, so the first three stand together under 预算科目.
const ReportColumn fixedColumns[] = {
    {"Item", "预算科目|编码", 59, 0},
    {"Name", "预算科目|科目名称", 129, 0},
    {"IsClass", "预算科目|汇总", 31, 0},
    {"LastYear", "上年度预算", 74, 1},
    {"MoneyData", "本年度预算数|合计", 81, 1},
    {"RateBudget", "与上年比较 (±%)", 54, 1},
    {"Explain", "说明", 155, 0, false, true},
};

} // namespace

TBudgetTotal::TBudgetTotal(QWidget *owner)
    : TSummaryReport(owner, QStringLiteral("财政拨款预算按科目汇总表"), QStringLiteral("BudgetTotal.htm"))
    , ui(std::make_unique<Ui::TBudgetTotal>())
{
    ui->setupUi(body());
    SplitterMemo = ui->SplitterMemo;
    PanelMemo = ui->PanelMemo;
    PanelHand = ui->PanelHand;
    PanelTitle = ui->PanelTitle;
    MessageMemo = ui->MessageMemo;
    PanelVoid = ui->PanelVoid;
    ExplainSplitter = ui->ExplainSplitter;
    DataExplain = ui->DataExplain;
    // The title line is 20 pixels high whatever the screen's resolution.
    QFont titleFont = PanelTitle->font();
    titleFont.setPixelSize(20);
    PanelTitle->setFont(titleFont);
    ExplainSplitter->setStretchFactor(0, 1);
    SplitterMemo->setStretchFactor(1, 1);

    // A child of the form itself, placed by hand in the corner, so it has to be raised to stay
    // above the body.
    BtnShowTitle = new QToolButton(this);
    BtnShowTitle->setObjectName(QStringLiteral("BtnShowTitle"));
    BtnShowTitle->setText(QStringLiteral("+"));
    BtnShowTitle->setGeometry(0, 0, 12, 12);
    BtnShowTitle->raise();

    setUpGrid(ui->BudSumGrid, fixedColumns);
    BudSumGrid->columnByFieldName(QStringLiteral("RateBudget"))->setDisplayFormat(QStringLiteral("#0.00"));
    connect(BudSumGrid, &DataGrid::columnWidthsChanged, this, [this] { BudSumGridColWidthsChanged(); });
    connect(BtnShowTitle, &QToolButton::clicked, this, [this] { BtnShowTitleClick(); });
    // The call is virtual: made once the object is complete, it reaches TOrganiseTotal's override,
    // which a direct call from this constructor would not.
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

// Defined here because unique_ptr needs the complete Ui::TBudgetTotal to delete it, and the header
// only declares that class.
TBudgetTotal::~TBudgetTotal() = default;

void TBudgetTotal::FormCreate(QObject *)
{
    createFilterDialog();
    FilterDialog->PanelLevel->setVisible(TotalMode == 0);
    FilterDialog->setSheetVisible(FilterDialog->SheetItems, TotalMode == 1);
    FilterDialog->setSheetVisible(FilterDialog->SheetOrganise, TotalMode == 0);

    ADODataSet->clearFieldDefs();
    ADODataSet->addFieldDef(QStringLiteral("Id"), FieldType::String, 65);
    ADODataSet->addFieldDef(QStringLiteral("Parent"), FieldType::String, 32);
    ADODataSet->addFieldDef(QStringLiteral("Item"), FieldType::String, 32);
    ADODataSet->addFieldDef(QStringLiteral("Code"), FieldType::String, 16);
    ADODataSet->addFieldDef(QStringLiteral("IsClass"), FieldType::Boolean);
    ADODataSet->addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
    ADODataSet->addFieldDef(QStringLiteral("LastYear"), FieldType::Currency);
    ADODataSet->addFieldDef(QStringLiteral("MoneyData"), FieldType::Currency);
    ADODataSet->addFieldDef(QStringLiteral("RateBudget"), FieldType::Currency);
    ADODataSet->addFieldDef(QStringLiteral("Explain"), FieldType::Memo);
    // All 64 project and 32 source fields exist from the start, whatever the filter chooses;
    // insertListColumns only decides which of them the grid shows.
    for (int i = 0; i < ProjectColumns; ++i)
        ADODataSet->addFieldDef(QStringLiteral("Money_") + QString::number(i), FieldType::Currency);
    for (int j = 0; j < OriginColumns; ++j)
        ADODataSet->addFieldDef(QStringLiteral("Origin_") + QString::number(j), FieldType::Currency);
    ADODataSet->createDataSet();

    PanelTitle->setText(windowTitle());
    const QColor memoColor = MessageMemo->palette().color(QPalette::Base);
    for (QWidget *panel : {static_cast<QWidget *>(PanelTitle), static_cast<QWidget *>(PanelMemo)}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, memoColor);
        panel->setPalette(palette);
    }
    QPalette voidPalette = PanelVoid->palette();
    voidPalette.setColor(QPalette::Window, GetUserColor(ucGridBack));
    PanelVoid->setPalette(voidPalette);
    SplitterMemo->setSizes({33, qMax(100, height() - 33)});
    BtnShowTitleClick(); // the title panel starts hidden
    SetToolButton(this, tbOpen, true);
}

// The position in this list is the slot number in a row's amounts, so the order must follow the
// Slot enum: Money_0 comes at 3 and Origin_0 at 3 + 64 = 67, which is FirstOriginSlot.
QStringList TBudgetTotal::slotFields() const
{
    QStringList fields = {QStringLiteral("LastYear"), QStringLiteral("MoneyData"), QStringLiteral("RateBudget")};
    for (int i = 0; i < ProjectColumns; ++i)
        fields.append(QStringLiteral("Money_") + QString::number(i));
    for (int j = 0; j < OriginColumns; ++j)
        fields.append(QStringLiteral("Origin_") + QString::number(j));
    return fields;
}

void TBudgetTotal::setCaptions()
{
    const QString caption = yearCaption();
    setWindowTitle(caption);
    PanelTitle->setText(caption);
}

void TBudgetTotal::applyFilter()
{
    MessageMemo->clear();
    setCaptions();
    const QStringList lines = FilterDialog->optionLines();
    MessageMemo->setPlainText(lines.join(QLatin1Char('\n')));
    // Three option lines give 32 + 48 = 80 pixels. The height is also kept in "openHeight", so
    // that a panel hidden now opens at the right size later.
    const int memoHeight = 32 + 16 * int(lines.size());
    if (!PanelMemo->isHidden())
        SplitterMemo->setSizes({memoHeight, qMax(100, SplitterMemo->height() - memoHeight)});
    PanelMemo->setProperty("openHeight", memoHeight);

    ADODataSet->close();
    insertListColumns();
    RefreshClick();
}

void TBudgetTotal::insertListColumns()
{
    // Columns with a tag above 1 are those added below for an earlier filter. Going backwards
    // keeps the indexes still to be visited valid after a removal.
    for (int i = BudSumGrid->columnCount() - 1; i >= 0; --i)
        if (BudSumGrid->column(i)->tag() > 1)
            BudSumGrid->removeColumn(i);
    const DataGridColumn *money = BudSumGrid->columnByFieldName(QStringLiteral("MoneyData"));
    const auto addColumn = [&](int before, const QString &field, const QString &title, int tag) {
        insertAmountColumn(before, field, title, money->width(), money->font(), tag);
    };
    const QStringList projects = TOpenFilterDialog::captions(FilterDialog->ProjectList);
    // MoneyData is looked up anew each time because every insertion moves it one place right;
    // inserting just before it keeps the projects in list order, with the total after them.
    // Projects beyond the 64th get no column.
    for (int i = 0; i < projects.size() && i < ProjectColumns; ++i)
        addColumn(BudSumGrid->indexOf(BudSumGrid->columnByFieldName(QStringLiteral("MoneyData"))),
                  QStringLiteral("Money_") + QString::number(i), QStringLiteral("本年度预算数|") + projects[i], 2);
    const QStringList origins = TOpenFilterDialog::captions(FilterDialog->OriginList);
    for (int j = 0; j < origins.size() && j < OriginColumns; ++j)
        addColumn(BudSumGrid->indexOf(BudSumGrid->columnByFieldName(QStringLiteral("Explain"))),
                  QStringLiteral("Origin_") + QString::number(j), QStringLiteral("资金来源|") + origins[j], 3);
    BudSumGridColWidthsChanged(); // the title area follows the new columns
}

void TBudgetTotal::writeRows(const ReportRows &rows)
{
    rows.writeTo(*ADODataSet, slotFields(), true, false);
}

void TBudgetTotal::refreshed()
{
    ADODataSet->afterScroll = [this](DataSet &) { ADODataSetAfterScroll(); };
    // Called once directly, so that the notes of the row already current show without waiting for
    // a move.
    ADODataSetAfterScroll();
}

void TBudgetTotal::BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style)
{
    // Tag 0 marks the text columns, which keep their given style.
    if (column.tag() == 0)
        return;
    if (BudSumGrid->fieldValue(row, QStringLiteral("IsClass")).toBool()) {
        style.background = GetUserColor(ucTotalBack);
        style.fontColor = GetUserColor(ucTotalFore);
    }
    const QVariant value = BudSumGrid->fieldValue(row, column.fieldName());
    // Empty and zero amounts are hidden by drawing them in the background colour. This must follow
    // the colouring of class rows, or the figures would show against the total background.
    if (value.isNull() || value.value<Currency>().isZero())
        style.fontColor = style.background;
    else if (BudSumGrid->fieldValue(row, QStringLiteral("Id")).toString() == ReportRows::totalId()
             || column.fieldName().compare(QStringLiteral("MoneyData"), Qt::CaseInsensitive) == 0)
        style.setBold(true);
}

void TBudgetTotal::BtnShowTitleClick()
{
    // Tests isHidden() rather than isVisible(): before the form is shown its panels are not
    // visible yet, but not hidden either, so the call from FormCreate does close the panel.
    if (!PanelMemo->isHidden()) {
        PanelMemo->hide();
        BtnShowTitle->setText(QStringLiteral("+"));
    } else {
        PanelMemo->show();
        const int memoHeight = PanelMemo->property("openHeight").isValid() ? PanelMemo->property("openHeight").toInt() : 33;
        SplitterMemo->setSizes({memoHeight, qMax(100, SplitterMemo->height() - memoHeight)});
        BtnShowTitle->setText(QStringLiteral("-"));
    }
    BtnShowTitle->raise();
}

// Keeps the title area as wide as the columns: seven visible ones whose widths add up to 583 give
// 12 + 583 + 7 = 602.
void TBudgetTotal::BudSumGridColWidthsChanged()
{
    int width = 12;
    for (const DataGridColumn *column : BudSumGrid->visibleColumns())
        width += column->width() + 1;
    PanelHand->setFixedWidth(width);
}

void TBudgetTotal::ADODataSetAfterScroll()
{
    // An empty data set has no current row to read, so it counts as having no notes, and the pane
    // is hidden.
    const QString notes = ADODataSet->isEmpty() ? QString() : ADODataSet->fieldByName(QStringLiteral("Explain")).asString();
    DataExplain->setPlainText(notes);
    DataExplain->setVisible(!notes.isEmpty());
}

void TBudgetTotal::resizeEvent(QResizeEvent *event)
{
    TUserForm::resizeEvent(event);
    BtnShowTitle->raise();
}

QString TBudgetTotal::printTitle()
{
    // The text set by the last applied filter, available even while the title panel is closed.
    return PanelTitle->text();
}

QString TBudgetTotal::printSubtitle()
{
    return MessageMemo->toPlainText();
}

// The mode and window title come before the base call, which picks the dialog's pages by TotalMode
// and copies the window title into PanelTitle. The three column titles change their first level
// together, so they still merge into one cell.
void TOrganiseTotal::FormCreate(QObject *sender)
{
    TotalMode = 1;
    setWindowTitle(QStringLiteral("财政拨款预算按部门汇总表"));
    setHelpKeyword(QStringLiteral("OrganiseTotal.htm"));
    BudSumGrid->columnByFieldName(QStringLiteral("Item"))->setTitle(QStringLiteral("预算单位|编码"));
    BudSumGrid->columnByFieldName(QStringLiteral("Name"))->setTitle(QStringLiteral("预算单位|单位名称"));
    BudSumGrid->columnByFieldName(QStringLiteral("IsClass"))->setTitle(QStringLiteral("预算单位|汇总"));
    TBudgetTotal::FormCreate(sender);
}

TARNWICK_EXPORT QWidget *BudgetTotalForm(QWidget *owner)
{
    auto *form = CreateUserForm<TBudgetTotal>(owner);
    form->show();
    return form;
}

TARNWICK_EXPORT QWidget *OrganiseTotalForm(QWidget *owner)
{
    auto *form = CreateUserForm<TOrganiseTotal>(owner);
    form->show();
    return form;
}
