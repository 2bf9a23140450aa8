// The dataset cycle of the grid: keys, moves, the in-place editor and storing entries.
#include "DataGrid.h"

#include "DataGridColumn.h"
#include "DataGridDelegate.h"
#include "DataGridFrozenView.h"
#include "DataGridModel.h"
#include "DataGridView.h"
#include "Dialogs.h"
#include "platform/data/Currency.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <vector>

// Runs the action and returns true only if it reached its end. SilentAbort gives false without a
// message; the other two handlers report first. Calls can nest: applyValue() throws SilentAbort
// when the guarded call in ensureEditState() has failed, so that one error is not reported twice.
template<class F>
bool DataGrid::guarded(F &&action)
{
    // Qt's event handlers must not throw: every dataset call made for the user ends here.
    try {
        action();
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const DataError &e) {
        // In the grid's words: the column by its title, the engine's text on a detail line.
        const DataGridColumn *column = columnByFieldName(e.field());
        // A '|' in the title becomes a space, so "Price|Net" reads "Price Net". An error without a
        // field name, or one whose field has no column, gets an empty title.
        reportError(refusalText(e, column && !e.field().isEmpty() ? column->title().replace(QLatin1Char('|'), QLatin1Char(' ')) : QString()));
    } catch (const std::exception &e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

namespace {

bool isEditState(const DataSet *ds)
{
    return ds && (ds->state() == DataSet::State::Edit || ds->state() == DataSet::State::Insert);
}

// Gives the plain value to edit, which can differ from the text the cell displays. Null becomes an
// empty text, and Currency is asked for its own text because it is not a type built into QVariant.
QString editTextOf(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.userType() == qMetaTypeId<Currency>())
        return v.value<Currency>().toString();
    return v.toString();
}

// False for a line edit or a null editor as well, so callers need not check which kind is open.
bool popupOpen(QWidget *editor)
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    return combo && combo->view() && combo->view()->isVisible();
}

} // namespace

