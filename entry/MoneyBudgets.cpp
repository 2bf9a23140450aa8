/*
 * Builds the budget window and keeps the variable columns of its two grids in step with the
 * records describing them. The constructor sets up datasets, fixed columns and event hooks;
 * FormCreate reads rights and settings, adds the numbered amount fields, fills the project pick
 * list and creates the pickers. AddItemColumns and AddOriginColumns append one record per call,
 * and its position in the list names its dataset fields. Hashes beside the lists turn ids into
 * those positions, and matchItemColumn uses them to find the column for an amount row. Columns,
 * records and hashes have to be dropped together, because the hashes hold bare positions.
 */
#include "MoneyBudgets.h"
#include "ui_MoneyBudgets.h"

#include "codes/OrganiseOpens.h"
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/SqlText.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QCheckBox>
#include <QDate>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

// The same text stands for the whole unit in showBudget, so the grand total shares its id with the
// widest choice.
const QString TMoneyBudget::TotalRowId = QStringLiteral(".");

namespace {

// Two 16 x 16 glyphs per button, enabled and disabled: drawn, not shipped as files.
QPixmap drawGlyph(bool items, bool enabled)
{
    // The pixmap starts with undefined content, so it is made transparent before the painter opens
    // on it.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Smoothing is on for the coins' curves only; the sheet's horizontal and vertical lines stay
    // sharp without it.
    p.setRenderHint(QPainter::Antialiasing, !items);
    const QColor ink = enabled ? QColor(0x1F, 0x4E, 0x9A) : QColor(0x9A, 0x9A, 0x9A);
    const QColor fill = enabled ? QColor(0xFF, 0xE0, 0x8A) : QColor(0xE4, 0xE4, 0xE4);
    if (items) {
        // A sheet with two added columns.
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 11);
        // The two column fills go in before the dividing lines, which would otherwise be painted
        // over at x = 8 and x = 11.
        p.fillRect(8, 3, 3, 10, fill);
        p.fillRect(11, 3, 3, 10, fill.darker(115));
        p.drawLine(1, 5, 14, 5);
        p.drawLine(8, 2, 8, 13);
        p.drawLine(11, 2, 11, 13);
    } else {
        // Stacked coins: where the money comes from.
        p.setPen(ink);
        p.setBrush(fill);
        // The tops lie at y = 9, 6 and 3. Drawing from the bottom up lets each 5 pixel high coin
        // overlap the one beneath it.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(2, 9 - 3 * i, 12, 5));
    }
    return pixmap;
}

QIcon glyphs(bool items)
{
    QIcon icon;
    icon.addPixmap(drawGlyph(items, true), QIcon::Normal);
    icon.addPixmap(drawGlyph(items, false), QIcon::Disabled);
    return icon;
}

// Sets the vertical alignment only; how the text sits from left to right is left as the column has
// it.
void centre(DataGridColumn *column)
{
    column->setVerticalAlignment(Qt::AlignVCenter);
}

// The line break keeps the two parts apart: "1." with "23" and "1.2" with "3" would otherwise give
// the same key. Neither id may contain a line break itself.
QString itemKey(const QString &orgId, const QString &itemId)
{
    return orgId + QLatin1Char('\n') + itemId;
}

} // namespace

