#pragma once

#include "CellStyle.h"
#include "TitleLayout.h"
#include "tarnwick_widgets_export.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DataGridColumn;
class DataGridDelegate;
class DataGridFooter;
class DataGridFrozenView;
class DataGridRowFit;
class DataGridSums;
class DataGridHeader;
class DataGridModel;
class DataGridView;
class TextAdvances;
class WrappedTextHeights;
class DataSet;
class Field;
class QAbstractItemView;
class QModelIndex;
class QPainter;
class QRectF;
class QScrollBar;
class QTableView;

/// A data-aware grid over a DataSet, as a spreadsheet user expects it: run-time columns with
/// multi-level merged titles, pick lists, check boxes, a footer row with sums, frozen
/// columns, a per-cell draw hook, and the dataset cycle of docs/dataset.md (typing edits the
/// row, leaving the row or Enter posts, Esc cancels). Every change goes through the dataset;
/// the grid paints only the visible cells, so large datasets stay smooth.
class TW_WIDGETS_EXPORT DataGrid : public QFrame
{
    Q_OBJECT
public:
    /// What the user may do to rows from the grid.
    enum Operation {
        NoOperation = 0,
        AllowInsert = 1,
        AllowUpdate = 2,
        AllowDelete = 4,
        AllowAppend = 8,
        AllOperations = AllowInsert | AllowUpdate | AllowDelete | AllowAppend,
    };
    Q_DECLARE_FLAGS(Operations, Operation)