// Has two separate key tables: the first for keys typed into the open editor, which arrive through
// the delegate's eventFilter(), the second for keys pressed on the grid itself. True means the key
// is used up, even if the action was refused; false leaves it to the editor or the caller.
bool DataGrid::handleKey(QKeyEvent *event, bool fromEditor)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;

    if (fromEditor) {
        switch (key) {
        case Qt::Key_Escape:
            // With the list dropped down, Escape belongs to the drop-down and closes just the
            // list.
            if (popupOpen(m_editor))
                return false;
            // Drops the entry without storing it. The row keeps its edit state; another Escape,
            // now on the grid, cancels the row.
            closeEditorWidget();
            if (onEditAbandoned)
                onEditAbandoned();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (popupOpen(m_editor))
                return false;
            // The order matters: the entry must be in its field before the row is posted. If
            // either step is refused, the current cell stays where it is.
            if (commitEditor() && postRow()) {
                if (m_editableMoves)
                    moveToEditableCell(true, mods & Qt::ShiftModifier ? -1 : +1);
                else
                    nextCellAfterEnter();
            }
            return true;
        case Qt::Key_Tab:
            // Moves only after the entry was accepted; a refused one is back in a reopened editor
            // by then.
            if (commitEditor())
                m_editableMoves ? moveToEditableCell(false, +1) : moveHorizontally(+1, true);
            return true;
        case Qt::Key_Backtab:
            if (commitEditor())
                m_editableMoves ? moveToEditableCell(false, -1) : moveHorizontally(-1, true);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Alt with an arrow opens a drop-down's list, and an open list needs the arrows to
            // move through its entries.
            if (alt || popupOpen(m_editor))
                return false;
            if (commitEditor()) {
                if (key == Qt::Key_Down && currentRow() == rowCount() - 1)
                    appendRow();
                else
                    moveVertically(key == Qt::Key_Up ? -1 : +1);
            }
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Opened by typing, arrows leave the cell; opened by F2, they move in the text.
            if (!m_editTyped || popupOpen(m_editor))
                return false;
            if (commitEditor())
                moveHorizontally(key == Qt::Key_Left ? -1 : +1, false);
            return true;
        case Qt::Key_F2:
            // From here on Left and Right move in the text again. commitEditor() then also judges
            // by comparison alone whether the entry was changed.
            m_editTyped = false;
            return true;
        default:
            return false;
        }
    }

    switch (key) {
    case Qt::Key_Escape:
        cancelRow();
        if (onEditAbandoned)
            onEditAbandoned();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (postRow()) {
            if (m_editableMoves)
                moveToEditableCell(true, mods & Qt::ShiftModifier ? -1 : +1);
            else
                nextCellAfterEnter();
        }
        return true;
    case Qt::Key_F2:
        // Without a handler for refusals, openEditor() is still called; it checks canEdit() itself
        // and does nothing.
        if (DataGridColumn *c = selectedColumn(); c && !canEdit(c) && currentRow() >= 0 && onRefusedEdit)
            onRefusedEdit(*c);
        else
            openEditor();
        return true;
    case Qt::Key_F4:
        if (DataGridColumn *c = selectedColumn(); c && c->hasPickList() && openEditor())
            if (auto *combo = qobject_cast<QComboBox *>(m_editor.data()))
                combo->showPopup();
        return true;
    case Qt::Key_Tab:
        m_editableMoves ? moveToEditableCell(false, +1) : moveHorizontally(+1, true);
        return true;
    case Qt::Key_Backtab:
        m_editableMoves ? moveToEditableCell(false, -1) : moveHorizontally(-1, true);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ctrl)
            return false;
        moveHorizontally(key == Qt::Key_Left ? -1 : +1, false);
        return true;
    case Qt::Key_Up:
        moveVertically(-1);
        return true;
    case Qt::Key_Down:
        if (alt) {
            if (DataGridColumn *c = selectedColumn(); c && c->hasPickList() && openEditor())
                if (auto *combo = qobject_cast<QComboBox *>(m_editor.data()))
                    combo->showPopup();
            return true;
        }
        // Down on the last row starts a new one. With no rows and a current row of -1 the test
        // holds too, as 0 - 1 is -1.
        if (currentRow() == rowCount() - 1)
            appendRow();
        else
            moveVertically(+1);
        return true;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier)
            insertRow();
        return true;
    case Qt::Key_Delete:
        if (ctrl) {
            deleteRow();
        } else if (DataGridColumn *c = selectedColumn(); c && canEdit(c) && !c->checkBoxes()
                   && currentRow() >= 0) {
            // The -1 stands for "nothing picked", so applyEntry() searches the pick list for the
            // empty text.
            applyEntry(c, QString(), -1); // like a spreadsheet: Delete empties the cell
        } else if (c && currentRow() >= 0 && onRefusedEdit) {
            onRefusedEdit(*c);
        }
        return true;
    case Qt::Key_Space:
        if (DataGridColumn *c = selectedColumn(); c && c->checkBoxes()) {
            toggleCheck(m_currentColumn);
            return true;
        }
        // In other columns a space is ordinary input and goes on to startTyping() below.
        break;
    default:
        break;
    }
    const QString text = event->text();
    // Control characters and Ctrl or Alt combinations are not text for a cell; they are left to
    // the caller.
    if (!ctrl && !alt && !text.isEmpty() && text.at(0).isPrint()) {
        startTyping(text);
        return true;
    }
    return false;
}

// True means that no row is left in edit state, including when there was none to begin with. The
// state is checked again afterwards because a call that throws nothing may still leave the row
// being edited.
bool DataGrid::postRow()
{
    if (!isEditState(m_dataSet))
        return true;
    // Enter stores the row; an untouched new row is dropped, as leaving it would.
    const bool ok = guarded([this] { m_dataSet->checkBrowseMode(); });
    return ok && !isEditState(m_dataSet);
}

void DataGrid::cancelRow()
{
    if (isEditState(m_dataSet))
        guarded([this] { m_dataSet->cancel(); });
}

void DataGrid::insertRow()
{
    if (m_readOnly || !(m_operations & AllowInsert) || !m_dataSet || !m_dataSet->isActive())
        return;
    // The open entry belongs to the row being left, so it has to be stored before the new row
    // becomes current.
    if (!commitEditor())
        return;
    guarded([this] { m_dataSet->insert(); });
}

// Does not commit an open editor itself; handleKey() has done so before it calls this from one.
void DataGrid::appendRow()
{
    if (m_readOnly || !(m_operations & AllowAppend) || !m_dataSet || !m_dataSet->isActive())
        return;
    // A new row the user has not touched yet is not followed by another one.
    if (m_dataSet->state() == DataSet::State::Insert && !m_dataSet->modified())
        return;
    guarded([this] { m_dataSet->append(); });
}

void DataGrid::deleteRow()
{
    if (m_readOnly || !(m_operations & AllowDelete) || !m_dataSet || rowCount() == 0)
        return;
    // The entry belongs to the row about to go, so it is dropped rather than stored. This comes
    // before the question, so answering no does not bring it back.
    closeEditorWidget();
    if (m_confirmDelete && !ConfirmDelete(this))
        return;
    guarded([this] { m_dataSet->remove(); });
}