// Sets up what does not depend on rights, settings or the database. The numbered amount fields and
// the pickers are still absent when it returns; FormCreate supplies them.
TMoneyBudget::TMoneyBudget(QWidget *owner)
    : TUserForm(owner)
    , ui(std::make_unique<Ui::TMoneyBudget>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("财政拔款预算表"));
    setHelpKeyword(QStringLiteral("MoneyBudget.htm"));
    resize(786, 528);
    PageControl = ui->PageControl;
    BudgetSheet = ui->BudgetSheet;
    BudgetGrid = ui->BudgetGrid;
    ProjectSheet = ui->ProjectSheet;
    ProjectGrid = ui->ProjectGrid;
    PanelButtom = ui->PanelButtom;
    BtnBudItem = ui->BtnBudItem;
    BtnOrigin = ui->BtnOrigin;
    PageControl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 28px; padding: 0 12px; }"));
    BtnBudItem->setIcon(glyphs(true));
    BtnOrigin->setIcon(glyphs(false));

    ADOQuery = new Query(this);
    ADOQuery->setObjectName(QStringLiteral("ADOQuery"));
    BudgetDataSet = new MemDataSet(this);
    BudgetDataSet->setObjectName(QStringLiteral("BudgetDataSet"));
    ProjectDataSet = new MemDataSet(this);
    ProjectDataSet->setObjectName(QStringLiteral("ProjectDataSet"));

    // These are the fixed fields. Ask_n, Money_n and Ori_n join them in FormCreate, before a grid
    // column can name one.
    BudgetDataSet->addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
    BudgetDataSet->addFieldDef(QStringLiteral("Parent"), FieldType::String, 32);
    BudgetDataSet->addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
    BudgetDataSet->addFieldDef(QStringLiteral("IsClass"), FieldType::Boolean);
    BudgetDataSet->addFieldDef(QStringLiteral("IsSpecial"), FieldType::Boolean);
    BudgetDataSet->addFieldDef(QStringLiteral("LastYear"), FieldType::Currency);
    BudgetDataSet->addFieldDef(QStringLiteral("AskMoney"), FieldType::Currency);
    BudgetDataSet->addFieldDef(QStringLiteral("MoneyData"), FieldType::Currency);
    BudgetDataSet->addFieldDef(QStringLiteral("Explain"), FieldType::String, 250);

    ProjectDataSet->addFieldDef(QStringLiteral("Num"), FieldType::Word);
    ProjectDataSet->addFieldDef(QStringLiteral("Org_Id"), FieldType::String, 32);
    ProjectDataSet->addFieldDef(QStringLiteral("Pro_Id"), FieldType::String, 32);
    ProjectDataSet->addFieldDef(QStringLiteral("Item_Id"), FieldType::String, 32);
    ProjectDataSet->addFieldDef(QStringLiteral("Explain"), FieldType::String, 64);
    ProjectDataSet->addFieldDef(QStringLiteral("AskMoney"), FieldType::Currency);
    ProjectDataSet->addFieldDef(QStringLiteral("MoneyData"), FieldType::Currency);
    ProjectDataSet->addFieldDef(QStringLiteral("Notes"), FieldType::String, 250);
    ProjectDataSet->addFieldDef(QStringLiteral("Changing"), FieldType::Boolean);
    // The identity a line had when it was loaded (BudgetImage::lineKey), for a save that
    // keeps the stored approval of each line; empty on a line added since.
    ProjectDataSet->addFieldDef(QStringLiteral("LoadedKey"), FieldType::String, 100);

    // BudgetGrid: update only, titles in levels, the draw hook of the editing rules.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(12);
    BudgetGrid->setDataSet(BudgetDataSet);
    BudgetGrid->setAllowedOperations(DataGrid::AllowUpdate);
    BudgetGrid->setTitleFont(tahoma);
    BudgetGrid->setFooterFont(tahoma);
    BudgetGrid->onDrawColumnCell = [this](const QRect &r, int row, DataGridColumn &c, CellStyle &s) {
        BudgetGridDrawColumnCell(r, row, c, s);
    };
    const auto budgetUpdate = [this](DataGridColumn &c, QString &t, QVariant &v, bool &u, bool &h) {
        BudgetGridColumnsUpdateData(c, t, v, u, h);
    };
    DataGridColumn *c = BudgetGrid->addColumn(QStringLiteral("Id"), QStringLiteral("支出内容|编码"), 52);
    c->setReadOnly(true);
    centre(c);
    c = BudgetGrid->addColumn(QStringLiteral("Name"), QStringLiteral("支出内容|名称"), 167);
    c->setReadOnly(true);
    centre(c);
    c = BudgetGrid->addColumn(QStringLiteral("LastYear"), QStringLiteral("上年预算数"), 92);
    // Notes the width as created, before amounts can widen the column. AddItemColumns and
    // AddOriginColumns make no such entry, since their columns are removed again.
    m_declaredWidths.insert(c, c->width());
    c->setReadOnly(true);
    c->setTag(1);
    c->onUpdateData = budgetUpdate;
    centre(c);
    c = BudgetGrid->addColumn(QStringLiteral("Explain"), QStringLiteral("说明"), 128);
    c->onUpdateData = [this](DataGridColumn &col, QString &t, QVariant &v, bool &u, bool &h) {
        BudgetGridExplainUpdateData(col, t, v, u, h);
    };

    // ProjectGrid: one footer row, the line rules on every column but Org_Id.
    ProjectGrid->setDataSet(ProjectDataSet);
    ProjectGrid->setFooterRowCount(1);
    ProjectGrid->setRowHeight(23);
    ProjectGrid->onDrawColumnCell = [this](const QRect &r, int row, DataGridColumn &col, CellStyle &s) {
        ProjectGridDrawColumnCell(r, row, col, s);
    };
    const auto lineUpdate = [this](DataGridColumn &col, QString &t, QVariant &v, bool &u, bool &h) {
        ProjectGridColumnsUpdateData(col, t, v, u, h);
    };
    // One row per fixed column of ProjectGrid. The footer kind also steers the loop below: sums
    // mark the amount columns, and static texts and the count are centred.
    struct Static { const char *field; const char *title; int width; DataGridColumn::FooterValueType footer; const char *footerText; };
    using F = DataGridColumn::FooterValueType;
    const Static statics[] = {
        {"Org_Id", "预算单位", 101, F::None, ""},
        {"Num", "序号", 28, F::Count, ""},
        {"Explain", "项目名称", 106, F::StaticText, "合计数"},
        {"Pro_Id", "预算项目", 97, F::StaticText, "×"},
        {"Item_Id", "预算科目", 91, F::StaticText, "×"},
        {"AskMoney", "申请数", 71, F::Sum, ""},
        {"MoneyData", "核定数", 81, F::Sum, ""},
        {"Notes", "备注", 103, F::StaticText, "×"},
    };
    for (const Static &s : statics) {
        const QString field = QString::fromUtf8(s.field);
        c = ProjectGrid->addColumn(field, QString::fromUtf8(s.title), s.width);
        // Amounts and the line's name, project and item are widened to what they show.
        if (s.footer == F::Sum || field == u"Explain" || field == u"Pro_Id" || field == u"Item_Id")
            m_declaredWidths.insert(c, c->width());
        c->setFooterValueType(s.footer);
        if (s.footer == F::StaticText)
            c->setFooterText(QString::fromUtf8(s.footerText));
        if (s.footer == F::StaticText || s.footer == F::Count)
            c->setFooterAlignment(Qt::AlignCenter);
        // The free-text notes keep the grid's default vertical alignment.
        if (field != u"Notes")
            centre(c);
        // Stays on the grid although hidden, because FormCreate looks the column up by its field
        // name. It takes no typing, so it gets no update handler.
        if (field == u"Org_Id") {
            c->setReadOnly(true);
            c->setVisible(false);
        } else {
            c->onUpdateData = lineUpdate;
        }
        if (field == u"Pro_Id" || field == u"Item_Id")
            c->setDropDownRows(10);
    }

    BudgetDataSet->afterPost = [this](DataSet &) { cancelCommandState(); };
    BudgetDataSet->afterCancel = [this](DataSet &) { cancelCommandState(); };
    BudgetDataSet->onPostError = [this](DataSet &d, const DataError &e, DataSet::PostErrorAction &a) {
        BudgetDataSetPostError(d, e, a);
    };
    ProjectDataSet->beforeInsert = [this](DataSet &d) { ProjectDataSetBeforeInsert(d); };
    ProjectDataSet->afterInsert = [this](DataSet &d) { ProjectDataSetAfterInsert(d); };
    ProjectDataSet->afterEdit = [this](DataSet &d) { ProjectDataSetAfterEdit(d); };
    ProjectDataSet->beforePost = [this](DataSet &d) { ProjectDataSetBeforePost(d); };
    ProjectDataSet->afterPost = [this](DataSet &d) { ProjectDataSetAfterPost(d); };
    // A cancel changes nothing: it sets the line commands only.
    ProjectDataSet->afterCancel = [this](DataSet &d) { lineCommandsState(d); };
    // A deletion runs the same handler as a post, because both change what the lines add up to; a
    // cancel does not.
    ProjectDataSet->afterDelete = [this](DataSet &d) { ProjectDataSetAfterPost(d); };
    ProjectDataSet->onPostError = [this](DataSet &d, const DataError &e, DataSet::PostErrorAction &a) {
        ProjectDataSetPostError(d, e, a);
    };

    connect(BtnBudItem, &QToolButton::clicked, this, [this] { BtnBudItemClick(BtnBudItem); });
    connect(BtnOrigin, &QToolButton::clicked, this, [this] { BtnOriginClick(BtnOrigin); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(PageControl); });
    connectStatusTexts();
    // FormCreate is only stored here and not run by the constructor, so the members it sets still
    // hold their header defaults at this point.
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TMoneyBudget::~TMoneyBudget()
{
    // Has to happen in this body: FormDestroy uses the record lists and hashes, which are
    // destroyed as soon as the body ends, and the grids, which go later still with the base class.
    FormDestroy(this);
}

