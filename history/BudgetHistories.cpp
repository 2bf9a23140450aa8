/*
 * Shows the saved versions of one unit's yearly budget, compares two chosen states, and passes a
 * chosen state to the entry form to be restored. showBudget reads the version list, then fills the
 * version grid and the two choice boxes, which ends in a first comparison. Moving in the version
 * grid or changing a box leads to compare, which loads both states, rebuilds the difference rows
 * and switches the restore button. m_versions has the same order as the version rows, newest
 * first, so a row number indexes it directly. m_filling silences the boxes while code changes
 * them.
 */
#include "BudgetHistories.h"

#include "ui_BudgetHistories.h"

#include "codes/OrganiseOpens.h"
#include "platform/data/SqlText.h"
#include "entry/MoneyBudgets.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <span>

namespace {

// The pointers refer to string literals, so the tables can be constant and need no cleanup. Field
// names are read as Latin-1 and titles as UTF-8.
struct Column
{
    const char *field;
    const char *title;
    int width;
};

// Each field name here must match a definition made on VersionDataSet in the constructor.
const Column versionColumns[] = {
    {"Version", "版本", 44},          {"SavedAt", "保存时间", 140},    {"Operator", "操作员", 64},
    {"Kind", "方式", 44},             {"AskBefore", "保存前|申请数", 96}, {"MoneyBefore", "保存前|核定数", 96},
    {"AskAfter", "保存后|申请数", 96}, {"MoneyAfter", "保存后|核定数", 96}, {"Note", "说明", 220},
};

// OldValue and NewValue are text fields, since a difference may concern an amount or a remark.
// Only Change is a Currency.
const Column differenceColumns[] = {
    {"Place", "位置", 96},  {"Project", "项目", 150},  {"Item", "科目", 130}, {"Origin", "资金来源", 110},
    {"What", "内容", 60},   {"OldValue", "原值", 110}, {"NewValue", "新值", 110}, {"Change", "差额", 96},
};

// The table's order becomes the order of the columns. The span accepts both tables although their
// lengths differ.
void setUp(DataGrid *grid, MemDataSet *dataSet, std::span<const Column> columns)
{
    grid->setReadOnly(true);
    grid->setDataSet(dataSet);
    for (const Column &c : columns) {
        DataGridColumn *column = grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->setReadOnly(true);
    }
}

// A column without a caption is shown under its own name, so a new one still appears in the list.
QString columnCaption(const BudgetDifference &d)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("AskMoney"), QStringLiteral("申请数")},     {QStringLiteral("MoneyData"), QStringLiteral("核定数")},
        {QStringLiteral("OtherBudget"), QStringLiteral("其他预算")}, {QStringLiteral("OutMoney"), QStringLiteral("支出数")},
        {QStringLiteral("Explain"), QStringLiteral("说明")},        {QStringLiteral("Notes"), QStringLiteral("备注")},
        {QStringLiteral("RowIdent"), QStringLiteral("行标识")},
    };
    // MoneyData means a source's share in the Ori table, so this test must come before the general
    // lookup, which would call it 核定数.
    if (d.key.table == BudgetContent::Ori && d.column == u"MoneyData")
        return QStringLiteral("来源金额");
    return captions.value(d.column, d.column);
}

// Builds the text from table, line number and month. An Ori key with num 3 and isMonth 5 gives
// "明细第 3 行·来源（5 月）"; an Ext key with both at 0 gives "预算表".
QString place(const BudgetContent::Key &key)
{
    QString text;
    // Main is tested first, so its line number plays no part in the text.
    if (key.table == BudgetContent::Main)
        text = QStringLiteral("项目说明");
    else if (key.num == 0)
        text = key.table == BudgetContent::Ext ? QStringLiteral("预算表") : QStringLiteral("预算表·来源");
    else
        text = QStringLiteral("明细第 %1 行").arg(key.num) + (key.table == BudgetContent::Ori ? QStringLiteral("·来源") : QString());
    if (key.isMonth != 0)
        text += QStringLiteral("（%1 月）").arg(key.isMonth);
    return text;
}

// An amount goes through Currency even when the variant is null, so a missing amount shows as a
// default Currency. Other missing values show as blank.
QString valueText(const QVariant &value, bool amount)
{
    if (amount)
        return value.value<Currency>().toString();
    return value.isNull() ? QString() : value.toString();
}