    /// Runs for each painted cell before the default drawing; may change \a style.
    using DrawColumnCellHandler = std::function<void(const QRect &rect, int row, DataGridColumn &column, CellStyle &style)>;
    /// Shows an error that stopped a user action (a refused post, a bad value).
    using ErrorHandler = std::function<void(DataGrid &grid, const QString &message)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    /// The dataset shown (not owned); nullptr detaches.
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }

    // Columns. Indexes count every column, visible or not, in display order.
    int columnCount() const { return int(m_columns.size()); }
    DataGridColumn *column(int index) const;
    /// Appends a column.
    DataGridColumn *addColumn(const QString &fieldName = QString(), const QString &title = QString(), int width = 64);
    /// Inserts a column before \a index (at the end when out of range).
    DataGridColumn *insertColumn(int index, const QString &fieldName = QString(), const QString &title = QString(), int width = 64);
    void moveColumn(int from, int to);
    void removeColumn(int index);
    void removeColumn(DataGridColumn *column);
    void clearColumns();
    /// Between beginColumnUpdate() and the matching endColumnUpdate() (they nest), adding,
    /// moving, removing and restyling columns lay the grid out once, at the end, instead of
    /// once per change. Code that builds many columns at once brackets the work with them;
    /// no event may be processed in between.
    void beginColumnUpdate();
    void endColumnUpdate();
    int indexOf(const DataGridColumn *column) const;
    /// The first column on \a fieldName (without regard to case), or nullptr.
    DataGridColumn *columnByFieldName(const QString &fieldName) const;
    /// Position of a column's field in the dataset, or -1.
    int fieldIndex(const DataGridColumn *column) const;
    /// The visible columns in display order.
    QList<DataGridColumn *> visibleColumns() const;

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    Operations allowedOperations() const { return m_operations; }
    void setAllowedOperations(Operations operations);
    /// Number of leading visible columns that stay put while the others scroll.
    int frozenColumns() const { return m_frozenColumns; }
    void setFrozenColumns(int count);
    int rowHeight() const;
    void setRowHeight(int height);
    /// The height of \a row on screen: rowHeight(), or more where a word-wrapped column's
    /// text needs more lines. Rows are measured when they come into sight; one asked for
    /// before is measured then, so the answer is always the row's true height.
    int rowHeightOf(int row) const;
    /// How often a row was measured for its height since creation, and how many rows wait
    /// for theirs (tests see by them that rows out of sight wait).
    int rowHeightMeasures() const;
    int rowsAwaitingHeight() const;
    /// The height a row needs to show the texts of its word-wrapped cells whole, at the
    /// columns' widths (rowHeight() at least).
    int wrappedRowHeight(int row) const;
    QFont titleFont() const;
    void setTitleFont(const QFont &font);
    QFont footerFont() const { return m_footerFont; }
    void setFooterFont(const QFont &font);
    /// 0 (no footer) or 1 (one footer row under the rows).
    int footerRowCount() const { return m_footerRows; }
    void setFooterRowCount(int rows);
    /// Whether Ctrl+Delete asks before deleting a row (it does by default).
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }

    DrawColumnCellHandler onDrawColumnCell;
    /// A page printed after the rows, on a page of its own (a chart of the table): paints
    /// into \a page of \a painter. Empty: the rows only.
    std::function<void(QPainter &painter, const QRectF &page)> printAppendix;
    /// Replaceable; by default a message box through the dialog service.
    ErrorHandler errorHandler;
    /// Called when the user types into, opens (F2) or empties (Delete) a cell that may not
    /// be changed, so the window can say why.
    std::function<void(DataGridColumn &column)> onRefusedEdit;
    /// Called when Esc gives up what was typed into a cell or a row's changes.
    std::function<void()> onEditAbandoned;
    /// Whether another row's cell may be changed, for the moves of setEditableCellMoves();
    /// unset, another row counts as the current one does.
    std::function<bool(int row, const DataGridColumn &column)> cellEditable;
    /// Tab and Enter go to the next cell the user may change, as in a spreadsheet: Tab to the
    /// right (then the next row), Enter down the same column; Shift goes back. Off by default.
    void setEditableCellMoves(bool on) { m_editableMoves = on; }
    bool editableCellMoves() const { return m_editableMoves; }

    // The current cell. The row is always the dataset's current row.
    int currentRow() const;
    /// Index of the column of the current cell, or -1.
    int selectedIndex() const { return m_currentColumn; }
    void setSelectedIndex(int index);
    DataGridColumn *selectedColumn() const { return column(m_currentColumn); }
    void setSelectedColumn(DataGridColumn *column) { setSelectedIndex(indexOf(column)); }
    /// Field name of the selected column ("" when there is none).
    QString selectedFieldName() const;
    /// The field of the selected column on the dataset's current row.
    std::optional<Field> selectedField() const;
    /// Selects the first visible column on \a fieldName.
    void setSelectedField(const QString &fieldName);
    /// Selects the first visible column the user may type into on the current row and gives
    /// the grid the keyboard focus, so that what is typed next lands there (after a new row).
    void focusFirstEditableCell();

    /// Whether the user may change \a column's cells now (grid, column and operations).
    bool canEdit(const DataGridColumn *column) const;
    /// Opens the in-place editor on the current cell with the field's text (F2).
    bool openEditor();
    bool isEditing() const { return !m_editor.isNull(); }
    QWidget *editor() const { return m_editor; }
    /// Stores the open editor's text as the user leaving the cell would; true unless refused.
    bool commitEditor();
    /// Commits the open editor of every grid under \a root (before a toolbar command posts).
    static void commitPendingEdits(QWidget *root);

    // Reading, for painting, printing and tests; none of these moves the dataset's cursor.
    /// Rows, counting an unposted insert.
    int rowCount() const;
    /// The value of \a fieldName on \a row (0-based), or an invalid QVariant.
    QVariant fieldValue(int row, const QString &fieldName) const;
    /// The text a cell shows: amounts grouped, pick-list texts for keys, "" for check boxes.
    QString cellText(int row, const DataGridColumn *column) const;
    /// The value of a check-box cell.
    bool cellChecked(int row, const DataGridColumn *column) const;
    /// The alignment a cell is drawn with.
    Qt::Alignment cellAlignment(const DataGridColumn *column) const;
    /// Whether a footer row is shown.
    bool hasFooter() const { return m_footerRows > 0; }
    /// The text of a column's footer cell (sums are cached and follow the dataset).
    QString footerText(const DataGridColumn *column) const;
    /// The value behind footerText(): a Currency, qlonglong or double sum, a qlonglong count,
    /// a static text ("###" for a sum that overflows); invalid for a column without footer.
    QVariant footerValue(const DataGridColumn *column) const;
    /// How the cell of \a row in the column at \a index is drawn: the column's font and
    /// colours, then the draw hook's changes (\a rect and \a palette as the painting has them;
    /// the grid's palette() for printing and export). A hook that throws leaves the ordinary
    /// style. The one way painting, fitting, export and printing ask for it.
    CellStyle cellStyle(int row, int index, const QRect &rect, const QPalette &palette) const;
    /// Widens \a column, when needed, until the texts of \a rows (0-based, each measured in
    /// the font it is drawn in) and of its footer cell fit; never narrows it. Costs one
    /// measure per row named, so callers name the rows that matter (visibleRows(), totals),
    /// not every row. Returns the width.
    int fitColumnWidth(DataGridColumn *column, const QList<int> &rows);
    /// The rows now in sight, top to bottom (before the grid is laid out: those its height
    /// holds from the top).
    QList<int> visibleRows() const;
    /// Title cells of the visible columns (indexes into visibleColumns()), merged.
    QList<TitleCell> titleCells() const;
    int titleLevelCount() const;

    // Parts, for the host's printing and for tests.
    QTableView *view() const;
    QTableView *frozenView() const;
    DataGridHeader *titleHeader() const { return m_header; }
    DataGridHeader *frozenTitleHeader() const { return m_frozenHeader; }
    DataGridFooter *footer() const { return m_footer; }
    DataGridModel *model() const { return m_model; }
    QScrollBar *horizontalScrollBar() const { return m_hScroll; }
    /// Rectangle of a cell in the grid's coordinates (where it is painted: frozen cells in
    /// the frozen part); empty when not visible.
    QRect cellRect(int row, int column) const;
    /// How often the columns were laid out since creation (tests use it to see that a change
    /// of the rows left the columns alone).
    int layoutCount() const { return m_layouts; }

    /// Reports an error through errorHandler.
    void reportError(const QString &message);