// Moves dataset and view together: commit the entry, post the row being left, find the target
// again, move, then set the view. On a refusal after the commit, the view is set to the row the
// dataset is really on. Moving within the same row does not post it.
bool DataGrid::goToCell(int row, int col)
{
    if (!m_dataSet || !m_dataSet->isActive() || row < 0 || row >= rowCount())
        return false;
    if (!commitEditor())
        return false;
    // Read after the commit, since a column's onUpdateData handler may have moved the dataset.
    const int from = m_dataSet->currentRow();
    if (row != from) {
        // The implicit post may re-order the rows: find the target row again by its values.
        std::vector<QVariant> target;
        // The values are needed only when a post is due. Otherwise target stays empty and the row
        // number is used as it is.
        if (isEditState(m_dataSet)) {
            for (int f = 0; f < m_dataSet->fieldCount(); ++f)
                target.push_back(m_dataSet->valueAt(row, f));
        }
        // Compares every field, so two rows with equal values cannot be told apart; the first
        // match in search order wins.
        auto matches = [&](int r) {
            if (r < 0 || r >= rowCount())
                return false;
            for (int f = 0; f < int(target.size()); ++f)
                if (m_dataSet->valueAt(r, f) != target[size_t(f)])
                    return false;
            return true;
        };
        if (!target.empty()) {
            // An untouched new row is dropped rather than posted, as the dataset does.
            if (!guarded([this] { m_dataSet->checkBrowseMode(); }) || isEditState(m_dataSet)) {
                setViewCurrent(m_dataSet->currentRow(), m_currentColumn);
                return false;
            }
            // Example: the target is row 5 and an untouched new row at 2 is dropped. The target is
            // now row 4, which the neighbours tried first (4, then 6) find without a search
            // through all rows.
            if (!matches(row)) {
                int found = -1;
                for (int r : {row - 1, row + 1})
                    if (matches(r)) { found = r; break; }
                for (int r = 0; found < 0 && r < rowCount(); ++r)
                    if (matches(r))
                        found = r;
                // The post may have changed or removed the target row; staying on the dataset's
                // row is better than landing on an unrelated one.
                if (found < 0) {
                    setViewCurrent(m_dataSet->currentRow(), m_currentColumn);
                    return false;
                }
                row = found;
            }
        }
        // The distance is taken from the dataset's present row, not from the one it had before the
        // post.
        const bool ok = guarded([&] { m_dataSet->moveBy(row - m_dataSet->currentRow()); });
        // A move can end without an error on another row than asked for, so the result is compared
        // as well.
        if (!ok || m_dataSet->currentRow() != row) {
            setViewCurrent(m_dataSet->currentRow(), m_currentColumn);
            return false;
        }
    }
    setViewCurrent(row, col);
    return true;
}

bool DataGrid::moveVertically(int step)
{
    const int row = currentRow();
    if (row < 0)
        return false;
    // In a grid of 10 rows, a step of +1 from row 9 is clamped back to 9 and counts as no move.
    const int target = std::clamp(row + step, 0, rowCount() - 1);
    if (target == row)
        return false;
    return goToCell(target, m_currentColumn);
}

// Expects a step of +1 or -1, because the same value also steps the row when wrapping. From the
// last visible column of row 3, +1 goes to the first visible one of row 4; from the first of row
// 3, -1 goes to the last of row 2.
bool DataGrid::moveHorizontally(int step, bool wrap)
{
    const int row = currentRow();
    if (row < 0)
        return false;
    const int next = nextVisibleColumn(m_currentColumn, step);
    if (next >= 0)
        return goToCell(row, next);
    if (!wrap)
        return false;
    const int targetRow = row + step;
    if (targetRow < 0 || targetRow >= rowCount())
        return false;
    // Searching backwards from columnCount(), one past the end, gives the last visible column.
    const int col = step > 0 ? firstVisibleColumn() : nextVisibleColumn(columnCount(), -1);
    return goToCell(targetRow, col);
}

void DataGrid::nextCellAfterEnter()
{
    moveHorizontally(+1, true);
}

