/*
 * Runs the roll-over from a modal dialog: the tree gives the scope, the panel the years,
 * percentages and switches, and request() turns them into the RollOverRequest that BudgetRollOver
 * works on. A click on Run checks the request, lists the organisations found, asks before
 * replacing budgets, and then copies in the same thread. Meanwhile the stop callback pumps events,
 * so m_running guards against re-entry and m_stop carries the user's wish to stop. The scope and
 * year of a successful run are kept for the caller to read after the dialog closes.
 */
#include "RollOvers.h"
#include "ui_RollOvers.h"

#include "RollOverMath.h"


#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QLayout>
#include <QTableWidget>

namespace {

// Holds the class Id on the name cell, whose visible text is Id and name together.
constexpr int ClassIdRole = Qt::UserRole + 1;

} // namespace

// Builds the option panel inside the inherited tree form and points the form's own members at the
// generated widgets, so the rest of the class does not go through ui.
TRollOver::TRollOver(QWidget *owner) : TTreeItemForm(owner), ui(std::make_unique<Ui::TRollOver>())
{
    setFormStyle(FormStyle::Dialog);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("从上年结转"));
    setHelpKeyword(QStringLiteral("RollOver.htm"));
    PanelOptions = new QFrame(this);
    ui->setupUi(PanelOptions);
    layout()->addWidget(PanelOptions);
    layout()->setContentsMargins(10, 10, 10, 10);
    PanelOptions->setMinimumWidth(420);
    ItemTree->setMinimumWidth(240);
    resize(720, 600);

    FromYear = ui->FromYear;
    ToYear = ui->ToYear;
    AskFromMoney = ui->AskFromMoney;
    AskFromAsk = ui->AskFromAsk;
    ApprovedToo = ui->ApprovedToo;
    Uplift = ui->Uplift;
    ClassUplift = ui->ClassUplift;
    Replace = ui->Replace;
    Progress = ui->Progress;
    Summary = ui->Summary;
    BtnRun = ui->BtnRun;
    BtnStop = ui->BtnStop;
    BtnClose = ui->BtnClose;

    // The target follows the source: next year's budget from this year's.
    connect(FromYear, &QSpinBox::valueChanged, this, [this](int year) { ToYear->setValue(std::min(year + 1, 9999)); });
    connect(BtnRun, &QPushButton::clicked, this, [this] { BtnRunClick(); });
    connect(BtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(ItemTree, FromYear);
}

TRollOver::~TRollOver() = default;

void TRollOver::FormCreate(QObject *sender)
{
    // Set before the inherited FormCreate runs, so that it already finds the table name.
    CodeTable = QStringLiteral("CFB_ORGANISE");
    TTreeItemForm::FormCreate(sender);

    bool ok = false;
    const int editYear = ReadSetting(QStringLiteral("Tarnwick.EditYear"), true).trimmed().toInt(&ok);
    // The lower bound is 1001 because the source year is one less and must still have four digits.
    // A setting of 2026 gives 2025 to 2026; an unusable one falls back to next year as target.
    const int target = ok && editYear >= 1001 && editYear <= 9999 ? editYear : QDate::currentDate().year() + 1;
    FromYear->setValue(target - 1);
    // Set explicitly, because valueChanged does not fire when FromYear already holds the value.
    ToYear->setValue(target);

    AddUnitRoot();

    ADOQuery->close();
    ADOQuery->setSql({QStringLiteral("SELECT Id, Name FROM CFB_BUDITEM"),
                      QStringLiteral("WHERE Inc = %1 AND Parent = '.'").arg(GetInc()), QStringLiteral("ORDER BY Id")});
    // If the query cannot be opened, the class table stays empty and only the general percentage
    // applies.
    if (OpenQuery(ADOQuery)) {
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            const int row = ClassUplift->rowCount();
            ClassUplift->insertRow(row);
            const QString id = ADOQuery->fieldByName(QStringLiteral("Id")).asString();
            auto *name = new QTableWidgetItem(id + QLatin1Char(' ') + ADOQuery->fieldByName(QStringLiteral("Name")).asString());
            name->setData(ClassIdRole, id);
            // Without the editable flag the name is fixed; the percentage cell beside it keeps the
            // default flags and can be typed in.
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            ClassUplift->setItem(row, 0, name);
            ClassUplift->setItem(row, 1, new QTableWidgetItem());
        }
    }
    ADOQuery->close();
    ClassUplift->resizeColumnToContents(0);
    ItemTree->setFocus();
}