signals:
    /// A column's width changed (by the user or by code).
    void columnWidthsChanged();
    /// The current cell moved to another column.
    void selectedColumnChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class DataGridColumn;
    friend class DataGridModel;
    friend class DataGridView;
    friend class DataGridFrozenView;
    friend class DataGridDelegate;
    friend class DataGridFooter;
    friend class DataGridHeader;
    friend class DataGridRowFit;
    friend class RowResizes;

    // Structure.
    void columnChanged(DataGridColumn *column, bool layout);
    void columnsChanged();
    void applyColumnLayout();
    void updateFrozenGeometry();
    void updateFooterGeometry();
    void syncWidthFromSection(int logical, int newSize);
    int frozenModelColumns() const; // model columns 0..n-1 belong to the frozen part
    bool isFrozenColumn(int column) const;
    bool painting() const; // false while the dataset's controls are disabled
    /// Gives every row the height its word-wrapped cells need (DataGridRowHeights.cpp): the
    /// rows in sight at once, the others when they come into sight or in the background.
    void fitRowHeights();
    /// The same without measuring yet: every row waits for its height.
    void restartRowHeights();
    /// The same after a change of the columns, fonts or row height, unless none of them
    /// changed for a wrapped column.
    void fitRowHeightsForColumns();
    /// The model is reset: every row is measured anew after it.
    void rowSectionsReset();
    int wrappedRowHeight(int row, WrappedTextHeights &heights) const;

    // Dataset notifications (through the model).
    void dataSetReset();
    /// A row was inserted, removed or moved: \a change tells the views; the open entry and
    /// the current cell follow.
    void dataSetRowsChanged(const std::function<void()> &change);
    void dataSetRowChanged(int row);
    void dataSetCurrentChanged(int row);
    void dataSetStateChanged();
    void invalidateFooter();

    // The editing cycle (DataGridEditing.cpp).
    bool handleKey(QKeyEvent *event, bool fromEditor);
    bool goToCell(int row, int column);
    bool moveHorizontally(int step, bool wrap);
    bool moveVertically(int step);
    void nextCellAfterEnter();
    /// The next cell the user may change, to the right (\a down false, wrapping to the next
    /// row) or down the column, \a step +1 or -1; false when there is none.
    bool moveToEditableCell(bool down, int step);
    bool editableAt(int row, int column) const;
    int nextVisibleColumn(int from, int step) const;
    int firstVisibleColumn() const;
    bool startTyping(const QString &text);
    bool openEditorAt(int column, const QString *initialText);
    void closeEditorWidget();
    bool applyEntry(DataGridColumn *column, QString text, int pickIndex);
    bool applyValue(DataGridColumn *column, QString text, QVariant value, bool useText);
    bool ensureEditState();
    void toggleCheck(int column);
    bool postRow();
    void cancelRow();
    void insertRow();
    void deleteRow();
    void appendRow();
    void pressCell(const QModelIndex &index, QMouseEvent *event, QAbstractItemView *view);
    void doubleClickCell(const QModelIndex &index, QAbstractItemView *view);
    void editorFocusLost(QWidget *editor);
    void editorPicked(QWidget *editor, int index);
    void setViewCurrent(int row, int column);
    // The open editor, kept across a change of the columns (which resets the views).
    struct KeptEntry {
        DataGridColumn *column = nullptr;
        QString text;
        bool typed = false;
    };
    KeptEntry takeEntry();
    void restoreEntry(const KeptEntry &entry);
    template<class F> bool guarded(F &&action);

    DataSet *m_dataSet = nullptr;
    std::vector<std::unique_ptr<DataGridColumn>> m_columns;
    DataGridModel *m_model = nullptr;
    DataGridView *m_view = nullptr;
    DataGridFrozenView *m_frozen = nullptr;
    DataGridHeader *m_header = nullptr;
    DataGridHeader *m_frozenHeader = nullptr;
    DataGridDelegate *m_delegate = nullptr;
    DataGridDelegate *m_frozenDelegate = nullptr;
    DataGridFooter *m_footer = nullptr;
    QScrollBar *m_hScroll = nullptr;

    bool m_readOnly = false;
    Operations m_operations = AllOperations;
    int m_frozenColumns = 0;
    int m_footerRows = 0;
    QFont m_footerFont;
    bool m_editableMoves = false;
    bool m_confirmDelete = true;
    int m_currentColumn = -1;
    bool m_syncing = false;
    int m_layouts = 0;
    int m_columnUpdates = 0;      // nesting of beginColumnUpdate()
    bool m_columnsDirty = false;  // a column change waits for endColumnUpdate()
    KeptEntry m_deferredEntry;    // an open entry to give back after endColumnUpdate()
    // Advances of the texts fitted while a column update lasts, per font: the columns of a
    // sheet show the same amounts again and again, and shaping is most of a fit.
    struct FitWidths
    {
        QFont font;
        QHash<QString, int> advances; // texts that were shaped
    };
    std::vector<FitWidths> m_fitWidths;
    int advanceOf(const QFont &font, const QString &text);
    // How wide number texts are in each font the grid fits and paints in, kept while the
    // font database and the screen's resolution stay as they are.
    std::vector<std::shared_ptr<const TextAdvances>> m_numberAdvances;
    int m_numberAdvancesDpi = 0;
    bool m_watchingFonts = false;
    const TextAdvances &numberAdvances(const QFont &font);
    bool m_destroying = false;
    std::unique_ptr<DataGridRowFit> m_rowFit; // which rows have their heights, and measuring them
    bool m_holdingRows = false;   // rows above the shown ones changed height: what is shown stays put

    // The open in-place editor.
    QPointer<QWidget> m_editor;
    int m_editRow = -1;
    int m_editColumn = -1;
    QString m_editOriginal;
    bool m_editTyped = false;  // opened by typing: arrows leave the cell
    bool m_committing = false;
    QString m_pendingText;
    bool m_hasPendingText = false;

    // Footer sums, recomputed only after the dataset changed.
    mutable std::vector<QVariant> m_footerCache;
    std::unique_ptr<DataGridSums> m_sums; // the sums behind it, kept row by row
    mutable bool m_footerDirty = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataGrid::Operations)
