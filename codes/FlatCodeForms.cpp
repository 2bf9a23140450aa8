#include "FlatCodeForms.h"

#include "CodeCopies.h"
#include "CodeRefusals.h"
#include "CodeRights.h"
#include "CodeTransactions.h"
#include "platform/data/SqlText.h"

#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QKeyEvent>
#include <QTableView>

#include <memory>

TFlatCodeForm::TFlatCodeForm(QWidget *owner)
    : TUserForm(owner)
{
    ADOTable1 = new Table(this);
    ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    ADOTable1->afterOpen = [this](DataSet &d) { ADOTable1AfterCancel(d); };
    ADOTable1->afterPost = [this](DataSet &d) { ADOTable1AfterCancel(d); };
    ADOTable1->afterCancel = [this](DataSet &d) { ADOTable1AfterCancel(d); };
    ADOTable1->afterDelete = [this](DataSet &d) { ADOTable1AfterCancel(d); };
    ADOTable1->afterInsert = [this](DataSet &d) { ADOTable1AfterInsert(d); };
    ADOTable1->afterEdit = [this](DataSet &d) { ADOTable1AfterEdit(d); };
    ADOTable1->onPostError = [this](DataSet &d, const DataError &e, DataSet::PostErrorAction &action) {
        ADOTable1PostError(d, e, action);
    };
    // Every path that changes a row (toolbar, keys, the grid, the copy) passes these.
    ADOTable1->beforeInsert = [this](DataSet &) {
        if (!require(CodeRights::Edit, QStringLiteral("修改") + windowTitle()))
            throw SilentAbort();
    };
    ADOTable1->beforeEdit = ADOTable1->beforeInsert;
    ADOTable1->beforePost = [this](DataSet &d) { checkRowRights(d); };
    ADOTable1->beforeDelete = [this](DataSet &) {
        if (!require(CodeRights::Delete, QStringLiteral("删除") + windowTitle() + QStringLiteral("中的记录")))
            throw SilentAbort();
    };
}

void TFlatCodeForm::applyRights()
{
    EditRight = CheckRight(this, CodeRights::Edit, CodeRights::caption(CodeRights::Edit));
    DeleteRight = CheckRight(this, CodeRights::Delete, CodeRights::caption(CodeRights::Delete));
    AdminRight = !m_adminField.isEmpty() && CheckRight(this, CodeRights::Admin, CodeRights::caption(CodeRights::Admin));
    m_grid->setReadOnly(!EditRight);
    DataGrid::Operations operations = DataGrid::NoOperation;
    if (EditRight)
        operations |= DataGrid::AllowInsert | DataGrid::AllowUpdate | DataGrid::AllowAppend;
    m_grid->setAllowedOperations(operations); // deleting goes through DeleteClick
    if (!m_adminField.isEmpty())
        if (DataGridColumn *column = m_grid->columnByFieldName(m_adminField))
            column->setReadOnly(!(EditRight && AdminRight));
    RefreshColors(m_grid);
    CodeRefusals::checkShownFields(*ADOTable1, m_grid);
    if (ADOTable1->isActive()) {
        const int rows = ADOTable1->recordCount();
        SetToolButton(this, tbOpen, rows == 0 && EditRight);
        SetToolButton(this, tbAppend, EditRight);
        SetToolButton(this, tbInsert, rows != 0 && EditRight);
        SetToolButton(this, tbDelete, rows != 0 && DeleteRight);
    }
}

bool TFlatCodeForm::require(const QString &right, const QString &action)
{
    if (CodeRights::require(this, right, action))
        return true;
    // The right was withdrawn while the window was open: it follows at once.
    applyRights();
    return false;
}

void TFlatCodeForm::checkRowRights(DataSet &dataSet)
{
    m_rowRefused = false;
    if (!require(CodeRights::Edit, QStringLiteral("修改") + windowTitle()))
        throw SilentAbort();
    // A name is required; a blank one is refused here with the same words as a missing one.
    if (dataSet.fieldByName(QStringLiteral("Caption")).asString().trimmed().isEmpty()) {
        const DataGridColumn *column = m_grid->columnByFieldName(QStringLiteral("Caption"));
        CodeRefusals::report(this, m_grid, rowName(dataSet),
                             DataError(QStringLiteral("the name is empty"), DataError::Kind::Required,
                                       column ? column->fieldName() : QStringLiteral("Caption")));
        m_rowRefused = true;
        throw SilentAbort(); // the row stays for the name to be typed
    }
    if (m_adminField.isEmpty())
        return;
    const Field field = dataSet.fieldByName(m_adminField);
    if (field.asString() == m_adminValueBefore.toString())
        return;
    const DataGridColumn *column = m_grid->columnByFieldName(m_adminField);
    const QString title = column ? column->title() : m_adminField;
    if (!require(CodeRights::Admin, QStringLiteral("修改“%1”").arg(title)))
        throw SilentAbort(); // the row keeps what was typed; Cancel drops it
}