// Returns false and leaves the selection alone when the tree has no node for the Id.
bool TRollOver::selectScope(const QString &id)
{
    TreeNode *node = ScopeNode(id);
    if (node)
        ItemTree->setSelected(node);
    return node != nullptr;
}

// Gives nullopt after telling the user which percentage is wrong and moving the focus there;
// callers only have to return.
std::optional<RollOverRequest> TRollOver::request()
{
    RollOverRequest r;
    r.inc = GetInc();
    r.fromYear = FromYear->value();
    r.toYear = ToYear->value();
    const TreeNode *node = ItemTree->selected();
    // No selection counts as the root, which means the whole unit.
    r.scope = !node || node->level() == 0 ? QStringLiteral(".") : NodeCode(node);
    r.fromRequested = AskFromAsk->isChecked();
    r.approvedToo = ApprovedToo->isChecked();
    r.replace = Replace->isChecked();
    QString error;
    const std::optional<Currency> uplift = rollover::parsePercent(Uplift->text(), &error);
    if (!uplift) {
        ShowMessage(QStringLiteral("增减比例：") + error);
        Uplift->setFocus();
        return std::nullopt;
    }
    r.uplift = *uplift;
    for (int row = 0; row < ClassUplift->rowCount(); ++row) {
        const QString text = ClassUplift->item(row, 1) ? ClassUplift->item(row, 1)->text().trimmed() : QString();
        // A blank cell adds no entry, so the class follows the general percentage. A typed 0 does
        // add one and keeps that class's amounts unchanged.
        if (text.isEmpty())
            continue;
        const std::optional<Currency> percent = rollover::parsePercent(text, &error);
        if (!percent) {
            ShowMessage(ClassUplift->item(row, 0)->text() + QStringLiteral("：") + error);
            ClassUplift->setCurrentCell(row, 1);
            ClassUplift->setFocus();
            return std::nullopt;
        }
        r.classUplift.insert(ClassUplift->item(row, 0)->data(ClassIdRole).toString(), *percent);
    }
    return r;
}

// Stop is enabled exactly while the other controls are disabled. This matters because events are
// handled during the run, and an edit or a second start would otherwise get through.
void TRollOver::setRunning(bool running)
{
    m_running = running;
    for (QWidget *w : std::initializer_list<QWidget *>{ItemTree, FromYear, ToYear, AskFromMoney, AskFromAsk, ApprovedToo,
                                                        Uplift, ClassUplift, Replace, BtnRun, BtnClose})
        w->setEnabled(!running);
    BtnStop->setEnabled(running);
}