// Check box columns do not count as editable here, so Enter and Tab pass over them when they move
// between editable cells.
bool DataGrid::editableAt(int row, int col) const
{
    const DataGridColumn *c = column(col);
    if (!c || !c->visible() || c->checkBoxes())
        return false;
    // Without a cellEditable handler, the column's present state answers for other rows too.
    if (row == currentRow() || !cellEditable)
        return canEdit(c);
    // Another row: the window decides, since its columns' states follow the current row.
    return !m_readOnly && m_dataSet && m_dataSet->isActive() && fieldIndex(c) >= 0 && (m_operations & AllowUpdate)
           && cellEditable(row, *c);
}

// With down set, the column is kept and rows are stepped; otherwise cells are taken in reading
// order. With 3 columns, +1 from row 2, column 2 goes to row 3, column 0. The move ends at the
// first or last row without wrapping round.
bool DataGrid::moveToEditableCell(bool down, int step)
{
    const int rows = rowCount();
    const int columns = columnCount();
    int row = currentRow();
    int col = m_currentColumn;
    if (row < 0 || rows == 0 || columns == 0)
        return false;
    // At most one pass over the cells: a grid with nothing to change keeps its cell.
    for (long long left = (long long)rows * columns; left > 0; --left) {
        if (down) {
            row += step;
            if (row < 0 || row >= rows)
                return false;
        } else {
            col += step;
            if (col < 0 || col >= columns) {
                row += step;
                if (row < 0 || row >= rows)
                    return false;
                col = step > 0 ? 0 : columns - 1;
            }
        }
        if (editableAt(row, col))
            return goToCell(row, col);
    }
    return false;
}

// Puts the dataset into edit state if it is not there yet; applyValue() and startTyping() depend
// on it before they touch a value. Any error has already been reported when this returns false.
bool DataGrid::ensureEditState()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return false;
    if (isEditState(m_dataSet))
        return true;
    // With no rows there is nothing to change, so editing is refused unless the grid may add a
    // row.
    if (m_dataSet->rowCount() == 0 && !(m_operations & (AllowInsert | AllowAppend)))
        return false;
    // Handlers run by edit() may move the current column; it is put back so that the entry still
    // goes to the cell the user chose.
    const int col = m_currentColumn;
    const bool ok = guarded([this] { m_dataSet->edit(); });
    if (ok && m_currentColumn != col)
        setViewCurrent(currentRow(), col);
    return ok && isEditState(m_dataSet);
}

bool DataGrid::startTyping(const QString &text)
{
    DataGridColumn *c = selectedColumn();
    if (c && !canEdit(c) && currentRow() >= 0 && onRefusedEdit) {
        onRefusedEdit(*c);
        return true;
    }
    if (!c || c->checkBoxes() || !canEdit(c))
        return false;
    // Asked before the editor opens, so that a row which cannot be edited refuses the first
    // character instead of a finished entry.
    if (!ensureEditState())
        return false;
    if (c->hasPickList()) {
        if (!openEditorAt(m_currentColumn, nullptr))
            return false;
        if (auto *combo = qobject_cast<QComboBox *>(m_editor.data())) {
            // Chooses the first entry that begins with the typed text, ignoring case: "b" in Red,
            // Blue, Black gives 1. escape() keeps characters such as "." literal, and the ".*" is
            // needed because indexOf() matches whole entries. Without a match the present choice
            // stays.
            const int found = c->pickList().indexOf(
                QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(text) + QStringLiteral(".*"),
                                   QRegularExpression::CaseInsensitiveOption));
            if (found >= 0)
                combo->setCurrentIndex(found);
        }
        return true;
    }
    if (!openEditorAt(m_currentColumn, &text))
        return false;
    // Must follow openEditorAt(), which resets the flag. It makes Left and Right leave the cell
    // and the entry count as changed.
    m_editTyped = true;
    return true;
}

// Opens the editor on the cell's present content. The dataset is not put into edit state here;
// that waits until a changed entry is applied. An editor that is already open counts as success,
// so F4 can still drop its list down.
bool DataGrid::openEditor()
{
    DataGridColumn *c = selectedColumn();
    if (!c || c->checkBoxes() || !canEdit(c) || currentRow() < 0)
        return false;
    if (isEditing())
        return true;
    return openEditorAt(m_currentColumn, nullptr);
}

