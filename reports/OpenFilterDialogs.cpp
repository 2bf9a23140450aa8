/*
 * Lets a user pick the scope of a summary report and turns the picks into SQL filter lines. Four
 * code trees are each paired with a selection list: a tick in the tree adds a list entry linked to
 * its node, and removing the entry clears the tick, so the two sides have to change together. Tree
 * levels are read through one shared query, the roots at creation and deeper levels when a node is
 * expanded. Image indexes carry the tick and folder state, which is why they are looked up before
 * the first load. After an OK the report reads the getters and calls AppendFilter(), which works
 * from the lists and skips hidden sheets.
 */
#include "OpenFilterDialogs.h"
#include "ui_OpenFilterDialogs.h"

#include "platform/data/SqlText.h"
#include "codes/TreeItemForms.h"

#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListItem.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Dynamic property that holds a list's root row count. It sits on the widget itself, so
// rootCount() and setRootCount() need no table keyed by list.
const char *const RootCountProperty = "RootCount";

// Shows a selection list's entries as people read them; the entry keeps its "code|name"
// caption, which the reports read for their column titles.
class ChosenEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes the painted text and nothing stored: caption() still returns "code|name", which
    // codeOf() has to split for the filter. Values that are not strings keep the standard
    // formatting.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        return value.userType() == QMetaType::QString ? TOpenFilterDialog::shownCaption(value.toString())
                                                      : QStyledItemDelegate::displayText(value, locale);
    }
};

} // namespace