// Asks how many years of history to keep; 0 when the operator cancels.
int askYearsToKeep(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RemoveDialog"));
    dialog.setWindowTitle(QStringLiteral("清理旧的修改记录"));
    auto *layout = new QFormLayout(&dialog);
    auto *years = new QSpinBox(&dialog);
    years->setObjectName(QStringLiteral("KeepYears"));
    // The range starts at 1, which keeps 0 free to mean that the dialog was cancelled.
    years->setRange(1, 100);
    years->setValue(3);
    years->setSuffix(QStringLiteral(" 年"));
    layout->addRow(QStringLiteral("保留最近(&K)"), years);
    layout->addRow(new QLabel(QStringLiteral("更早保存的版本将从本单位所有预算的修改记录中删除。"), &dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    return RunModal(&dialog) == QDialog::Accepted ? years->value() : 0;
}

const QString SystemAdminRight = QStringLiteral("SystemAdmin");

} // namespace

// The order matters: setupUi must run before the widget pointers are copied, and the fields must
// be defined before createDataSet. The signals are connected last, so building the form starts no
// comparison.
TBudgetHistory::TBudgetHistory(QWidget *owner) : TUserForm(owner), ui(std::make_unique<Ui::TBudgetHistory>())
{
    ui->setupUi(this);
    PanelTitle = ui->PanelTitle;
    VersionGrid = ui->VersionGrid;
    DiffGrid = ui->DiffGrid;
    OldVersion = ui->OldVersion;
    NewVersion = ui->NewVersion;
    BtnRestore = ui->BtnRestore;
    BtnRemove = ui->BtnRemove;
    setHelpKeyword(QStringLiteral("BudgetHistory.htm"));

    VersionDataSet = new MemDataSet(this);
    VersionDataSet->setObjectName(QStringLiteral("VersionDataSet"));
    VersionDataSet->addFieldDef(QStringLiteral("Version"), FieldType::Integer);
    for (const char *name : {"SavedAt", "Operator", "Kind"})
        VersionDataSet->addFieldDef(QString::fromLatin1(name), FieldType::String, 32);
    for (const char *name : {"AskBefore", "MoneyBefore", "AskAfter", "MoneyAfter"})
        VersionDataSet->addFieldDef(QString::fromLatin1(name), FieldType::Currency);
    VersionDataSet->addFieldDef(QStringLiteral("Note"), FieldType::String, 250);
    DiffDataSet = new MemDataSet(this);
    DiffDataSet->setObjectName(QStringLiteral("DiffDataSet"));
    for (const char *name : {"Place", "Project", "Item", "Origin", "What"})
        DiffDataSet->addFieldDef(QString::fromLatin1(name), FieldType::String, 100);
    DiffDataSet->addFieldDef(QStringLiteral("OldValue"), FieldType::String, 250);
    DiffDataSet->addFieldDef(QStringLiteral("NewValue"), FieldType::String, 250);
    DiffDataSet->addFieldDef(QStringLiteral("Change"), FieldType::Currency);
    ADOQuery = new Query(this);
    ADOQuery->setObjectName(QStringLiteral("ADOQuery"));

    setUp(VersionGrid, VersionDataSet, versionColumns);
    setUp(DiffGrid, DiffDataSet, differenceColumns);
    // Old and new values are mostly amounts: they read best aligned as amounts are.
    for (const char *field : {"OldValue", "NewValue"})
        DiffGrid->columnByFieldName(QString::fromLatin1(field))->setHorizontalAlignment(Qt::AlignRight);
    ui->Splitter->setSizes({200, 320});
    VersionDataSet->createDataSet();
    DiffDataSet->createDataSet();

    // The boxes emit this signal for changes made by code too, which is why the fill methods raise
    // m_filling.
    connect(OldVersion, &QComboBox::currentIndexChanged, this, [this] { choicesChanged(); });
    connect(NewVersion, &QComboBox::currentIndexChanged, this, [this] { choicesChanged(); });
    connect(BtnRestore, &QPushButton::clicked, this, [this] { RestoreClick(); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    // Only hooked up here. OrganisePicker stays null until FormCreate has run, and OpenClick
    // allows for that.
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TBudgetHistory::~TBudgetHistory()
{
    // The handler captures this form, and the data set is a child that Qt deletes after the form's
    // own members are gone. Clearing it keeps a late scroll from calling into a half-destroyed
    // form.
    VersionDataSet->afterScroll = {};
}

void TBudgetHistory::FormCreate(QObject *)
{
    OrganisePicker = CreateUserForm<TOrganiseOpen>(this);
    OrganisePicker->setWindowTitle(windowTitle() + QStringLiteral("  -  ") + GetTitleText(0));
    RefreshColors(OrganisePicker);
    RefreshColors(VersionGrid);
    RefreshColors(DiffGrid);
    // This sets the button once, from the right held at opening; RemoveClick asks again before it
    // acts.
    BtnRemove->setEnabled(CheckRight(this, SystemAdminRight, QStringLiteral("系统管理员")));
    SetToolButton(this, tbOpen, true);
}

// The loop stops at the first right held, so an operator with only "Origin" passes at the fourth
// check. The message appears only when all four fail.
bool TBudgetHistory::mayRead()
{
    // Whoever may read the unit's budgets (any right in it) may read their history.
    for (const char *key : {"Edit", "Admin", "Delete", "Origin"})
        if (CheckRight(this, QString::fromLatin1(key), QString()))
            return true;
    MessageBox(this, QStringLiteral("操作员“%1”在本单位没有任何权限，不能查看预算的修改记录。").arg(GetOperator()), windowTitle(),
               QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

// Cancelling, or choosing anything but a single organisation, leaves the budget on view as it was.
void TBudgetHistory::OpenClick()
{
    if (!OrganisePicker || RunModal(OrganisePicker) != QDialog::Accepted)
        return;
    if (OrganisePicker->choice() != TOrganiseOpen::Choice::Organisation) {
        MessageBox(this, QStringLiteral("修改记录按单个预算单位保存，请选择一个预算单位（不是汇总单位）。"), windowTitle(),
                   QMessageBox::Ok, QMessageBox::Information);
        return;
    }
    showBudget(OrganisePicker->organiseId(), OrganisePicker->year());
}

void TBudgetHistory::RefreshClick()
{
    // Before a budget has been shown there is nothing to read again. The member is passed by
    // reference and then assigned to itself in showBudget, which QString permits.
    if (!m_organiseId.isEmpty())
        showBudget(m_organiseId, m_year);
}

// Everything that can fail is read into local variables first. The members change only after that,
// so a failed read leaves the previous budget, title and versions in place.
bool TBudgetHistory::showBudget(const QString &organiseId, int year)
{
    if (!mayRead())
        return false;
    Connection *connection = ADOQuery->connection();
    QList<BudgetVersion> versions;
    QString name;
    try {
        // Thrown as a DataError so that a missing connection takes the same path to the operator
        // as a failed query.
        if (!connection)
            throw DataError(QStringLiteral("没有数据库连接"));
        versions = budgetVersions(*connection, GetInc(), year, organiseId);
        ADOQuery->setSql({QStringLiteral("SELECT Name FROM CFB_ORGANISE WHERE Inc = %1 AND Id = %2").arg(GetInc()).arg(sqlQuoted(organiseId))});
        ADOQuery->open();
        // A unit not found in the table gives an empty name and the history is still shown.
        name = ADOQuery->eof() ? QString() : ADOQuery->field(0).asString();
        ADOQuery->close();
    } catch (const DataError &error) {
        MessageBox(this, QStringLiteral("无法读取修改记录。\n\n") + refusalText(error), windowTitle(), QMessageBox::Ok,
                   QMessageBox::Warning);
        return false;
    }
    m_organiseId = organiseId;
    m_organiseName = name;
    m_year = year;
    m_versions = versions;
    // Must come before fillChoices, whose closing comparison already labels projects, items and
    // sources.
    readNames();
    const QString budget = QStringLiteral("[%1] %2  %3 年度").arg(organiseId, name).arg(year);
    setWindowTitle(QStringLiteral("修改记录  -  ") + budget);
    PanelTitle->setText(m_versions.isEmpty() ? budget + QStringLiteral("：还没有保存过的版本")
                                             : budget + QStringLiteral("：%1 个版本").arg(m_versions.size()));
    // The rows must exist before fillChoices, because that ends by reading the current row of
    // VersionDataSet.
    fillVersions();
    fillChoices();
    SetToolButton(this, tbRefresh, true);
    SetToolButton(this, tbPrinter, true);
    SetToolButton(this, tbPreview, true);
    return true;
}

void TBudgetHistory::readNames()
{
    // Cleared before the queries, so a failed one leaves bare codes and not the names of an
    // earlier read.
    m_projects.clear();
    m_items.clear();
    m_origins.clear();
    for (auto [table, names] : {std::pair{"CFB_PROJECT", &m_projects}, {"CFB_BUDITEM", &m_items}, {"CFB_ORIGIN", &m_origins}}) {
        ADOQuery->setSql({QStringLiteral("SELECT Id, Name FROM %1 WHERE Inc = %2").arg(QLatin1String(table)).arg(GetInc())});
        if (!OpenQuery(ADOQuery))
            continue; // the codes then show without names
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            names->insert(ADOQuery->field(0).asString(), ADOQuery->field(1).asString());
        ADOQuery->close();
    }
}

// A known code is followed by its name, as in "0101 办公费"; an unknown one stands alone, and an
// empty one gives an empty cell.
QString TBudgetHistory::label(const QHash<QString, QString> &names, const QString &id) const
{
    if (id.isEmpty())
        return QString();
    const auto it = names.constFind(id);
    return it == names.constEnd() ? id : id + QLatin1Char(' ') + *it;
}

void TBudgetHistory::fillVersions()
{
    // Taken off while the rows are rebuilt. Otherwise appending and moving could start a
    // comparison for row after row, with the choice boxes still holding the old versions.
    VersionDataSet->afterScroll = {};
    VersionDataSet->disableControls();
    VersionDataSet->emptyDataSet();
    for (const BudgetVersion &v : m_versions) {
        VersionDataSet->append();
        VersionDataSet->fieldByName(QStringLiteral("Version")).setInteger(v.version);
        VersionDataSet->fieldByName(QStringLiteral("SavedAt"))
            .setString(v.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        VersionDataSet->fieldByName(QStringLiteral("Operator")).setString(v.operatorCode);
        VersionDataSet->fieldByName(QStringLiteral("Kind")).setString(budgetHistoryKindName(v.kind));
        VersionDataSet->fieldByName(QStringLiteral("AskBefore")).setCurrency(v.askBefore);
        VersionDataSet->fieldByName(QStringLiteral("MoneyBefore")).setCurrency(v.moneyBefore);
        VersionDataSet->fieldByName(QStringLiteral("AskAfter")).setCurrency(v.askAfter);
        VersionDataSet->fieldByName(QStringLiteral("MoneyAfter")).setCurrency(v.moneyAfter);
        QString note = v.note;
        // A restore names its source ahead of any note: fromVersion 3 with the note "A" gives
        // "恢复了第 3 版；A". Without a positive fromVersion the note stays as it is.
        if (v.kind == BudgetHistoryKind::Restore && v.fromVersion > 0)
            note = QStringLiteral("恢复了第 %1 版").arg(v.fromVersion) + (note.isEmpty() ? QString() : QStringLiteral("；") + note);
        if (!note.isEmpty())
            VersionDataSet->fieldByName(QStringLiteral("Note")).setString(note);
        VersionDataSet->post();
    }
    VersionDataSet->first();
    VersionDataSet->enableControls();
    // Set again only after first(), so going to the top row triggers nothing; fillChoices starts
    // the comparison itself.
    VersionDataSet->afterScroll = [this](DataSet &) { VersionDataSetAfterScroll(); };
}

void TBudgetHistory::fillChoices()
{
    // Clearing and adding items changes the current index, and without this flag half-filled boxes
    // would be compared.
    m_filling = true;
    OldVersion->clear();
    NewVersion->clear();
    // Only the newer side offers what is stored now. CurrentBudget is the item's data, in the
    // place where other items carry a version number.
    NewVersion->addItem(QStringLiteral("现在保存的数据"), CurrentBudget);
    for (const BudgetVersion &v : m_versions) {
        const QString text = QStringLiteral("第 %1 版（%2 %3）")
                                 .arg(v.version)
                                 .arg(v.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), v.operatorCode);
        // The number goes in as item data, which findData and choicesChanged use; the text is for
        // display only.
        OldVersion->addItem(text, v.version);
        NewVersion->addItem(text, v.version);
    }
    if (!m_versions.isEmpty()) {
        // What the oldest kept version replaced.
        const int oldest = m_versions.last().version;
        // The state before the oldest version is addressed as the one after its predecessor. If 5
        // is the oldest kept, this item carries 4.
        OldVersion->addItem(QStringLiteral("第 %1 版之前").arg(oldest), oldest - 1);
        NewVersion->addItem(QStringLiteral("第 %1 版之前").arg(oldest), oldest - 1);
    }
    m_filling = false;
    // Called directly, because filling the boxes does not scroll the version grid.
    VersionDataSetAfterScroll();
}

void TBudgetHistory::VersionDataSetAfterScroll()
{
    // A version on its own: what it changed.
    if (m_versions.isEmpty()) {
        // With no versions, both sides are what is stored now, so the totals still show.
        compare(CurrentBudget, CurrentBudget);
        return;
    }
    // A negative current row is taken as the first row.
    const int row = std::max(0, VersionDataSet->currentRow());
    const int version = m_versions.value(row).version;
    m_filling = true;
    NewVersion->setCurrentIndex(NewVersion->findData(version));
    // The older side is the next row's version, or the number before it on the last row. With
    // versions 9, 7 and 5, row 0 compares 7 with 9 and row 2 compares 4 with 5.
    OldVersion->setCurrentIndex(OldVersion->findData(row + 1 < m_versions.size() ? m_versions[row + 1].version : version - 1));
    // Must be lowered before the call below, which would otherwise return at once. Both boxes have
    // changed by then, so one comparison runs and not two.
    m_filling = false;
    choicesChanged();
}

void TBudgetHistory::choicesChanged()
{
    // An empty box has index -1 and no data, which toInt would turn into version 0.
    if (m_filling || OldVersion->currentIndex() < 0 || NewVersion->currentIndex() < 0)
        return;
    compare(OldVersion->currentData().toInt(), NewVersion->currentData().toInt());
}

void TBudgetHistory::compare(int older, int newer)
{
    // Without a chosen budget both contents stay empty, and the grid shows only their totals.
    BudgetContent a, b;
    if (!m_organiseId.isEmpty()) {
        try {
            Connection *connection = ADOQuery->connection();
            if (!connection)
                throw DataError(QStringLiteral("没有数据库连接"));
            a = budgetContentAfter(*connection, GetInc(), m_year, m_organiseId, older);
            b = budgetContentAfter(*connection, GetInc(), m_year, m_organiseId, newer);
        } catch (const DataError &error) {
            MessageBox(this, QStringLiteral("无法读取修改记录。\n\n") + refusalText(error), windowTitle(), QMessageBox::Ok,
                       QMessageBox::Warning);
            // Leaves before m_differences and the grid are touched, so the last successful
            // comparison stays visible.
            return;
        }
    }
    m_differences = budgetDifferences(a, b);

    DiffDataSet->disableControls();
    DiffDataSet->emptyDataSet();
    // The change is the newer total less the older one: from 100 to 150 shows 50, and from 150 to
    // 100 shows -50.
    const auto total = [&](const QString &what, Currency from, Currency to) {
        DiffDataSet->append();
        DiffDataSet->fieldByName(QStringLiteral("Place")).setString(QStringLiteral("合计"));
        DiffDataSet->fieldByName(QStringLiteral("What")).setString(what);
        DiffDataSet->fieldByName(QStringLiteral("OldValue")).setString(from.toString());
        DiffDataSet->fieldByName(QStringLiteral("NewValue")).setString(to.toString());
        DiffDataSet->fieldByName(QStringLiteral("Change")).setCurrency(to - from);
        DiffDataSet->post();
    };
    total(QStringLiteral("申请数"), a.askTotal(), b.askTotal());
    total(QStringLiteral("核定数"), a.moneyTotal(), b.moneyTotal());
    for (const BudgetDifference &d : m_differences) {
        DiffDataSet->append();
        DiffDataSet->fieldByName(QStringLiteral("Place")).setString(place(d.key));
        DiffDataSet->fieldByName(QStringLiteral("Project")).setString(label(m_projects, d.key.projectId));
        DiffDataSet->fieldByName(QStringLiteral("Item")).setString(label(m_items, d.key.itemId));
        DiffDataSet->fieldByName(QStringLiteral("Origin")).setString(label(m_origins, d.key.originId));
        DiffDataSet->fieldByName(QStringLiteral("What")).setString(columnCaption(d));
        DiffDataSet->fieldByName(QStringLiteral("OldValue")).setString(valueText(d.oldValue, d.amount));
        DiffDataSet->fieldByName(QStringLiteral("NewValue")).setString(valueText(d.newValue, d.amount));
        // Change stays unset for texts, so a changed remark does not look like an amount with no
        // difference.
        if (d.amount)
            DiffDataSet->fieldByName(QStringLiteral("Change")).setCurrency(d.newValue.value<Currency>() - d.oldValue.value<Currency>());
        DiffDataSet->post();
    }
    DiffDataSet->first();
    DiffDataSet->enableControls();
    // The newest version counts as what is stored now, so it needs no restoring. With versions 9,
    // 7 and 5, the button is on for 7, 5 and the state before 5.
    const bool restorable = newer != CurrentBudget && !m_versions.isEmpty() && newer != m_versions.first().version;
    BtnRestore->setEnabled(restorable);
}

bool TBudgetHistory::RestoreClick()
{
    if (m_organiseId.isEmpty() || NewVersion->currentIndex() < 0)
        return false;
    const int version = NewVersion->currentData().toInt();
    // Repeats the button's rule, because this method is public and can be called without the
    // button.
    if (version == CurrentBudget || (!m_versions.isEmpty() && version == m_versions.first().version)) {
        MessageBox(this, QStringLiteral("所选的就是现在保存的预算，不需要恢复。"), windowTitle());
        return false;
    }
    if (!mayRead())
        return false;
    // m_entryForm is a QPointer, so it reads as null once that window has been destroyed and a new
    // one is then made.
    TMoneyBudget *form = m_entryForm;
    const bool created = !form;
    if (created) {
        form = CreateUserForm<TMoneyBudget>(parentWidget());
        form->show();
    }
    const bool restored = form->restoreVersion(m_organiseId, m_year, version);
    if (restored) {
        // Remembered so that the next restore goes to the same window.
        m_entryForm = form;
        form->activateWindow();
    } else if (created) {
        // Only a window made for this attempt is closed; an entry form that was already open
        // stays.
        form->close();
    }
    return restored;
}

void TBudgetHistory::RemoveClick()
{
    // Asked of the database now: an administrator demoted meanwhile is refused.
    if (!CheckRight(this, SystemAdminRight, QStringLiteral("系统管理员"))) {
        BtnRemove->setEnabled(false);
        MessageBox(this, QStringLiteral("只有系统管理员才能清理修改记录。"), windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    const int years = askYearsToKeep(this);
    if (years <= 0)
        return;
    // Computed once in UTC, before the question, so the moment the operator confirms is the one
    // used for the removal. addYears settles on a valid day: one year back from 29 February gives
    // 28 February.
    const QDateTime before = QDateTime::currentDateTimeUtc().addYears(-years);
    if (MessageBox(this,
                   QStringLiteral("本单位所有预算在 %1 以前保存的版本都将删除，不能恢复。\n清理本身会记入各预算的修改记录。继续吗?")
                       .arg(before.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                   windowTitle(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
        != QMessageBox::Yes)
        return;
    try {
        // A connection of its own, so the removal is one transaction under the budgets' locks.
        auto connection = Connection::open(GetConnectionString());
        const int removed = removeBudgetHistory(*connection, GetInc(), before, GetOperator());
        // Zero removed versions is an ordinary result and gets its own message.
        ShowStatus(this, removed ? QStringLiteral("已删除 %1 个旧版本。").arg(removed) : QStringLiteral("没有那么早的版本。"));
    } catch (const DataError &error) {
        MessageBox(this, QStringLiteral("修改记录没有清理。\n\n") + refusalText(error), windowTitle(), QMessageBox::Ok,
                   QMessageBox::Warning);
        return;
    }
    // The removal covers the whole unit, so the budget on view may have lost versions. Without one
    // on view this does nothing.
    RefreshClick();
}

void TBudgetHistory::PrinterClick()
{
    print(false);
}

void TBudgetHistory::PreviewClick()
{
    print(true);
}

void TBudgetHistory::print(bool preview)
{
    if (m_organiseId.isEmpty())
        return;
    const QString title = QStringLiteral("修改记录  [%1] %2  %3 年度").arg(m_organiseId, m_organiseName).arg(m_year);
    // Detached while printing, so that a row change in the version grid cannot rebuild the
    // differences being printed. A moved-from std::function has an unspecified state, hence the
    // explicit clearing on the next line.
    const auto handler = std::move(VersionDataSet->afterScroll);
    VersionDataSet->afterScroll = {};
    // The keyboard focus picks the grid: the versions if it lies within VersionGrid, otherwise the
    // differences, headed by the two states compared.
    if (VersionGrid->isAncestorOf(focusWidget()))
        PrintGrid(VersionGrid, title, QStringLiteral("版本一览"), preview);
    else
        PrintGrid(DiffGrid, title, OldVersion->currentText() + QStringLiteral("  →  ") + NewVersion->currentText(), preview);
    VersionDataSet->afterScroll = handler;
}

// Returns the form already visible but with no budget loaded; OpenClick or showBudget fills it.
TARNWICK_EXPORT QWidget *BudgetHistoryForm(QWidget *owner)
{
    auto *form = CreateUserForm<TBudgetHistory>(owner);
    form->show();
    return form;
}