// Opens an editor on the current row, showing initialText if given, else the cell's content. An
// editor still open is closed without storing, so callers commit first where the entry matters.
bool DataGrid::openEditorAt(int col, const QString *initialText)
{
    DataGridColumn *c = column(col);
    const int row = currentRow();
    if (!c || row < 0 || row >= m_model->rowCount())
        return false;
    closeEditorWidget();
    QString original;
    if (c->hasPickList()) {
        // A pick-list cell is compared by its displayed text, since that is what the drop-down
        // holds; other cells use the raw field value.
        original = cellText(row, c);
    } else {
        const int f = fieldIndex(c);
        original = f >= 0 ? editTextOf(m_dataSet->valueAt(row, f)) : QString();
    }
    // Stays the cell's own content even when initialText is shown, so a refused text given back by
    // commitEditor() still counts as a change.
    m_editOriginal = original;
    m_pendingText = initialText ? *initialText : original;
    // Set only around view->edit(), which is when setEditorData() may fill the editor.
    m_hasPendingText = true;
    m_editTyped = false;
    m_editRow = row;
    m_editColumn = col;
    const QModelIndex index = m_model->index(row, col);
    // Frozen columns are drawn by a view of their own, and the editor has to open in the view that
    // shows the cell.
    QTableView *view = isFrozenColumn(col) ? static_cast<QTableView *>(m_frozen) : static_cast<QTableView *>(m_view);
    if (view == m_view)
        m_view->scrollTo(index);
    view->edit(index); // the delegate's createEditor records the editor in m_editor
    m_hasPendingText = false;
    if (!m_editor) {
        m_editRow = m_editColumn = -1;
        return false;
    }
    m_editor->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(m_editor.data()))
        line->end(false); // the view selects the whole text; typing must not replace it
    return true;
}

// Closes the editor without storing; commitEditor() reads the entry before it calls this.
void DataGrid::closeEditorWidget()
{
    if (!m_editor)
        return;
    QWidget *editor = m_editor;
    // Must be read before closing, which takes the focus away from the editor.
    const bool hadFocus = editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget());
    const int col = m_editColumn;
    // Cleared before the widget goes, so that the focus loss caused by closing no longer matches
    // m_editor in editorFocusLost() and commits nothing.
    m_editor = nullptr;
    m_editRow = m_editColumn = -1;
    m_editTyped = false;
    // The editor's parent tells which view owns it; the column decides only when the parent is
    // neither viewport.
    if (editor->parentWidget() == m_frozen->viewport() || (isFrozenColumn(col) && editor->parentWidget() != m_view->viewport()))
        m_frozen->closeEditorQuietly(editor);
    else
        m_view->closeEditorQuietly(editor);
    // Only if the editor had the focus: a widget the user has just clicked must keep it.
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
}

// Stores the open entry in the row's field without posting the row. True means the caller may go
// on: no editor was open, nothing was changed, or the entry was accepted.
bool DataGrid::commitEditor()
{
    if (!m_editor)
        return true;
    // Handlers and focus changes during the commit can call back into here; the false also stops a
    // goToCell() made from within.
    if (m_committing)
        return false;
    m_committing = true;
    const QString text = DataGridDelegate::editorText(m_editor);
    const int pick = DataGridDelegate::editorPickIndex(m_editor);
    // A typed entry counts as changed even if it equals the old content.
    const bool modified = m_editTyped || text != m_editOriginal;
    const int col = m_editColumn;
    const int row = m_editRow;
    const bool typed = m_editTyped;
    DataGridColumn *c = column(col);
    // Text, pick, row and column were copied above because closing resets them. The editor is gone
    // before handlers run.
    closeEditorWidget();
    const bool ok = !modified || !c || applyEntry(c, text, pick);
    m_committing = false;
    // Refused: give the text back to the user instead of losing it.
    if (!ok && currentRow() == row && column(col) == c && openEditorAt(col, &text))
        m_editTyped = typed;
    return ok;
}

// Turns a picked text into its key. With the list Open, Closed and the keys O, C, a pick of 1
// stores "C". A position beyond the keys gives null; without keys, or for a text not in the list,
// the text itself is passed on.
bool DataGrid::applyEntry(DataGridColumn *c, QString text, int pickIndex)
{
    QVariant value = text;
    bool useText = true;
    if (c->hasPickList()) {
        const QStringList keys = c->keyList();
        if (pickIndex < 0)
            pickIndex = int(c->pickList().indexOf(text));
        if (pickIndex >= 0 && !keys.isEmpty()) {
            value = pickIndex < keys.size() ? QVariant(keys.at(pickIndex)) : QVariant();
            useText = false;
        }
    }
    return applyValue(c, text, value, useText);
}