// Builds and wires the widgets but reads no data; the queries run in FormCreate(), which is hooked
// up as the OnCreate handler in the last line.
TOpenFilterDialog::TOpenFilterDialog(QWidget *owner)
    : TUserForm(owner)
    , ui(std::make_unique<Ui::TOpenFilterDialog>())
{
    setFormStyle(FormStyle::Dialog);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(520, 400);
    resize(618, 400);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *body = new QWidget(this);
    ui->setupUi(body);
    outer->addWidget(body);

    // The public members are plain aliases of widgets that belong to body's widget tree, so
    // nothing here deletes them. They have to be set before the wiring below, which uses them.
    PageControl = ui->PageControl;
    SheetDone = ui->SheetDone;
    SheetProject = ui->SheetProject;
    SheetOrganise = ui->SheetOrganise;
    SheetItems = ui->SheetItems;
    SheetOrigin = ui->SheetOrigin;
    SheetOther = ui->SheetOther;
    BudgetYear = ui->BudgetYear;
    MoneyUnit = ui->MoneyUnit;
    IsDeptOption = ui->IsDeptOption;
    MaxList = ui->MaxList;
    FreeEmpty = ui->FreeEmpty;
    OrganiseWrap = ui->OrganiseWrap;
    ProjectWrap = ui->ProjectWrap;
    PanelLevel = ui->PanelLevel;
    ItemLevel = ui->ItemLevel;
    OptionMemo = ui->OptionMemo;
    CFB_PROJECT = ui->CFB_PROJECT;
    CFB_ORGANISE = ui->CFB_ORGANISE;
    CFB_BUDITEM = ui->CFB_BUDITEM;
    CFB_ORIGIN = ui->CFB_ORIGIN;
    ProjectList = ui->ProjectList;
    OrganiseList = ui->OrganiseList;
    BudItemList = ui->BudItemList;
    OriginList = ui->OriginList;
    FendOption = ui->FendOption;
    DeptOption = ui->DeptOption;
    BtnOk = ui->BtnOk;
    BtnCancel = ui->BtnCancel;

    // The button ids are the values deptOptionIndex() returns and AppendFilter() compares with 1
    // and 2, so renumbering them changes the SQL.
    m_deptOption = new QButtonGroup(this);
    m_deptOption->addButton(ui->IsDeptOption0, 0);
    m_deptOption->addButton(ui->IsDeptOption1, 1);
    m_deptOption->addButton(ui->IsDeptOption2, 2);
    // Column captions and sorting are the lists' own, not the form resource's.
    const QList<QPair<ListView *, QString>> lists = {{ProjectList, QStringLiteral("已选中的项目:")},
        {OrganiseList, QStringLiteral("已选中的组织机构:")}, {BudItemList, QStringLiteral("已选中的预算科目")},
        {OriginList, QStringLiteral("已选中的资金来源")}};
    for (const auto &[list, caption] : lists) {
        list->addColumn(caption, -1);
        list->setSortByCaption(true);
        // A view does not take ownership of its delegate; making the list its parent frees the two
        // together.
        list->setItemDelegate(new ChosenEntryDelegate(list));
    }
    FendOption->addColumn(QStringLiteral("财政供养方式 (未选为全部)"), -1);
    DeptOption->addColumn(QStringLiteral("归口部门 (未选为全部)"), -1);
    // Extra room is shared 3 to 2 between the first and second pane: of 100 more pixels, about 60
    // go to the first.
    for (QSplitter *splitter : body->findChildren<QSplitter *>()) {
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 2);
    }

    // One query object serves the trees, the years and the attribute lists. Each user closes it
    // before setting its own statement, so a load must be finished before the next one starts.
    m_query = new Query(this);
    m_query->setObjectName(QStringLiteral("ADOQuery"));

    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    // idClicked reports user clicks only. A change made through setDeptOptionIndex() does not
    // refresh the summary by itself.
    connect(m_deptOption, &QButtonGroup::idClicked, this, [this] { PageControlChange(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        UpdateSummary(); // the report reads the summary of the final choices
        accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked, unlike toggled, is not emitted by setChecked(), so code that sets OrganiseWrap does
    // not run the handler that enables or clears ProjectWrap.
    connect(OrganiseWrap, &QCheckBox::clicked, this, [this] { OrganiseWrapClick(); });
    for (TreeView *tree : {CFB_PROJECT, CFB_ORGANISE, CFB_BUDITEM, CFB_ORIGIN}) {
        // These handlers capture this, so the destructor has to take them off again.
        tree->onExpanding = [this](TreeView &t, TreeNode *node, bool &allow) { TreeViewExpanding(&t, node, allow); };
        tree->onExpanded = [this](TreeView &, TreeNode *node) { TreeViewExpanded(node); };
        tree->onCollapsed = [this](TreeView &, TreeNode *node) { TreeViewCollapsed(node); };
        tree->onMouseDown = [this](TreeView &t, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &point) {
            TreeViewMouseDown(&t, button, point.x(), point.y());
        };
        tree->installEventFilter(this);
    }
    for (ListView *list : {ProjectList, OrganiseList, BudItemList, OriginList}) {
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { ListViewDblClick(list); });
        list->installEventFilter(this);
    }
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TOpenFilterDialog::~TOpenFilterDialog()
{
    // The trees and lists are child widgets and are destroyed by the QWidget base, after this
    // class's own part is gone. Clearing the handlers and filters first keeps a late event from
    // reaching a half-destroyed dialog.
    for (TreeView *tree : {CFB_PROJECT, CFB_ORGANISE, CFB_BUDITEM, CFB_ORIGIN}) {
        tree->onExpanding = {};
        tree->onExpanded = {};
        tree->onCollapsed = {};
        tree->onMouseDown = {};
        tree->removeEventFilter(this);
    }
    for (ListView *list : {ProjectList, OrganiseList, BudItemList, OriginList})
        list->removeEventFilter(this);
}

// Fills the dialog. The image indexes have to be known before the first LoadTreeLevel(), which
// writes them into every node it makes.
void TOpenFilterDialog::FormCreate(QObject *)
{
    ImageList *images = GetImageList();
    for (TreeView *tree : {CFB_PROJECT, CFB_ORGANISE, CFB_BUDITEM, CFB_ORIGIN}) {
        tree->setImageList(images);
        tree->setStateImageList(images);
    }
    for (ListView *list : {ProjectList, OrganiseList, BudItemList, OriginList})
        list->setImageList(images);
    // Two pairs of neighbouring images are assumed: SelectedImage is the ticked box and
    // SelectedImage + 1 the empty one; FolderImage is the closed folder and FolderImage + 1 the
    // open one.
    SelectedImage = GetImageIndex(QStringLiteral("Selected"));
    FolderImage = GetImageIndex(QStringLiteral("Folder"));
    const int item = GetImageIndex(QStringLiteral("Item"));
    // The order is project, organisation, item, origin, the same as the index chosen in
    // LoadTreeLevel().
    m_leafImage[0] = item;
    m_leafImage[1] = GetImageIndex(QStringLiteral("Logon"));
    m_leafImage[2] = item;
    m_leafImage[3] = item;

    // A tree that cannot be read shows the error and stays empty; the other parts still fill.
    LoadTreeLevel(CFB_PROJECT, nullptr, true);
    // Projects and origins start with all their roots ticked, because UpdateOkButton() by default
    // wants an entry in both lists. Organisations and items start empty, which AppendListFilter()
    // treats as no restriction.
    LoadTreeLevel(CFB_ORGANISE, nullptr, false);
    LoadTreeLevel(CFB_BUDITEM, nullptr, false);
    LoadTreeLevel(CFB_ORIGIN, nullptr, true);

    const QString inc = QString::number(GetInc());
    m_query->close();
    m_query->setSql({QStringLiteral("SELECT DISTINCT IsYear FROM CFB_BUDEXT"), QStringLiteral("WHERE Inc = ") + inc,
                     QStringLiteral("ORDER BY IsYear")});
    if (OpenQuery(m_query)) {
        for (m_query->first(); !m_query->eof(); m_query->next()) {
            const int year = int(m_query->field(0).asInteger());
            // Only years found in the data go into m_dataYears; the fallback year below is shown
            // in the combo box but is not recorded here.
            m_dataYears.append(year);
            BudgetYear->addItem(QString::number(year));
        }
    }
    m_query->close();
    if (BudgetYear->count() == 0)
        BudgetYear->addItem(QString::number(QDate::currentDate().year()));
    // The years were read in ascending order, so the last entry is the latest one.
    BudgetYear->setCurrentIndex(BudgetYear->count() - 1);

    fillAttributes(FendOption, QStringLiteral("CFB_FEND"));
    fillAttributes(DeptOption, QStringLiteral("CFB_DEPT"));
    UpdateOkButton();
}

// Fills a check list with unticked rows and keeps each row's integer Id under Qt::UserRole, where
// attributeCondition() and checkAttributes() look for it. The table name goes into the statement
// as it is, so pass a fixed name. When the query cannot be opened, the list stays empty.
void TOpenFilterDialog::fillAttributes(ListView *list, const QString &table)
{
    m_query->close();
    m_query->setSql({QStringLiteral("SELECT * FROM ") + table, QStringLiteral("WHERE Inc = ") + QString::number(GetInc()),
                     QStringLiteral("ORDER BY Id")});
    if (OpenQuery(m_query)) {
        const Field id = m_query->fieldByName(QStringLiteral("Id"));
        const Field caption = m_query->fieldByName(QStringLiteral("Caption"));
        for (m_query->first(); !m_query->eof(); m_query->next()) {
            ListItem *entry = list->addItem(caption.asString());
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(0, Qt::Unchecked);
            entry->setData(0, Qt::UserRole, int(id.asInteger()));
        }
    }
    m_query->close();
}

bool TOpenFilterDialog::LoadTreeLevel(TreeView *tree, TreeNode *parent, bool preselect)
{
    // The widget's object name doubles as the table name, so renaming a tree in the form changes
    // what is queried.
    const QString table = tree->objectName();
    m_query->close();
    m_query->setSql(TTreeItemForm::LevelStatement(table, GetInc(), TTreeItemForm::NodeCode(parent)));
    try {
        m_query->open();
    } catch (const DataError &error) {
        // On failure no node is added and the root count is not touched; a list whose count was
        // never set then reads as 0.
        MessageBox(this, error.message(), windowTitle(), QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    ListView *list = ListOfTree(tree);
    const int leafImage = m_leafImage[tree == CFB_PROJECT ? 0 : tree == CFB_ORGANISE ? 1 : tree == CFB_BUDITEM ? 2 : 3];
    const Field id = m_query->fieldByName(QStringLiteral("Id"));
    const Field item = m_query->fieldByName(QStringLiteral("Item"));
    const Field name = m_query->fieldByName(QStringLiteral("Name"));
    const Field isClass = m_query->fieldByName(QStringLiteral("IsClass"));
    const Field childCount = m_query->fieldByName(QStringLiteral("rCount"));
    int rows = 0;
    tree->setUpdatesEnabled(false);
    for (m_query->first(); !m_query->eof(); m_query->next()) {
        ++rows;
        TreeNode *node = tree->addChild(parent, item.asString().trimmed() + QStringLiteral(". ") + name.asString().trimmed());
        // The folder image also marks a node as a class: TreeViewExpanded() and
        // TreeViewCollapsed() decide by it whether to swap the picture.
        node->setImageIndex(GetBoolField(isClass) ? FolderImage : leafImage);
        node->setSelectedIndex(node->imageIndex());
        if (preselect) {
            node->setStateIndex(SelectedImage);
            // The caption has to have the same "code|name" form that toggle() builds, since
            // codeOf() takes the part before the bar as the filter code.
            addEntry(list, id.asString() + QLatin1Char('|') + name.asString().trimmed(), node);
        } else {
            node->setStateIndex(SelectedImage + 1);
        }
        // A child with an empty text stands in for the rows not read yet. It makes the node
        // expandable, and TreeViewExpanding() replaces it with the real level.
        if (childCount.asInteger() != 0)
            tree->addChild(node, QString());
    }
    tree->setUpdatesEnabled(true);
    m_query->close();
    // Deeper levels must not overwrite the count: AppendListFilter() compares it with the number
    // of entries to recognise "all roots chosen".
    if (!parent)
        setRootCount(list, rows);
    return true;
}

// The link to the node is what ties a list entry to its tick. DeselectNode(), clearList() and
// ListViewDblClick() go by it, not by the caption.
void TOpenFilterDialog::addEntry(ListView *list, const QString &caption, TreeNode *node)
{
    ListItem *entry = list->addItem(caption, {}, node->imageIndex());
    entry->setLink(node);
}

int TOpenFilterDialog::rootCount(const ListView *list) const
{
    const QVariant count = list->property(RootCountProperty);
    // A count never set reads as 0, not as -1, so such a list still counts as required in
    // UpdateOkButton().
    return count.isValid() ? count.toInt() : 0;
}

void TOpenFilterDialog::setRootCount(ListView *list, int count)
{
    list->setProperty(RootCountProperty, count);
}

TreeView *TOpenFilterDialog::treeOfList(const ListView *list) const
{
    if (list == ProjectList)
        return CFB_PROJECT;
    if (list == OrganiseList)
        return CFB_ORGANISE;
    if (list == BudItemList)
        return CFB_BUDITEM;
    // Lists without a tree, such as FendOption, give nullptr; eventFilter() uses this to leave
    // them alone.
    return list == OriginList ? CFB_ORIGIN : nullptr;
}

ListView *TOpenFilterDialog::ListOfTree(const TreeView *tree) const
{
    if (tree == CFB_PROJECT)
        return ProjectList;
    if (tree == CFB_ORGANISE)
        return OrganiseList;
    if (tree == CFB_BUDITEM)
        return BudItemList;
    return tree == CFB_ORIGIN ? OriginList : nullptr;
}

// The ticks have to be cleared while the entries still exist, because their links are the way to
// the nodes. The OK button and the summary are not refreshed here; that is left to the caller.
void TOpenFilterDialog::clearList(ListView *list)
{
    for (int i = 0; i < list->count(); ++i)
        if (TreeNode *node = list->item(i)->link())
            node->setStateIndex(SelectedImage + 1);
    list->clearItems();
}

void TOpenFilterDialog::TreeViewExpanding(TreeView *tree, TreeNode *node, bool &allow)
{
    // A loaded row's text contains at least ". ", so an only child with an empty text can be
    // nothing but the placeholder. A level is therefore read on the first expansion and not again
    // on later ones.
    if (node->count() == 1 && node->child(0)->text().isEmpty()) {
        tree->deleteNode(node->child(0));
        // The new rows come unticked even below a ticked node: that node's entry already covers
        // its whole subtree through the prefix match.
        LoadTreeLevel(tree, node, false);
    }
    allow = true;
}

void TOpenFilterDialog::TreeViewExpanded(TreeNode *node)
{
    // Only folders open; a leaf that happens to have children keeps its own image.
    if (node->imageIndex() == FolderImage) {
        node->setImageIndex(FolderImage + 1);
        node->setSelectedIndex(FolderImage + 1);
    }
}

void TOpenFilterDialog::TreeViewCollapsed(TreeNode *node)
{
    // Testing for the open folder picture mirrors TreeViewExpanded(), so leaves keep their image
    // here too.
    if (node->imageIndex() == FolderImage + 1) {
        node->setImageIndex(FolderImage);
        node->setSelectedIndex(FolderImage);
    }
}

// Decides by position whether a press hit the check box, which is drawn to the left of the text.
// The row tested is the selected one, so a press counts only when it falls on that row.
void TOpenFilterDialog::TreeViewMouseDown(TreeView *tree, Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    TreeNode *node = tree->selected();
    // A negative state index means the node has no check box.
    if (!node || node->stateIndex() < 0)
        return;
    const QRect text = tree->displayRect(node);
    if (text.isEmpty())
        return;
    // Both bounds are exclusive. With the text starting at x = 60, presses from 28 to 42 hit the
    // box, while 27 and 43 miss it.
    if (x > text.left() - 33 && x < text.left() - 17 && y > text.top() && y < text.top() + text.height())
        toggle(tree, node, true);
}

bool TOpenFilterDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The space bar ticks the current node, as a press on its check box does; Delete removes
    // the selected entry of a list, as a double click does.
    if (event->type() == QEvent::KeyPress) {
        if (auto *list = qobject_cast<ListView *>(watched)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // treeOfList() limits Delete to the four selection lists. The key is consumed even
            // when no entry is selected, as ListViewDblClick() then simply returns.
            if (key->key() == Qt::Key_Delete && treeOfList(list)) {
                ListViewDblClick(list);
                return true;
            }
        }
        if (auto *tree = qobject_cast<TreeView *>(watched)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The keypad flag is ignored, but Space with Ctrl, Shift or Alt is passed on to the
            // tree.
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            TreeNode *node = tree->selected();
            if (key->key() == Qt::Key_Space && plain && node && node->stateIndex() >= 0) {
                toggle(tree, node, true);
                // Consuming the key keeps the tree from also acting on it.
                return true;
            }
        }
    }
    return TUserForm::eventFilter(watched, event);
}

// Keeps the rule that a ticked node has no ticked ancestor or descendant, so no entry is covered
// by another. With "03.001." and "03.002." ticked, ticking "03." leaves "03." alone; ticking
// "03.002." after that removes "03." and leaves just "03.002.". A refusal returns before any tick
// or entry has changed.
QString TOpenFilterDialog::toggle(TreeView *tree, TreeNode *node, bool showRefusal)
{
    ListView *list = ListOfTree(tree);
    if (checked(node)) {
        DeselectNode(tree, node);
    } else {
        QString refusal;
        // The limit is tested before adding: with 63 projects one more is accepted and makes 64,
        // and the next is refused. Organisations and items have no limit.
        if (tree == CFB_PROJECT && ProjectList->count() >= MaxProjects)
            refusal = QStringLiteral("项目太多, 最多") + QString::number(MaxProjects) + QStringLiteral("个!");
        else if (tree == CFB_ORIGIN && OriginList->count() >= MaxOrigins)
            refusal = QStringLiteral("来源太多, 最多") + QString::number(MaxOrigins) + QStringLiteral("个!");
        if (!refusal.isEmpty()) {
            if (showRefusal)
                MessageBox(this, refusal, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
            return refusal;
        }
        node->setStateIndex(SelectedImage);
        DeselectDescendants(tree, node);
        addEntry(list, TTreeItemForm::NodeCode(node) + QLatin1Char('|') + TTreeItemForm::NodeName(node), node);
        for (TreeNode *up = node->parent(); up; up = up->parent())
            DeselectNode(tree, up);
    }
    // The other two lists have no say in whether OK is enabled.
    if (tree == CFB_PROJECT || tree == CFB_ORIGIN)
        UpdateOkButton();
    return QString();
}

// Does nothing for an unticked node, so callers can run it over whole branches. The entry and the
// tick go together, which keeps list and tree in step.
void TOpenFilterDialog::DeselectNode(TreeView *tree, TreeNode *node)
{
    if (!checked(node))
        return;
    ListView *list = ListOfTree(tree);
    if (ListItem *entry = list->findByLink(node))
        list->deleteItem(entry);
    node->setStateIndex(SelectedImage + 1);
}

// Visits loaded nodes only. That is enough, because a level read on expansion starts unticked and
// so an unread one holds no ticks.
void TOpenFilterDialog::DeselectDescendants(TreeView *tree, TreeNode *node)
{
    for (int i = 0; i < node->count(); ++i) {
        DeselectNode(tree, node->child(i));
        DeselectDescendants(tree, node->child(i));
    }
}

// Serves both the double click and the Delete key, and works on the list's selected entry. The
// node is unticked first, since its link is reached through the entry that is then deleted.
void TOpenFilterDialog::ListViewDblClick(ListView *list)
{
    ListItem *entry = list->selected();
    if (!entry)
        return;
    if (TreeNode *node = entry->link())
        node->setStateIndex(SelectedImage + 1);
    list->deleteItem(entry);
    UpdateOkButton();
    PageControlChange();
}

// A negative root count marks a list as optional. With a count of 12 and no entries OK is
// disabled; with -1 and no entries that list does not hold it back.
void TOpenFilterDialog::UpdateOkButton()
{
    const bool projects = rootCount(ProjectList) < 0 || ProjectList->count() > 0;
    const bool origins = rootCount(OriginList) < 0 || OriginList->count() > 0;
    BtnOk->setEnabled(projects && origins);
}

void TOpenFilterDialog::OrganiseWrapClick()
{
    // ProjectWrap depends on OrganiseWrap. Clearing it as well as disabling it keeps projectWrap()
    // from reporting a tick the user can no longer change.
    ProjectWrap->setEnabled(OrganiseWrap->isChecked());
    if (!OrganiseWrap->isChecked())
        ProjectWrap->setChecked(false);
}

void TOpenFilterDialog::PageControlChange()
{
    // Nothing is rebuilt while the dialog is hidden; FormShow() does that when it appears.
    if (isVisible())
        UpdateSummary();
}

QString TOpenFilterDialog::attributeSummary(const ListView *list, const QString &heading)
{
    QStringList checkedCaptions;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState(0) == Qt::Checked)
            checkedCaptions.append(list->item(i)->caption());
    // None ticked and all ticked both mean no restriction, so neither gets a line.
    // attributeCondition() follows the same rule, and the two have to stay alike for the summary
    // to match the filter.
    if (checkedCaptions.isEmpty() || checkedCaptions.size() == list->count())
        return QString();
    return heading + checkedCaptions.join(QStringLiteral(", "));
}

void TOpenFilterDialog::UpdateSummary()
{
    QStringList lines;
    const auto shown = [](const ListView *list) {
        QStringList texts;
        for (const QString &caption : captions(list))
            texts.append(shownCaption(caption));
        return texts.join(QStringLiteral(", "));
    };
    if (OrganiseList->count() > 0)
        lines.append(QStringLiteral("组织机构: ") + shown(OrganiseList));
    if (BudItemList->count() > 0)
        lines.append(QStringLiteral("预算科目: ") + shown(BudItemList));
    // Index 0 stands for all and restricts nothing, so it is not mentioned.
    if (deptOptionIndex() != 0)
        lines.append(QStringLiteral("预算体制: ") + m_deptOption->button(deptOptionIndex())->text());
    for (const QString &line : {attributeSummary(FendOption, QStringLiteral("财政供养方式: ")),
                                attributeSummary(DeptOption, QStringLiteral("归口部门: "))})
        if (!line.isEmpty())
            lines.append(line);
    // One option per line: optionLines() splits the text at the line breaks again.
    OptionMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList TOpenFilterDialog::optionLines() const
{
    const QString text = OptionMemo->toPlainText();
    // Splitting an empty text would give a list with one empty line rather than an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Builds a condition that starts with " AND " so that several can be joined after an existing one.
// With five entries of which ids 2 and 4 are ticked, column Fend_Id gives " AND Fend_Id IN (2,4)".
// With none or all five ticked the result is empty, which also keeps rows whose column is null.
QString TOpenFilterDialog::attributeCondition(const ListView *list, const QString &column)
{
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState(0) == Qt::Checked)
            ids.append(QString::number(list->item(i)->data(0, Qt::UserRole).toInt()));
    if (ids.isEmpty() || ids.size() == list->count())
        return QString();
    return QStringLiteral(" AND ") + column + QStringLiteral(" IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Every line added begins with AND, so the statement must already have a WHERE with a condition in
// it. A hidden sheet adds nothing, whatever is still chosen on it.
void TOpenFilterDialog::AppendFilter(Query *query, const QString &prefix) const
{
    if (sheetVisible(SheetOther)) {
        // The attributes belong to the organisation, so they go into a subquery. With prefix "A.",
        // Inc 1, Fend id 2 ticked and option 1 the line reads: AND A.Org_Id IN (SELECT Id FROM
        // CFB_ORGANISE WHERE Inc = 1 AND Fend_Id IN (2) AND IsDept <> 0). The prefix applies to
        // the outer column only.
        QString w = attributeCondition(FendOption, QStringLiteral("Fend_Id")) + attributeCondition(DeptOption, QStringLiteral("Dept_Id"));
        if (deptOptionIndex() == 1)
            w += QStringLiteral(" AND IsDept <> 0");
        else if (deptOptionIndex() == 2)
            w += QStringLiteral(" AND IsDept = 0");
        if (!w.isEmpty())
            query->addSql(QStringLiteral("AND ") + prefix + QStringLiteral("Org_Id IN (SELECT Id FROM CFB_ORGANISE WHERE Inc = ")
                          + QString::number(GetInc()) + w + QLatin1Char(')'));
    }
    if (sheetVisible(SheetOrganise))
        AppendListFilter(query, OrganiseList, prefix + QStringLiteral("Org_Id"));
    if (sheetVisible(SheetProject))
        AppendListFilter(query, ProjectList, prefix + QStringLiteral("Pro_Id"));
    if (sheetVisible(SheetItems))
        AppendListFilter(query, BudItemList, prefix + QStringLiteral("Item_Id"));
    if (sheetVisible(SheetOrigin))
        AppendListFilter(query, OriginList, prefix + QStringLiteral("Ori_Id"));
}

// Writes one prefix match per entry, so an entry takes in the rows below its code as well. An
// empty list adds nothing and thus lets everything through.
void TOpenFilterDialog::AppendListFilter(Query *query, const ListView *list, const QString &column) const
{
    const int n = list->count();
    if (n == 0)
        return;
    // An equal count alone proves nothing: with three roots, the entries "01.", "02." and
    // "03.001." are also three, but the last node has a parent, so the filter is still written. A
    // root count of -1 never matches here.
    if (n == rootCount(list)) {
        bool allRoots = true;
        for (int i = 0; i < n && allRoots; ++i) {
            const TreeNode *node = list->item(i)->link();
            allRoots = node && !node->parent();
        }
        if (allRoots)
            return; // every root chosen is everything
    }
    // The form of the prefix match depends on the database driver; a query without a connection is
    // treated as SQLite.
    const Connection::Driver driver = query->connection() ? query->connection()->driver() : Connection::Driver::SQLite;
    // Three codes give "AND (m1", "OR m2", "OR m3)", two give "AND (m1", "OR m2)", and a single
    // one gives "AND m1". AND binds tighter than OR, so without the brackets the later matches
    // would escape the conditions before them.
    for (int i = 0; i < n; ++i) {
        const QString match = sqlPrefixMatch(column, codeOf(list->item(i)->caption()), driver);
        if (n == 1)
            query->addSql(QStringLiteral("AND ") + match);
        else if (i == 0)
            query->addSql(QStringLiteral("AND (") + match);
        else if (i == n - 1)
            query->addSql(QStringLiteral("OR ") + match + QLatin1Char(')'));
        else
            query->addSql(QStringLiteral("OR ") + match);
    }
}

QString TOpenFilterDialog::tickCode(TreeView *tree, const QString &code)
{
    TreeNode *node = TTreeItemForm::FindNode(tree, nullptr, code);
    if (!node)
        return QStringLiteral("没有编码为 %1 的行").arg(code);
    // Has to come before toggle(), which would untick a node that is already ticked.
    if (checked(node))
        return QString();
    // No message box is shown for a limit; the refusal text goes back to the caller instead.
    return toggle(tree, node, false);
}

std::optional<int> TOpenFilterDialog::checkAttributes(ListView *list, const QList<int> &ids)
{
    // Every id is looked up before any is ticked: no value of an id may stand for "found".
    QList<ListItem *> found;
    for (int id : ids) {
        ListItem *item = nullptr;
        for (int i = 0; i < list->count() && !item; ++i)
            if (list->item(i)->data(0, Qt::UserRole).toInt() == id)
                item = list->item(i);
        if (!item)
            return id;
        found.append(item);
    }
    // Ticks are added to those already set, and an empty id list changes nothing.
    for (ListItem *item : found)
        item->setCheckState(0, Qt::Checked);
    return std::nullopt;
}

int TOpenFilterDialog::year() const
{
    bool ok = false;
    const int value = BudgetYear->currentText().toInt(&ok);
    return ok ? value : 0;
}

int TOpenFilterDialog::moneyUnitIndex() const { return MoneyUnit->currentIndex(); }
QString TOpenFilterDialog::moneyUnitText() const { return MoneyUnit->currentText(); }
int TOpenFilterDialog::itemLevel() const { return ItemLevel->currentIndex(); }
bool TOpenFilterDialog::maxList() const { return MaxList->isChecked(); }
bool TOpenFilterDialog::freeEmpty() const { return FreeEmpty->isChecked(); }
bool TOpenFilterDialog::projectWrap() const { return ProjectWrap->isChecked(); }
bool TOpenFilterDialog::organiseWrap() const { return OrganiseWrap->isChecked(); }

QStringList TOpenFilterDialog::captions(const ListView *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->caption());
    return texts;
}

// Splits at the first bar, so a name may contain further bars: "03.002.|A|B" gives "03.002.". A
// caption without a bar is returned whole.
QString TOpenFilterDialog::codeOf(const QString &caption)
{
    const int bar = caption.indexOf(QLatin1Char('|'));
    return bar < 0 ? caption : caption.left(bar);
}

QString TOpenFilterDialog::shownCaption(const QString &caption)
{
    const qsizetype bar = caption.indexOf(QLatin1Char('|'));
    return bar < 0 ? caption : caption.left(bar) + QLatin1Char(' ') + caption.mid(bar + 1);
}

int TOpenFilterDialog::deptOptionIndex() const
{
    // checkedId() is -1 when no button is checked; that counts as 0, all.
    const int id = m_deptOption->checkedId();
    return id < 0 ? 0 : id;
}

void TOpenFilterDialog::setDeptOptionIndex(int index)
{
    // An index without a button is ignored and the current choice stays.
    if (QAbstractButton *button = m_deptOption->button(index))
        button->setChecked(true);
}

bool TOpenFilterDialog::sheetVisible(QWidget *sheet) const
{
    // Asks for the tab's own flag. The page's isVisible() would be false for every page but the
    // current one, and for all of them once the dialog is closed, when the report calls
    // AppendFilter().
    return PageControl->isTabVisible(PageControl->indexOf(sheet));
}

void TOpenFilterDialog::setSheetVisible(QWidget *sheet, bool visible)
{
    PageControl->setTabVisible(PageControl->indexOf(sheet), visible);
}

void TOpenFilterDialog::FormShow()
{
    OptionMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Choices may have been changed while the dialog was hidden, when PageControlChange() does
    // nothing.
    UpdateSummary();
}

void TOpenFilterDialog::FormHide()
{
    OptionMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TOpenFilterDialog::showEvent(QShowEvent *event)
{
    TUserForm::showEvent(event);
    FormShow();
}

void TOpenFilterDialog::hideEvent(QHideEvent *event)
{
    FormHide();
    TUserForm::hideEvent(event);
}

// The state image is the only record of a tick, so any code that sets it must also add or remove
// the list entry.
bool TOpenFilterDialog::checked(const TreeNode *node) const
{
    return node->stateIndex() == SelectedImage;
}
