#pragma once

#include "BudgetHistory.h"
#include "BudgetImage.h"

#include "module/ModuleExport.h"
#include "module/UserForms.h"
#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CellStyle;
class DataGrid;
class DataGridColumn;
class MemDataSet;
class QFrame;
class QTabWidget;
class QToolButton;
class TOrganiseOpen;
class TSelectBudgetItem;
class TSelectOrigin;
namespace Ui { class TMoneyBudget; }

/// The budget entry form: one organisation's budget for a year (or the read-only roll-up of
/// a group or of the whole unit), one row per project, one column pair (requested, approved)
/// per item or organisation, one column per funding source, and the detail lines of the
/// special projects on a second page.
///
/// The implementation is split by concern: MoneyBudgets.cpp (creation and columns),
/// MoneyBudgetsLoad.cpp (choice, access and column structure), MoneyBudgetsFigures.cpp
/// (amounts and roll-up), MoneyBudgetsEditing.cpp (editing rules), MoneyBudgetsSave.cpp,
/// MoneyBudgetsPickers.cpp and MoneyBudgetsCommands.cpp (save, pickers, line commands).
class TMoneyBudget : public TUserForm
{
    Q_OBJECT
public:
    /// One column pair of BudgetGrid: the fields Ask_<Index> and Money_<Index>.
    struct ItemColumn
    {
        int Index = 0;                       ///< 0..63, the list's length when added
        QString ItemId;                      ///< empty: the column stands for a whole organisation
        QString OrgId;                       ///< amounts of every organisation below this id belong here
        DataGridColumn *AskColumn = nullptr;   ///< on Ask_<Index>, or none
        DataGridColumn *MoneyColumn = nullptr; ///< on Money_<Index>, or none
    };
    /// One funding-source column on both grids: the field Ori_<Index>.
    struct OriginColumn
    {
        int Index = 0;                       ///< 0..31
        QString OriginId;                    ///< CFB_ORIGIN.Id
        DataGridColumn *BudgetColumn = nullptr;
        DataGridColumn *ProjectColumn = nullptr;
    };

    /// Fields the datasets hold from creation on, so no column ever names a missing field.
    static constexpr int MaxItemColumns = 64;
    static constexpr int MaxOriginColumns = 32;
    /// Id of the grand-total row of BudgetDataSet.
    static const QString TotalRowId;

    explicit TMoneyBudget(QWidget *owner = nullptr);
    ~TMoneyBudget() override;

    // Toolbar commands.
    void OpenClick() override;      ///< load (MoneyBudgetsLoad.cpp)
    void SaveClick() override;      ///< MoneyBudgetsSave.cpp
    void AppendClick() override;    ///< MoneyBudgetsCommands.cpp
    void InsertClick() override;
    void CancelClick() override;
    void DeleteClick() override;
    void PrinterClick() override;
    void PreviewClick() override;

    // Column structure.
    /// Appends an ItemColumn and creates its grid columns left of the totals.
    void AddItemColumns(QString ItemId, QString OrgId, QString Title);
    /// Appends an OriginColumn and creates its column on both grids.
    void AddOriginColumns(QString OriginId, QString Name);
    /// Deletes every item column and the total columns; frees the records.
    void RemoveItemColumns();
    /// Deletes every source column of both grids; frees the records.
    void RemoveOriginColumns();