// Stores one entry in the current row: value when useText is false, else text after conversion.
// The column's onUpdateData may take over by setting handled, which counts as success. An
// exception makes the result false, and commitEditor() then reopens the editor.
bool DataGrid::applyValue(DataGridColumn *c, QString text, QVariant value, bool useText)
{
    const int row = currentRow();
    const bool ok = guarded([&] {
        if (!ensureEditState())
            throw SilentAbort();
        bool handled = false;
        if (c->onUpdateData)
            c->onUpdateData(*c, text, value, useText, handled);
        if (handled)
            return;
        // The handler may have posted and moved about; the entry goes to the current row.
        if (!ensureEditState())
            throw SilentAbort();
        Field field = m_dataSet->fieldByName(c->fieldName());
        QVariant stored = value;
        if (useText) {
            stored = text;
            // Looks the key up from the text, as applyEntry() does, since useText can still be
            // true when this point is reached.
            const QStringList keys = c->keyList();
            const int at = int(c->pickList().indexOf(text));
            if (c->hasPickList() && !keys.isEmpty() && at >= 0)
                stored = at < keys.size() ? QVariant(keys.at(at)) : QVariant();
            else if (field.type() != FieldType::String && field.type() != FieldType::Memo
                     && text.trimmed().isEmpty())
                stored = QVariant(); // an emptied number cell is a null field
        }
        // Changes the field only; the row stays in edit state until it is posted or cancelled.
        field.setValue(stored);
    });
    Q_UNUSED(row);
    return ok;
}

// Needs no editor: the new state is stored directly as a bool, with "1" or "0" as the matching
// text for onUpdateData.
void DataGrid::toggleCheck(int col)
{
    DataGridColumn *c = column(col);
    if (!c || !c->checkBoxes() || !canEdit(c) || currentRow() < 0)
        return;
    const bool now = !cellChecked(currentRow(), c);
    applyValue(c, now ? QStringLiteral("1") : QStringLiteral("0"), QVariant(now), false);
}

void DataGrid::pressCell(const QModelIndex &index, QMouseEvent *event, QAbstractItemView *view)
{
    // Comes first because taking the focus from an open editor makes it commit through
    // editorFocusLost(). A press beside the cells does this too.
    m_view->setFocus(Qt::MouseFocusReason);
    if (!index.isValid())
        return;
    const bool sameCell = index.row() == currentRow() && index.column() == m_currentColumn;
    // A refused move ends here, so a check box in a row that was not reached is not toggled.
    if (!sameCell && !goToCell(index.row(), index.column()))
        return;
    DataGridColumn *c = column(index.column());
    if (event->button() == Qt::LeftButton && c && c->checkBoxes()) {
        // Only a press on the box itself toggles it, as in a form.
        const QRect cell = view->visualRect(index);
        QStyleOptionButton opt;
        const QRect box = view->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, view);
        const Qt::Alignment a = c->alignment();
        // Repeats the placement from the delegate's paint(), margins included, so that the
        // sensitive area lies on the drawn box. The 2 pixels added on each side below turn a box
        // of 16 x 16 into a target of 20 x 20.
        QRect boxRect = QStyle::alignedRect(Qt::LeftToRight, a, box.size(), cell.adjusted(2, 1, -2, -1));
        if (boxRect.adjusted(-2, -2, 2, 2).contains(event->position().toPoint()))
            toggleCheck(index.column());
    }
}

void DataGrid::doubleClickCell(const QModelIndex &index, QAbstractItemView *view)
{
    Q_UNUSED(view);
    // The first press has already moved to the cell; if that move was refused, the cell is not
    // current and no editor opens.
    if (!index.isValid() || index.row() != currentRow() || index.column() != m_currentColumn)
        return;
    const DataGridColumn *c = column(index.column());
    if (c && !c->checkBoxes())
        openEditor();
}

void DataGrid::editorFocusLost(QWidget *editor)
{
    // An editor that loses focus because the grid is going away stores nothing.
    if (editor != m_editor || m_committing || m_destroying)
        return;
    QWidget *focus = QApplication::focusWidget();
    // Focus that moved to a child of the editor has not left it.
    if (focus && (focus == editor || editor->isAncestorOf(focus)))
        return;
    // A context menu or an open drop-down list takes the focus for a moment; the user is still
    // editing.
    if (QApplication::activePopupWidget() || popupOpen(editor))
        return;
    commitEditor();
}

// Commits as soon as an entry is picked, without posting the row. The index is not needed because
// commitEditor() reads it from the drop-down, and a signal from an editor no longer current is
// ignored.
void DataGrid::editorPicked(QWidget *editor, int index)
{
    Q_UNUSED(index);
    if (editor == m_editor)
        commitEditor();
}