// The order matters: rights come before the picker whose boxes they tick, and the numbered fields
// before a load can add columns on them.
void TMoneyBudget::FormCreate(QObject *)
{
    ItemColumns.clear();
    OriginColumns.clear();
    AddUserButton(BtnBudItem);
    AddUserButton(BtnOrigin);
    // The current year is a starting value for the picker, until a budget is chosen.
    WorkingYear = QDate::currentDate().year();
    readRightsAndSettings();
    Locked = false;
    Modified = false;
    NewLineProId.clear();
    NewLineItemId.clear();
    AskTotalColumn = nullptr;
    MoneyTotalColumn = nullptr;
    ColumnTitlePrefix.clear();

    OrganisePicker = CreateUserForm<TOrganiseOpen>(this);
    OrganisePicker->setWindowTitle(windowTitle() + QStringLiteral("  -  ") + GetTitleText(0));
    // A box starts ticked when the operator holds the matching right: approved amounts for
    // "Admin", requested amounts for "Edit".
    OrganisePicker->BudgetData->setChecked(!NoAdminRight);
    OrganisePicker->AskData->setChecked(!NoEditRight);
    RefreshColors(OrganisePicker);

    // Covers the fixed columns, the only ones present now. Source columns are added later and pick
    // their own colour from the rights.
    const QColor readOnlyBack = GetUserColor(ucReadonlyBack);
    for (int i = 0; i < ProjectGrid->columnCount(); ++i)
        ProjectGrid->column(i)->setColor(readOnlyBack);
    OrgIdColumn = ProjectGrid->columnByFieldName(QStringLiteral("Org_Id"));
    ProIdColumn = ProjectGrid->columnByFieldName(QStringLiteral("Pro_Id"));
    ItemIdColumn = ProjectGrid->columnByFieldName(QStringLiteral("Item_Id"));

    // Adds 2 x 64 item fields and 32 source fields to BudgetDataSet, 160 in total, and the 32
    // source fields to ProjectDataSet. The highest names are Ask_63, Money_63 and Ori_31.
    for (int n = 0; n < MaxItemColumns; ++n) {
        BudgetDataSet->addFieldDef(QStringLiteral("Ask_%1").arg(n), FieldType::Currency);
        BudgetDataSet->addFieldDef(QStringLiteral("Money_%1").arg(n), FieldType::Currency);
    }
    for (int n = 0; n < MaxOriginColumns; ++n) {
        BudgetDataSet->addFieldDef(QStringLiteral("Ori_%1").arg(n), FieldType::Currency);
        ProjectDataSet->addFieldDef(QStringLiteral("Ori_%1").arg(n), FieldType::Currency);
    }

    const QString inc = QString::number(GetInc());
    // Shares ADOQuery with the statement below. Each runQuery closes the previous result, so rows
    // have to be read out before the next call.
    readDeptCount();

    // Offers only special projects that are not classes, as detail lines belong to those. If the
    // statement fails, the column keeps no pick list and the window still opens.
    if (runQuery({QStringLiteral("SELECT Id, Name FROM CFB_PROJECT"), QStringLiteral("WHERE Inc = ") + inc,
                  QStringLiteral("AND IsSpecial <> 0"), QStringLiteral("AND IsClass = 0"), QStringLiteral("ORDER BY Id")})) {
        QStringList keys, names;
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            keys << ADOQuery->fieldByName(QStringLiteral("Id")).asString();
            names << ADOQuery->fieldByName(QStringLiteral("Name")).asString();
        }
        // The two lists pair up by position: key number i is the code stored for name number i, so
        // both must be filled in the same pass.
        ProIdColumn->setKeyList(keys);
        ProIdColumn->setPickList(names);
    }
    ADOQuery->close();

    ItemSelector = CreateUserForm<TSelectBudgetItem>(this);
    ItemSelector->setWindowTitle(windowTitle() + QStringLiteral(" - 选择科目"));
    OriginSelector = CreateUserForm<TSelectOrigin>(this);
    OriginSelector->setWindowTitle(windowTitle() + QStringLiteral(" - 选择来源"));
    // Needs OrganisePicker and WorkingYear, both set above.
    startPicker();

    SetToolButton(this, tbOpen, true);
}