    // Editing rules (MoneyBudgetsEditing.cpp).
    void BudgetDataSetAfterScroll(DataSet &dataSet);
    void BudgetDataSetPostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action);
    void BudgetGridColumnsUpdateData(DataGridColumn &column, QString &text, QVariant &value, bool &useText, bool &handled);
    void BudgetGridExplainUpdateData(DataGridColumn &column, QString &text, QVariant &value, bool &useText, bool &handled);
    void BudgetGridDrawColumnCell(const QRect &rect, int row, DataGridColumn &column, CellStyle &style);
    void ProjectGridDrawColumnCell(const QRect &rect, int row, DataGridColumn &column, CellStyle &style);
    void ProjectDataSetBeforeInsert(DataSet &dataSet);
    void ProjectDataSetAfterInsert(DataSet &dataSet);
    void ProjectDataSetAfterEdit(DataSet &dataSet);
    void ProjectDataSetBeforePost(DataSet &dataSet);
    /// Also AfterCancel and AfterDelete.
    void ProjectDataSetAfterPost(DataSet &dataSet);
    void ProjectDataSetPostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action);
    void ProjectGridColumnsUpdateData(DataGridColumn &column, QString &text, QVariant &value, bool &useText, bool &handled);
    /// Carries a change of a detail line's amounts into the row of project \a ProId and every
    /// row above it. \a Mode: a source field that takes \a MoneyDelta; "+" or "-" to add or take
    /// the current line's per-source amounts; a text of at most one character for neither.
    void ApplyLineChange(const QString &ProId, const QString &ItemId, const QString &Mode,
                         Currency AskDelta, Currency MoneyDelta);
    /// Carries a change of one per-source amount of a line into the same rows; the own
    /// source takes the opposite change.
    void ApplySourceChange(const QString &ProId, const QString &SourceField, Currency Delta);

    // Pickers and pages (MoneyBudgetsPickers.cpp).
    void BtnBudItemClick(QObject *sender);
    void BtnOriginClick(QObject *sender);
    void PageControlChange(QObject *sender);

    /// Opens the organisation picker on the year being worked on, then where the last
    /// picker of this database, unit and operator was left.
    void startPicker();
    /// Remembers an accepted choice for the next window's picker.
    void keepPickerChoice();
    QByteArray pickerKey();
    /// Loads the budget of \a id ("." the whole unit) for \a year, as Open does after that
    /// choice (unsaved work is asked about first); false when nothing was loaded. Other
    /// folders' commands show what they wrote with it (the roll-over).
    bool showBudget(const QString &id, int year);

    // Lookups, hashed.
    /// Record number (in Id order) of the BudgetDataSet row with \a id; 0 when there is none.
    int budgetRecNo(const QString &id) const;
    /// The first ItemColumn (list order) for item \a itemId, or nullptr.
    ItemColumn *itemColumnOf(const QString &itemId) const;
    /// The OriginColumn of source \a originId, or nullptr.
    OriginColumn *originColumnOf(const QString &originId) const;

    // Components.
    QTabWidget *PageControl = nullptr;
    QWidget *BudgetSheet = nullptr;
    DataGrid *BudgetGrid = nullptr;
    QWidget *ProjectSheet = nullptr;
    DataGrid *ProjectGrid = nullptr;
    QFrame *PanelButtom = nullptr;
    QToolButton *BtnBudItem = nullptr;
    QToolButton *BtnOrigin = nullptr;
    Query *ADOQuery = nullptr;
    MemDataSet *BudgetDataSet = nullptr;
    MemDataSet *ProjectDataSet = nullptr;

    // Working state.
    bool NoEditRight = false;
    bool NoAdminRight = false;
    bool NoOriginRight = false;
    bool Locked = false;
    bool Modified = false;
    int EditYear = 0;
    int WorkingYear = 0;
    int DeptCount = 0;
    TOrganiseOpen *OrganisePicker = nullptr;
    TSelectBudgetItem *ItemSelector = nullptr;
    TSelectOrigin *OriginSelector = nullptr;
    std::vector<std::unique_ptr<ItemColumn>> ItemColumns;
    std::vector<std::unique_ptr<OriginColumn>> OriginColumns;
    /// What a load describes. The save replaces exactly what the window loaded:
    ///  - the organisation OrganiseId (empty: the whole unit) in the year WorkingYear;
    ///  - the projects: the rows of BudgetDataSet other than TotalRowId (the project rows,
    ///    read with the department filter); loadedProjectIds() lists them as loaded;
    ///  - the items: the ItemId of every ItemColumns record (those added by the item picker
    ///    after the load come after loadedItemCount() records);
    ///  - the sources: the OriginId of every OriginColumns record (the first
    ///    loadedOriginCount() were loaded, the rest added by the source picker);
    ///  - the detail lines: the rows of ProjectDataSet.
    ///  Amounts of the organisation outside these (an item beyond the 64 columns, a source
    ///  beyond 32) are not on the form; only SummaryMode false and a non-empty OrganiseId
    ///  describe a budget that may be saved at all.
    QString OrganiseId;
    QString OrganiseLabel;
    QString OwnOriginId;
    QString OwnOriginField;
    bool SummaryMode = false;
    bool AskAsBudget = false;
    bool DataLessAsk = false;
    QString ColumnTitlePrefix;
    DataGridColumn *AskTotalColumn = nullptr;
    DataGridColumn *MoneyTotalColumn = nullptr;
    DataGridColumn *OrgIdColumn = nullptr;
    DataGridColumn *ProIdColumn = nullptr;
    DataGridColumn *ItemIdColumn = nullptr;
    /// Project and item of the line on which a new detail line was last started.
    QString NewLineProId;
    QString NewLineItemId;
    /// Whether amounts of the load were matched to columns by item (always for a single
    /// organisation; in summary only for organisation × item columns).
    bool ItemsLevel = true;
    /// The picker's amount kinds at the last load, so columns added later match the layout.
    bool ShowAsk = false;
    bool ShowMoney = true;

    // Saving (MoneyBudgetsSave.cpp).
    /// Whether what is loaded may be saved: one organisation's budget, not locked.
    bool canSave() const;
    /// The rows the save writes back, as the window holds them now.
    BudgetImage budgetImage() const;
    /// Saves; true when the budget is stored. A failure has been shown.
    bool saveBudget();
    /// Reads the operator's rights now: why nothing may be saved (empty when the save may
    /// go on), and in \a keepApproval whether the save keeps the stored approved amounts.
    QString saveRightsRefusal(bool &keepApproval);
    /// The change warning: who saved meanwhile and when (from the history), and which
    /// figures a save replaces.
    QString replaceQuestion(bool keepApproval);
    /// After a save: every line's LoadedKey becomes the identity it is stored under.
    void storedLineKeys();
    /// "数据保存失败!" with \a reason, in a box titled with the program's name.
    void showSaveFailure(const QString &reason);
    /// Reads the loaded budget again, asking first when that drops typed work.
    void RefreshClick() override;
    /// The fingerprint of the organisation's stored rows of the year; empty when unknown.
    QByteArray storedFingerprint();
    /// Unsaved changes count as pending work when the window is closed or a new budget opened.
    bool HasPendingWork() override;
    bool SavePendingWork() override;
    void DiscardPendingWork() override;
    // Line commands and printing (MoneyBudgetsCommands.cpp).
    /// Whether detail lines may be added, inserted and deleted now.
    bool lineCommandsAllowed() const;
    /// Prints or previews the grid of the active page with the year and organisation.
    void printActivePage(bool preview);
    /// A summary's detail lines are read when they are first shown (their page, a print or
    /// export of it): reads them now if they are still unread. Nothing for one organisation.
    void readPendingLines();
    /// OpenClick, then a roll-up's lines, all from one committed state (the batch's read).
    void openWithLines();

    // Restore (MoneyBudgetsRestore.cpp); the history window itself is history/'s.
    /// Loads what version \a version of \a organiseId's budget of \a year stored, as unsaved
    /// edits over what is stored now; the next save records a restore. False, with the reason
    /// shown, when there is nothing to restore or the load failed.
    bool restoreVersion(const QString &organiseId, int year, int version);
    /// What the next save records in the history (a restore, an import); a load or a save
    /// sets it back to a plain save.
    void setNextSaveKind(BudgetHistoryKind kind, int fromVersion = 0);
    BudgetHistoryKind nextSaveKind() const { return m_saveKind; }

    /// Projects, item and source records as the last successful load left them.
    QStringList loadedProjectIds() const;
    int loadedItemCount() const { return m_loadedItemCount; }
    /// Why the loaded budget may only be viewed; empty when it is editable.
    const QString &lockReason() const { return m_lockReason; }
    int loadedOriginCount() const { return m_loadedOriginCount; }