bool TFlatCodeForm::mayCopyField(const QString &fieldName) const
{
    return AdminRight || m_adminField.isEmpty() || fieldName.compare(m_adminField, Qt::CaseInsensitive) != 0;
}

void TFlatCodeForm::setCodeGrid(DataGrid *grid)
{
    m_grid = grid;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    m_grid->setTitleFont(font);
    m_grid->setFooterFont(font);
    m_grid->setDataSet(ADOTable1);
    // The grid deletes nothing by itself: Ctrl+Delete is the Delete command (below).
    m_grid->view()->installEventFilter(this);
}

bool TFlatCodeForm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_grid && watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            // Errors never leave an event handler; the command shows its own refusals.
            try {
                DeleteClick();
            } catch (const SilentAbort &) {
            } catch (const DataError &error) {
                MessageBox(this, error.message(), windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
            }
            return true;
        }
    }
    return TUserForm::eventFilter(watched, event);
}

DataGridColumn *TFlatCodeForm::idColumn() const
{
    return m_grid->columnByFieldName(QStringLiteral("Id"));
}

void TFlatCodeForm::ADOTable1AfterInsert(DataSet &dataSet)
{
    dataSet.fieldByName(QStringLiteral("Inc")).setInteger(GetInc());
    idColumn()->setReadOnly(false);
    RefreshColors(m_grid);
    ADOTable1AfterEdit(dataSet);
}

void TFlatCodeForm::ADOTable1AfterEdit(DataSet &dataSet)
{
    // What the Admin column held when the edit began: a change of it needs "Admin".
    if (!m_adminField.isEmpty())
        m_adminValueBefore = dataSet.fieldByName(m_adminField).value();
    SetToolButton(this, tbSave, true);
    SetToolButton(this, tbCancel, true);
}

void TFlatCodeForm::ADOTable1AfterCancel(DataSet &dataSet)
{
    // A saved row's Id never changes: it can be typed only into a row not yet stored.
    idColumn()->setReadOnly(true);
    RefreshColors(m_grid);
    const int rows = dataSet.recordCount();
    SetToolButton(this, tbOpen, rows == 0 && EditRight);
    SetToolButton(this, tbSave, false);
    SetToolButton(this, tbCancel, false);
    SetToolButton(this, tbInsert, rows != 0 && EditRight);
    SetToolButton(this, tbDelete, rows != 0 && DeleteRight);
    SetToolButton(this, tbRefresh, true);
    SetToolButton(this, tbPrinter, true);
    SetToolButton(this, tbPreview, true);
}

QString TFlatCodeForm::rowName(DataSet &dataSet) const
{
    return CodeRefusals::rowName(dataSet, QStringLiteral("Id"), QStringLiteral("Caption"));
}

void TFlatCodeForm::ADOTable1PostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action)
{
    // Said once, here; the row stays as typed, for correction (Cancel drops it).
    CodeRefusals::report(this, m_grid, rowName(dataSet), error);
    m_rowRefused = true;
    action = DataSet::PostErrorAction::Abort;
    if (CodeRefusals::isStale(error)) {
        // Another operator changed or deleted it: show the row as it is now.
        dataSet.cancel();
        dataSet.refresh();
        ADOTable1AfterCancel(dataSet);
    }
}

void TFlatCodeForm::SaveClick()
{
    try {
        if (ADOTable1->state() == DataSet::State::Edit || ADOTable1->state() == DataSet::State::Insert)
            ADOTable1->post();
    } catch (...) {
        // The post-error handler has already discarded the row.
    }
}

void TFlatCodeForm::AppendClick()
{
    if (!require(CodeRights::Edit, QStringLiteral("修改") + windowTitle()))
        return;
    ADOTable1->append();
    m_grid->focusFirstEditableCell();
}

void TFlatCodeForm::InsertClick()
{
    if (!require(CodeRights::Edit, QStringLiteral("修改") + windowTitle()))
        return;
    ADOTable1->insert();
    m_grid->focusFirstEditableCell();
}

void TFlatCodeForm::RefreshClick()
{
    SaveClick();
    // A row the database refused and that is still being corrected is not thrown away.
    if (ADOTable1->state() == DataSet::State::Edit || ADOTable1->state() == DataSet::State::Insert)
        return;
    if (ADOTable1->isActive())
        ADOTable1->refresh();
    else
        ADOTable1->open();
    ADOTable1AfterCancel(*ADOTable1);
}

void TFlatCodeForm::PrinterClick()
{
    PrintGrid(m_grid, windowTitle(), GetIncName(), false);
}