void TRollOver::BtnRunClick()
{
    if (m_running)
        return;
    const std::optional<RollOverRequest> r = request();
    if (!r)
        return;
    bool ok = false;
    const int editYear = ReadSetting(QStringLiteral("Tarnwick.EditYear"), true).trimmed().toInt(&ok);
    const RollOverOperator op{GetOperator(), CheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑")),
                              CheckRight(this, QStringLiteral("Admin"), QStringLiteral("核定")), ok ? editYear : 0};

    BudgetRollOver rollOver(GetConnectionString());
    QList<RollOverOrganisation> found;
    try {
        // This connection serves only the checks and the listing; run() is not given it.
        auto connection = Connection::open(GetConnectionString());
        if (const QString refusal = rollOver.requestRefusal(*r, op, *connection); !refusal.isEmpty()) {
            ShowMessage(refusal);
            return;
        }
        found = rollOver.organisations(*r, op, *connection);
    } catch (const DataError &error) {
        ShowMessage(QStringLiteral("无法读取要结转的预算：") + refusalText(error));
        return;
    }
    if (found.isEmpty()) {
        ShowMessage(QStringLiteral("所选范围在 %1 年度没有预算，没有可结转的。").arg(r->fromYear));
        return;
    }
    QStringList existing;
    // Organisations that are refused anyway are left out, so the question names only budgets that
    // would really be replaced.
    for (const RollOverOrganisation &o : found)
        if (o.hasTarget && o.refusal.isEmpty())
            existing << o.label();
    if (r->replace && !existing.isEmpty()) {
        // Keeps the message box to a readable height: with 35 organisations it lists 20 and then
        // gives the total of 35.
        const int shown = 20;
        QString names = existing.mid(0, shown).join(QLatin1Char('\n'));
        if (existing.size() > shown)
            names += QStringLiteral("\n……（共 %1 个）").arg(existing.size());
        if (MessageBox(this,
                       QStringLiteral("以下 %1 个预算单位在 %2 年度已有预算：\n%3\n\n用结转的预算替换它们吗?")
                           .arg(existing.size()).arg(r->toYear).arg(names),
                       windowTitle(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
            != QMessageBox::Yes)
            return;
    }

    // Cleared for each run, or a stop from an earlier one would end this one at its first check.
    m_stop = false;
    setRunning(true);
    Progress->setRange(0, int(found.size()));
    Progress->setValue(0);
    // The negative count announces the total, as in the batch command; the 0 after the run ends
    // the display.
    SetProgress(this, -int(found.size()));
    rollOver.onProgress = [this](int done, int) {
        Progress->setValue(done);
        SetProgress(this, done);
    };
    // The roll-over runs in this thread; the Stop button is heard between its statements.
    rollOver.stopRequested = [this] {
        // Lets a click on Stop or an attempt to close set m_stop before it is returned.
        QCoreApplication::processEvents();
        return m_stop;
    };
    m_summary = rollOver.run(*r, op);
    SetProgress(this, 0);
    setRunning(false);
    Summary->setPlainText(m_summary.lines(*r).join(QLatin1Char('\n')));
    // Done with nothing copied does not count as a roll-over, so the caller keeps its current
    // budget on screen. The flag is not cleared by a later run, so the caller gets the last one
    // that copied something.
    if (m_summary.status == RollOverSummary::Status::Done && !m_summary.copied.isEmpty()) {
        m_rolledOver = true;
        m_rolledScope = r->scope;
        m_rolledYear = r->toYear;
    } else if (m_summary.status == RollOverSummary::Status::Refused || m_summary.status == RollOverSummary::Status::Failed) {
        // A stopped run shows no message box, since the user asked for it; the summary field still
        // has its lines.
        ShowMessage(m_summary.error);
    }
}

void TRollOver::BtnStopClick()
{
    // Only leaves a mark; the run sees it at its next stopRequested call.
    m_stop = true;
}

void TRollOver::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // Closing while it runs is a Stop: nothing is left half done.
        m_stop = true;
        // The window has to outlive the run, which is still on the call stack and uses its
        // widgets. The user closes it again once the run has ended.
        event->ignore();
        return;
    }
    TTreeItemForm::closeEvent(event);
}

// Covers the ways out that do not pass through closeEvent, such as the Escape key, with the same
// rule.
void TRollOver::reject()
{
    if (m_running) {
        m_stop = true;
        return;
    }
    TTreeItemForm::reject();
}

QWidget *RollOverForm(QWidget *owner)
{
    std::unique_ptr<TRollOver> form(CreateUserForm<TRollOver>(owner));
    RunModal(form.get());
    // The dialog is modal and destroyed on return, so there is no widget to hand back.
    return nullptr;
}