// Rights are kept negated, so that conditions such as "NoEditRight || Locked" read directly as
// "read-only".
void TMoneyBudget::readRightsAndSettings()
{
    NoEditRight = !CheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑"));
    NoAdminRight = !CheckRight(this, QStringLiteral("Admin"), QStringLiteral("核定"));
    NoOriginRight = !CheckRight(this, QStringLiteral("Origin"), QStringLiteral("资金来源"));
    // A missing or non-numeric setting counts as 0: " 1 " gives 1, while "yes" gives 0. For the
    // two switches below, 0 means off and another number means on.
    const auto number = [this](const char *key) {
        bool ok = false;
        const int value = ReadSetting(QString::fromLatin1(key), true).trimmed().toInt(&ok);
        return ok ? value : 0;
    };
    EditYear = number("Tarnwick.EditYear");
    AskAsBudget = number("Tarnwick.AskAsBudget") != 0;
    DataLessAsk = number("Tarnwick.DataLessAsk") != 0;
}

void TMoneyBudget::readDeptCount()
{
    // Reset first, so a failed statement leaves 0 and not the count of an earlier call.
    DeptCount = 0;
    if (runQuery({QStringLiteral("SELECT COUNT(*) AS rCount FROM CFB_DEPT"), QStringLiteral("WHERE Inc = ") + QString::number(GetInc())})
        && !ADOQuery->eof())
        DeptCount = int(ADOQuery->fieldByName(QStringLiteral("rCount")).asInteger());
    ADOQuery->close();
}