signals:
    /// A load has finished (also one that failed midway); the toolbar is set.
    void budgetLoaded();

protected:
    void FormCreate(QObject *sender);
    void FormDestroy(QObject *sender);

private:
    // Status texts and the Cancel command (MoneyBudgetsStatus.cpp).
    /// Hooks the grids' refusals, Esc and moves to the window's rules.
    void connectStatusTexts();
    /// Why \a column of \a grid may not be typed into on the current row.
    QString readOnlyReason(const DataGrid *grid, const DataGridColumn &column) const;
    /// Whether a BudgetGrid cell of another row may be typed into (the AfterScroll rules).
    bool budgetCellEditable(int row, const DataGridColumn &column) const;
    /// Shows a refusal on the status line; Esc clears it again.
    void showRefusal(const QString &text);
    /// tbCancel: on exactly while the active page holds an edit that Cancel can give up.
    void cancelCommandState();
    /// The status line after a save of \a image.
    QString savedText(const BudgetImage &image) const;

    /// The rights and the three settings the window works by; read at creation and again at
    /// every load, so a window follows a changed setting or right from its next load on.
    void readRightsAndSettings();
    /// DeptCount from the unit's departments.
    void readDeptCount();
    // Load steps (MoneyBudgetsLoad.cpp, MoneyBudgetsFigures.cpp).
    void loadBudget();
    void resetForLoad();
    void decideAccess();
    void loadProjectRows();
    void buildSingleColumns();
    void buildSummaryColumns();
    /// The summary's item pick list: the items of the loaded lines (all the read-only
    /// sheet's pick list shows).
    void summaryItemPicks();
    /// Whether the summary's scope holds detail lines this year (its page is shown then).
    bool summaryHasLines();
    /// The sums by project and source of the loaded scope and year, into m_sourceSums (a
    /// summary reads them once, before the source columns).
    void readSourceSums();
    void loadLastYear();
    void loadAmounts();
    /// A summary's amounts when its columns are whole organisations, summed by the database
    /// by project and column; false when a column is of another kind.
    bool loadColumnSums();
    void loadSourceAmounts();
    /// The detail lines, and their shares by source; the progress display goes from
    /// \a progressFrom to \a progressTo over each.
    void loadProjectLines(int progressFrom = 70, int progressTo = 80);
    void loadProjectLineSources(int progressFrom = 80, int progressTo = 90);
    void rollUpGroups();
    void finishLoad();
    void showIntermediate();
    /// Widens the amount columns of both grids to the amounts in sight, the grand total and
    /// the footer sums, so no amount is cut.
    void fitAmountColumns();
    /// After an edit, once the grids are at rest: the same for the grand total, the current
    /// row and the current line (and the footer sums).
    void fitAmountColumnsAfterEdit();
    void fitAmountColumns(const QList<int> &budgetRows, const QList<int> &lineRows);
    /// A read-only total column before Explain, styled like it in bold.
    DataGridColumn *addTotalColumn(const QString &field, const QString &title);
    /// The organisation line of the figure statements: exact for one organisation, a
    /// literal prefix for a group, none for the whole unit.
    QString organisationLine(const QString &column = QStringLiteral("Org_Id")) const;
    /// Runs ADOQuery with \a lines; false (and no rows) when it fails.
    bool runQuery(const QStringList &lines);
    /// \a head, the organisation line (if any), then \a tail.
    QStringList figureStatement(QStringList head, const QStringList &tail) const;
    /// The first ItemColumn (list order) whose OrgId is a prefix of \a orgId and, at the
    /// items level, whose ItemId is \a itemId; nullptr when none.
    ItemColumn *matchItemColumn(const QString &orgId, const QString &itemId) const;
    /// Takes the save's fingerprint of what was loaded (MoneyBudgetsSave.cpp): in the load's
    /// snapshot, once; without a snapshot, once before the figures are read and once after,
    /// so a save by someone else in between is seen.
    void loadStarting();
    void loadFinished();
    /// The working year's rows of \a table (CFB_BUDMAIN, CFB_BUDEXT or CFB_ORIEXT) as the
    /// figure statements read them: the table, or during a restore the kept rows standing in
    /// for it.
    QString figureTable(const QString &table) const;
    /// During a restore: the line that adds the kept rows' \a column values of \a table to
    /// the codes a load makes columns for ("OR Inc = ... AND Id IN (...)"); none otherwise.
    QStringList restoredIds(const QString &table, const QString &column) const;
    /// After a restore load: how many kept rows the window has no cell for.
    int restoreMisfits(const BudgetContent &content) const;

    // Editing helpers (MoneyBudgetsEditing.cpp).
    /// Adds \a change to each row from \a proId up its Parent links; \a change edits the
    /// current row. The cursor returns to where it was.
    void walkAncestors(const QString &proId, const std::function<void(bool first)> &change);
    void markModified();
    /// The currency typed into a cell (empty is 0); nullopt, with the reason on the status
    /// line, for a malformed entry.
    std::optional<Currency> typedAmount(const QString &text);
    /// Gives the lines between \a oldNum and \a newNum their new numbers around the current
    /// line, which stays current and in edit state.
    void renumberLines(qint64 oldNum, qint64 newNum);
    /// The line commands of the toolbar after a line was posted, cancelled or deleted.
    void lineCommandsState(DataSet &dataSet);
    /// The source field that takes a change of the current row's approved amount: the one
    /// (on the grid \a column names) carrying the whole amount, else OwnOriginField.
    QString carryingSource(DataSet &dataSet, DataGridColumn *OriginColumn::*column) const;

    QHash<QString, int> m_rowById;                   // BudgetDataSet Id -> record number
    QHash<QString, int> m_itemColumnByKey;           // OrgId + '\n' + ItemId -> first index
    mutable QHash<QString, QHash<QString, int>> m_matchedColumns; // matchItemColumn's answers, -1 for none
    QHash<QString, int> m_itemColumnByItem;          // ItemId -> first index
    QHash<QString, int> m_originColumnById;          // OriginId -> index
    QHash<QString, int> m_lineByKey;                 // Num, Org_Id, Pro_Id, Item_Id -> line of the load
    struct SourceSum
    {
        QString projectId, originId;
        Currency money;
    };
    std::vector<SourceSum> m_sourceSums;             // the load's sums by source, by project and source
    bool m_linesPending = false;                     // a summary's detail lines not read yet
    QStringList m_loadedProjectIds;
    int m_loadedItemCount = 0;
    int m_loadedOriginCount = 0;
    bool m_loading = false;
    /// A statement of the last load failed: what the window shows is not the whole budget,
    /// and saving it would drop the rest.
    bool m_loadFailed = false;
    bool m_departmentMode = false;                   // the organisation's IsDept
    /// Why the loaded budget may only be viewed, for the status line; empty when editable.
    QString m_lockReason;
    QHash<DataGridColumn *, int> m_declaredWidths;   // amount columns that outlive a load
    bool m_fitPending = false;                       // fitAmountColumnsAfterEdit() is queued
    std::unique_ptr<Ui::TMoneyBudget> ui;
    QString m_refusalText;                           // the refusal on the status line, for Esc
    std::optional<bool> m_cancelEnabled;             // what tbCancel was last set to
    QByteArray m_loadedFingerprint;                  // of the stored budget the window loaded or saved
    int m_restoreRows = 0;                           // during a restore load: the version whose kept rows are read
    BudgetHistoryKind m_saveKind = BudgetHistoryKind::Save;
    int m_saveFromVersion = 0;
};

/// The factory the host's menu entry names: creates the entry form and shows it.
TARNWICK_EXPORT QWidget *MoneyBudgetForm(QWidget *owner);