void TFlatCodeForm::PreviewClick()
{
    PrintGrid(m_grid, windowTitle(), GetIncName(), true);
}

void TFlatCodeForm::CancelClick()
{
    ADOTable1->cancel();
}

void TFlatCodeForm::DeleteClick()
{
    if (ADOTable1->state() == DataSet::State::Insert) {
        ADOTable1->cancel();
        return;
    }
    if (!require(CodeRights::Delete, QStringLiteral("删除") + windowTitle() + QStringLiteral("中的记录")))
        return;
    if (!ADOTable1->isActive() || ADOTable1->isEmpty() || !ConfirmDelete(this))
        return;
    // A pending edit is stored first. One the database refuses (said on the status line)
    // is dropped, since the row is to go, and must not be reported as a reference. One
    // refused for want of a right stays, with its message shown, and nothing is deleted.
    if (ADOTable1->state() == DataSet::State::Edit) {
        try {
            ADOTable1->post();
        } catch (const SilentAbort &) {
        }
        if (ADOTable1->state() != DataSet::State::Browse) {
            if (!m_rowRefused)
                return;
            ADOTable1->cancel();
        }
    }
    // The database's foreign keys are the reference check; references kept without a key
    // are looked up in the same transaction as the delete.
    struct Referenced {};
    try {
        inTransaction(*ADOTable1->connection(), [this] {
            if (referencedWithoutKey())
                throw Referenced{};
            ADOTable1->remove();
        });
    } catch (const SilentAbort &) {
        // Refused with its reason shown (a right withdrawn meanwhile).
    } catch (const DataError &error) {
        if (error.refusesAllWork() || CodeRefusals::isStale(error))
            CodeRefusals::report(this, m_grid, rowName(*ADOTable1), error);
        else
            ShowMessage(QStringLiteral("记录已被引用!"));
        if (CodeRefusals::isStale(error))
            RefreshClick();
    } catch (const Referenced &) {
        ShowMessage(QStringLiteral("记录已被引用!"));
    }
}

bool TFlatCodeForm::referencedWithoutKey()
{
    const QString id = ADOTable1->fieldByName(QStringLiteral("Id")).asString();
    for (const auto &[table, column] : std::as_const(m_unkeyedReferences)) {
        Query probe;
        probe.setConnection(ADOTable1->connection());
        probe.addSql(QStringLiteral("SELECT 1 FROM ") + table);
        probe.addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()) + QStringLiteral(" AND ") + column
                     + QStringLiteral(" = ") + sqlQuoted(id));
        probe.open();
        if (!probe.isEmpty())
            return true;
    }
    return false;
}

void TFlatCodeForm::OpenClick()
{
    if (!require(CodeRights::Edit, QStringLiteral("从其他核算单位复制") + windowTitle()))
        return;
    if (!m_adminField.isEmpty())
        AdminRight = CheckRight(this, CodeRights::Admin, CodeRights::caption(CodeRights::Admin));
    // A row being typed is stored first (a stored row ends the empty table's copy); one the
    // database refuses stays, with its reason shown, and nothing is copied over it.
    SaveClick();
    if (ADOTable1->state() != DataSet::State::Browse)
        return;
    auto query = std::make_unique<Query>(this);
    const int source = SelectCopySource(query.get(), ADOTable1->tableName(), QStringLiteral("Inc"), windowTitle());
    if (source != 0 && ADOTable1->isActive() && ADOTable1->isEmpty()) {
        CodeCopies::Request request;
        request.table = ADOTable1->tableName();
        request.sourceInc = source;
        request.targetInc = GetInc();
        request.orderBy = QStringLiteral("Id");
        request.codeField = QStringLiteral("Id");
        request.nameField = QStringLiteral("Caption");
        request.copiesField = [this](const QString &field) { return mayCopyField(field); };
        request.progress = CodeCopies::progressOf(this);
        const CodeCopies::Result result = CodeCopies::copy(*ADOTable1->connection(), request);
        SetProgress(this, 0);
        if (result.refusal)
            CodeCopies::reportRefusal(this, m_grid, *result.refusal);
        // The grid reads the copied rows once, at the end.
        if (result.rows > 0) {
            ADOTable1->refresh();
            ADOTable1->first();
        }
        ADOTable1AfterCancel(*ADOTable1);
        if (result.rows > 0) {
            QString status = CodeCopies::doneText(result.rows);
            if (result.skippedValues)
                status += QStringLiteral("您没有“核定”权限：“%1”没有复制。").arg(m_grid->columnByFieldName(m_adminField)->title());
            ShowStatus(this, status);
        }
    }
    SetToolButton(this, tbOpen, ADOTable1->isActive() && ADOTable1->isEmpty() && EditRight);
}