void TMoneyBudget::FormDestroy(QObject *)
{
    // Columns are unfrozen and the datasets closed before the columns go, so the grids are not
    // showing rows while their structure is taken apart.
    BudgetGrid->setFrozenColumns(0);
    BudgetDataSet->close();
    ProjectDataSet->close();
    RemoveOriginColumns();
    RemoveItemColumns();
    // The pickers are deleted explicitly and their pointers cleared, so nothing can reach them
    // afterwards. Deleting a null pointer does nothing, which covers a window whose FormCreate
    // never ran.
    delete OriginSelector;
    OriginSelector = nullptr;
    delete ItemSelector;
    ItemSelector = nullptr;
    delete OrganisePicker;
    OrganisePicker = nullptr;
}

// On success ADOQuery is left open for the caller to read and close; an empty result is still a
// success. On failure it is closed again.
bool TMoneyBudget::runQuery(const QStringList &lines)
{
    ADOQuery->close();
    ADOQuery->setSql(lines);
    if (OpenQuery(ADOQuery) && ADOQuery->isActive())
        return true;
    ADOQuery->close();
    // Only a failure during a load marks the budget as incomplete. The lookups of FormCreate can
    // fail without that effect.
    if (m_loading)
        m_loadFailed = true;
    return false;
}

// ---- columns ----------------------------------------------------------------------------

