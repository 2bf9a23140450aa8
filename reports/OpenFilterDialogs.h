#pragma once

#include "module/UserForms.h"

#include <QStringList>

#include <optional>

#include <memory>

class ListItem;
class ListView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class Query;
class TreeNode;
class TreeView;
namespace Ui { class TOpenFilterDialog; }

/// The modal dialog in which a summary report's user chooses what the report covers: the
/// year, the money unit, layout options, ticks in four code trees (projects, organisations,
/// items, sources) and three organisation attributes. It keeps every choice between
/// showings; the report reads the typed results after an OK and asks for its filter lines.
class TOpenFilterDialog : public TUserForm
{
    Q_OBJECT
public:
    /// Most project and source entries: the reports have that many amount columns.
    static constexpr int MaxProjects = 64;
    static constexpr int MaxOrigins = 32;

    explicit TOpenFilterDialog(QWidget *owner = nullptr);
    ~TOpenFilterDialog() override;

    /// Appends the filter lines of the current choices to \a query's statement; \a prefix
    /// qualifies the columns ("A." or empty).
    void AppendFilter(Query *query, const QString &prefix) const;
    /// Appends the lines that restrict \a column to the subtrees listed in \a list.
    void AppendListFilter(Query *query, const ListView *list, const QString &column) const;
    /// Rebuilds the summary text from the current choices.
    void UpdateSummary();
    void UpdateOkButton();

    /// The number of root rows of a list's tree, or -1 when its selection is optional.
    int rootCount(const ListView *list) const;
    void setRootCount(ListView *list, int count);
    /// Empties \a list, unticking the nodes of its entries.
    void clearList(ListView *list);
    /// The tree paired with a selection list, and the other way round.
    TreeView *treeOfList(const ListView *list) const;
    ListView *ListOfTree(const TreeView *tree) const;
    /// Ticks the row \a code of \a tree as a press on its check box does, loading the levels
    /// down to it. Returns an empty text, or why it was refused (unknown code, limit).
    QString tickCode(TreeView *tree, const QString &code);
    /// Ticks the attribute entries with the ids in \a list (FendOption or DeptOption);
    /// when an id has no entry, ticks nothing and returns the first such id.
    std::optional<int> checkAttributes(ListView *list, const QList<int> &ids);
    /// The years that hold budget data, as the year list was filled.
    QList<int> dataYears() const { return m_dataYears; }

    // Results.
    /// The chosen year (BudgetYear's text as a number, 0 when it is none).
    int year() const;
    /// 0 for yuan, 1 for ten thousands.
    int moneyUnitIndex() const;
    QString moneyUnitText() const;
    /// 0 "最详细的", 1 "类", 2 "款", 3 "项".
    int itemLevel() const;
    bool maxList() const;
    bool freeEmpty() const;
    bool projectWrap() const;
    bool organiseWrap() const;
    /// The captions ("code|name") of a list's entries, in list order.
    static QStringList captions(const ListView *list);
    /// The code part of an entry's caption.
    static QString codeOf(const QString &caption);
    /// An entry's caption as people read it: "03.002. 市第一中学" for "03.002.|市第一中学".
    static QString shownCaption(const QString &caption);
    /// The summary text, one line per option.
    QStringList optionLines() const;

    // Components.
    QTabWidget *PageControl = nullptr;
    QWidget *SheetDone = nullptr;
    QWidget *SheetProject = nullptr;
    QWidget *SheetOrganise = nullptr;
    QWidget *SheetItems = nullptr;
    QWidget *SheetOrigin = nullptr;
    QWidget *SheetOther = nullptr;
    QComboBox *BudgetYear = nullptr;
    QComboBox *MoneyUnit = nullptr;
    QGroupBox *IsDeptOption = nullptr;
    QCheckBox *MaxList = nullptr;
    QCheckBox *FreeEmpty = nullptr;
    QCheckBox *OrganiseWrap = nullptr;
    QCheckBox *ProjectWrap = nullptr;
    QFrame *PanelLevel = nullptr;
    QComboBox *ItemLevel = nullptr;
    QPlainTextEdit *OptionMemo = nullptr;
    TreeView *CFB_PROJECT = nullptr;
    TreeView *CFB_ORGANISE = nullptr;
    TreeView *CFB_BUDITEM = nullptr;
    TreeView *CFB_ORIGIN = nullptr;
    ListView *ProjectList = nullptr;
    ListView *OrganiseList = nullptr;
    ListView *BudItemList = nullptr;
    ListView *OriginList = nullptr;
    /// Lists with check boxes; each entry carries the row's integer Id.
    ListView *FendOption = nullptr;
    ListView *DeptOption = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;

    int SelectedImage = -1;
    int FolderImage = -1;

    /// IsDeptOption's item index: 0 all, 1 department budgets, 2 the others.
    int deptOptionIndex() const;
    void setDeptOptionIndex(int index);
    /// Whether a tab of PageControl is shown.
    bool sheetVisible(QWidget *sheet) const;
    void setSheetVisible(QWidget *sheet, bool visible);

protected:
    void FormCreate(QObject *sender);
    void FormShow();
    void FormHide();
    void PageControlChange();
    void TreeViewExpanding(TreeView *tree, TreeNode *node, bool &allow);
    void TreeViewExpanded(TreeNode *node);
    void TreeViewCollapsed(TreeNode *node);
    void TreeViewMouseDown(TreeView *tree, Qt::MouseButton button, int x, int y);
    void ListViewDblClick(ListView *list);
    void OrganiseWrapClick();

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Loads one level of a tree (the root level for nullptr); false when the query failed
    /// (the error was shown).
    bool LoadTreeLevel(TreeView *tree, TreeNode *parent, bool preselect);
    /// Ticks or unticks a node as the user asked; returns why a tick was refused, or "".
    QString toggle(TreeView *tree, TreeNode *node, bool showRefusal);
    void DeselectNode(TreeView *tree, TreeNode *node);
    void DeselectDescendants(TreeView *tree, TreeNode *node);
    void addEntry(ListView *list, const QString &caption, TreeNode *node);
    void fillAttributes(ListView *list, const QString &table);
    static QString attributeSummary(const ListView *list, const QString &heading);
    static QString attributeCondition(const ListView *list, const QString &column);
    bool checked(const TreeNode *node) const;

    Query *m_query = nullptr;
    QButtonGroup *m_deptOption = nullptr;
    QList<int> m_dataYears;
    int m_leafImage[4] = {-1, -1, -1, -1};
    std::unique_ptr<Ui::TOpenFilterDialog> ui;
};