void TMoneyBudget::AddItemColumns(QString ItemId, QString OrgId, QString Title)
{
    // The list's length before the append becomes the index: the first record gets 0 and works on
    // Ask_0 and Money_0. Callers must stay below MaxItemColumns, since no fields exist beyond
    // index 63.
    auto record = std::make_unique<ItemColumn>();
    record->Index = int(ItemColumns.size());
    record->ItemId = ItemId;
    record->OrgId = OrgId;
    // The plain pointer stays valid after the move: a growing vector relocates the unique_ptrs,
    // not the records they own.
    ItemColumn *r = record.get();
    ItemColumns.push_back(std::move(record));
    // A later record for the same organisation and item never wins: the first one does.
    if (!m_itemColumnByKey.contains(itemKey(OrgId, ItemId)))
        m_itemColumnByKey.insert(itemKey(OrgId, ItemId), r->Index);
    // Remembered answers may be out of date now: a pair stored as "no column" could belong to the
    // new one.
    m_matchedColumns.clear();
    if (!m_itemColumnByItem.contains(ItemId))
        m_itemColumnByItem.insert(ItemId, r->Index);

    const DataGridColumn *reference = BudgetGrid->columnByFieldName(QStringLiteral("LastYear"));
    const auto make = [&](const QString &field, const QString &title, bool readOnly, DataGridColumn *before) {
        // Inserting at the position of the total, or of Explain when there is no total, puts each
        // new column directly left of it. Successive calls therefore run from left to right in the
        // order added.
        const int at = before ? BudgetGrid->indexOf(before) : BudgetGrid->indexOf(BudgetGrid->columnByFieldName(QStringLiteral("Explain")));
        DataGridColumn *column = BudgetGrid->insertColumn(at, field, title, reference->width());
        column->setReadOnly(readOnly);
        column->setColor(GetUserColor(readOnly ? ucReadonlyBack : ucEnableBack));
        column->setFontColor(reference->fontColor());
        if (reference->hasOwnFont())
            column->setFont(reference->font());
        column->onUpdateData = [this](DataGridColumn &c, QString &t, QVariant &v, bool &u, bool &h) {
            BudgetGridColumnsUpdateData(c, t, v, u, h);
        };
        centre(column);
        return column;
    };
    // With both kinds shown, a title "X" becomes "X|申请数" and "X|核定数", two columns under one
    // heading. The requested column is made first, so it stands on the left.
    if (ShowAsk && !SummaryMode)
        r->AskColumn = make(QStringLiteral("Ask_%1").arg(r->Index),
                            ColumnTitlePrefix + Title + (ShowMoney ? QStringLiteral("|申请数") : QString()),
                            NoEditRight || Locked, AskTotalColumn ? AskTotalColumn : MoneyTotalColumn);
    // A summary has this column whatever ShowMoney says, and never a requested one. The record
    // exists even if neither column is made, so lookups by item still find it.
    if (SummaryMode || ShowMoney)
        r->MoneyColumn = make(QStringLiteral("Money_%1").arg(r->Index),
                              ColumnTitlePrefix + Title + (ShowAsk && !SummaryMode ? QStringLiteral("|核定数") : QString()),
                              NoAdminRight || Locked, AskTotalColumn ? AskTotalColumn : MoneyTotalColumn);
}

void TMoneyBudget::AddOriginColumns(QString OriginId, QString Name)
{
    auto record = std::make_unique<OriginColumn>();
    record->Index = int(OriginColumns.size());
    record->OriginId = OriginId;
    OriginColumn *r = record.get();
    OriginColumns.push_back(std::move(record));
    if (!m_originColumnById.contains(OriginId))
        m_originColumnById.insert(OriginId, r->Index);
    const QString field = QStringLiteral("Ori_%1").arg(r->Index);
    // The emptiness test keeps a source with an empty id from passing as the own source when the
    // organisation has none.
    const bool own = !OwnOriginId.isEmpty() && OriginId == OwnOriginId;
    if (own)
        OwnOriginField = field;
    const QString title = QStringLiteral("资金来源|") + Name;
    // Beside requested amounts only, the sources (always approved money) say so.
    const QString budgetTitle = ShowAsk && !ShowMoney && !SummaryMode ? QStringLiteral("资金来源 〖核定数〗|") + Name : title;
    // Serves as the model for font and font colour on both grids, and for the width where no total
    // column exists.
    const DataGridColumn *lastYear = BudgetGrid->columnByFieldName(QStringLiteral("LastYear"));

    // Sources follow the approved total; with requested amounts only they follow that total.
    const DataGridColumn *anchor = BudgetGrid->columnByFieldName(QStringLiteral("MoneyData"));
    if (!anchor)
        anchor = BudgetGrid->columnByFieldName(QStringLiteral("AskMoney"));
    // With the total at position 10, source 0 goes to 11 and source 2 to 13. This relies on the
    // total existing before the first source is added and on the earlier sources standing directly
    // behind it.
    const int budgetAt = anchor ? BudgetGrid->indexOf(anchor) + r->Index + 1
                                : BudgetGrid->indexOf(BudgetGrid->columnByFieldName(QStringLiteral("Explain")));
    DataGridColumn *b = BudgetGrid->insertColumn(budgetAt, field, budgetTitle, anchor ? anchor->width() : lastYear->width());
    b->setColor(GetUserColor(NoEditRight || Locked ? ucReadonlyBack : ucEnableBack));
    b->setFontColor(lastYear->fontColor());
    if (lastYear->hasOwnFont())
        b->setFont(lastYear->font());
    b->onUpdateData = [this](DataGridColumn &c, QString &t, QVariant &v, bool &u, bool &h) {
        BudgetGridColumnsUpdateData(c, t, v, u, h);
    };
    // Starts read-only whatever the rights are, while the colour above already follows them. The
    // column on ProjectGrid below takes its read-only state from the rights instead.
    b->setReadOnly(true);
    centre(b);
    r->BudgetColumn = b;

    // No fallback is needed here: the constructor always creates this grid's MoneyData column.
    const DataGridColumn *money = ProjectGrid->columnByFieldName(QStringLiteral("MoneyData"));
    DataGridColumn *p = ProjectGrid->insertColumn(ProjectGrid->indexOf(money) + r->Index + 1, field, title, money->width());
    p->setColor(GetUserColor(NoAdminRight || Locked ? ucReadonlyBack : ucEnableBack));
    p->setFontColor(lastYear->fontColor());
    if (lastYear->hasOwnFont())
        p->setFont(lastYear->font());
    p->onUpdateData = [this](DataGridColumn &c, QString &t, QVariant &v, bool &u, bool &h) {
        ProjectGridColumnsUpdateData(c, t, v, u, h);
    };
    // Shares of the approved amount are the approver's: a save without "Admin", or from a
    // view of requested amounts, keeps them as stored.
    p->setReadOnly(NoOriginRight || NoAdminRight || !ShowMoney || Locked || own);
    centre(p);
    p->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    r->ProjectColumn = p;
}

void TMoneyBudget::RemoveItemColumns()
{
    // Works from the end, so the indexes of the remaining records stay equal to their positions.
    // Either column may be null, depending on what was shown when the record was added.
    while (!ItemColumns.empty()) {
        ItemColumn *r = ItemColumns.back().get();
        if (r->MoneyColumn)
            BudgetGrid->removeColumn(r->MoneyColumn);
        if (r->AskColumn)
            BudgetGrid->removeColumn(r->AskColumn);
        ItemColumns.pop_back();
    }
    // The hashes store positions in the list just emptied. A leftover entry would send a lookup
    // past its end or, after the next load, to an unrelated column.
    m_itemColumnByKey.clear();
    m_matchedColumns.clear();
    m_itemColumnByItem.clear();
    if (MoneyTotalColumn)
        BudgetGrid->removeColumn(MoneyTotalColumn);
    if (AskTotalColumn)
        BudgetGrid->removeColumn(AskTotalColumn);
    // Cleared because AddItemColumns tests these pointers to choose its insert position; with both
    // null it falls back to Explain.
    MoneyTotalColumn = nullptr;
    AskTotalColumn = nullptr;
}

void TMoneyBudget::RemoveOriginColumns()
{
    while (!OriginColumns.empty()) {
        OriginColumn *r = OriginColumns.back().get();
        // No null test as with the item columns, since AddOriginColumns makes a column on both
        // grids for each record.
        BudgetGrid->removeColumn(r->BudgetColumn);
        ProjectGrid->removeColumn(r->ProjectColumn);
        OriginColumns.pop_back();
    }
    m_originColumnById.clear();
}

// ---- lookups ----------------------------------------------------------------------------

int TMoneyBudget::budgetRecNo(const QString &id) const
{
    // Record numbers count from 1, which leaves 0 free to mean "not found".
    return m_rowById.value(id, 0);
}

TMoneyBudget::ItemColumn *TMoneyBudget::itemColumnOf(const QString &itemId) const
{
    // The miss is tested through the iterator, because a default of 0 would be a valid index and
    // name the first column.
    const auto it = m_itemColumnByItem.constFind(itemId);
    return it == m_itemColumnByItem.cend() ? nullptr : ItemColumns.at(*it).get();
}

TMoneyBudget::OriginColumn *TMoneyBudget::originColumnOf(const QString &originId) const
{
    const auto it = m_originColumnById.constFind(originId);
    return it == m_originColumnById.cend() ? nullptr : OriginColumns.at(*it).get();
}

// The earliest column in the list wins, not the longest prefix. For the code "01.02.03." the
// prefixes "01.", "01.02." and "01.02.03." are tried; if "01.02." is column 3 and "01." is column
// 5, the answer is column 3. When amounts are not matched by item, the item part of the key is
// blank.
TMoneyBudget::ItemColumn *TMoneyBudget::matchItemColumn(const QString &orgId, const QString &itemId) const
{
    // Column organisations are codes ending in "."; try each such prefix of the row's code
    // and keep the first record in list order.
    const QString item = ItemsLevel ? itemId : QString();
    // Thousands of amount rows meet the same few pairs: each is worked out once.
    QHash<QString, int> &matched = m_matchedColumns[orgId];
    // A stored -1 means the pair was searched before and has no column, so misses are not searched
    // again either.
    if (const auto known = matched.constFind(item); known != matched.cend())
        return *known < 0 ? nullptr : ItemColumns.at(*known).get();
    int best = -1;
    for (int end = orgId.indexOf(QLatin1Char('.')); end >= 0; end = orgId.indexOf(QLatin1Char('.'), end + 1)) {
        const auto it = m_itemColumnByKey.constFind(itemKey(orgId.left(end + 1), item));
        if (it != m_itemColumnByKey.cend() && (best < 0 || *it < best))
            best = *it;
    }
    // A code ending in "." was already tried whole as the loop's last prefix. One such as "01.02"
    // was tried only as "01.", so the full code is still to be looked up.
    if (!orgId.endsWith(QLatin1Char('.'))) {
        const auto it = m_itemColumnByKey.constFind(itemKey(orgId, item));
        if (it != m_itemColumnByKey.cend() && (best < 0 || *it < best))
            best = *it;
    }
    // The whole unit's column (an empty organisation) takes every organisation.
    const auto all = m_itemColumnByKey.constFind(itemKey(QString(), item));
    // Competes by list position like the others: it takes the row only if it stands before the
    // best match so far.
    if (all != m_itemColumnByKey.cend() && (best < 0 || *all < best))
        best = *all;
    // The reference into the outer hash is still valid, as nothing was inserted there since it was
    // taken.
    matched.insert(item, best);
    return best < 0 ? nullptr : ItemColumns.at(best).get();
}

// Returns the list kept by the load instead of reading BudgetDataSet, so the answer does not
// depend on the rows or cursor of the moment.
QStringList TMoneyBudget::loadedProjectIds() const
{
    return m_loadedProjectIds;
}

TARNWICK_EXPORT QWidget *MoneyBudgetForm(QWidget *owner)
{
    auto *form = CreateUserForm<TMoneyBudget>(owner);
    // The window is shown before the pointer is handed back, so the caller need not show it.
    form->show();
    return form;
}
