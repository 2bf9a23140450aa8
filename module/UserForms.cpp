/*
 * Implements the life of a module form from its creation to its closing. DoCreate() passes the
 * form to the registered main form, runs its own handler and then the extensions. Closing goes
 * through closeEvent() to CloseQuery(), which settles open grid editors and then relies on the
 * three virtual pending-work methods to ask, save or discard. The main form and the exception hook
 * are shared by all forms in the process, so the host has to register them before it creates forms
 * that depend on them.
 */
#include "UserForms.h"

#include "FormExtensions.h"

#include "platform/data/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Dialogs.h"

#include <QCloseEvent>

namespace {

struct MainFormRegistration
{
    QWidget *form = nullptr;
    bool isMdiFrame = false;
    std::function<void(QObject *)> onCreate;
};

MainFormRegistration &mainForm()
{
    static MainFormRegistration registration;
    return registration;
}

std::function<bool(std::exception_ptr)> &createExceptionHook()
{
    static std::function<bool(std::exception_ptr)> hook;
    return hook;
}

bool isEditing(const DataSet *dataSet)
{
    return dataSet
           && (dataSet->state() == DataSet::State::Edit || dataSet->state() == DataSet::State::Insert);
}

// The datasets the form's grids show with a row being typed or edited, each once.
QList<DataSet *> pendingDataSets(QWidget *form)
{
    QList<DataSet *> result;
    for (DataGrid *grid : form->findChildren<DataGrid *>()) {
        DataSet *dataSet = grid->dataSet();
        // A row opened for editing but not changed does not count as pending. Two grids may show
        // the same dataset, which must be posted or cancelled once only.
        if (isEditing(dataSet) && dataSet->modified() && !result.contains(dataSet))
            result.append(dataSet);
    }
    return result;
}

} // namespace

TUserForm::TUserForm(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("UserForm"));
    resize(339, 213);
}

TUserForm::~TUserForm() = default;

void TUserForm::DoCreate()
{
    // The host learns of the form first, so the creation handler can use its services.
    std::exception_ptr hostError;
    const MainFormRegistration &main = mainForm();
    // The form is announced only to a main form registered as an MDI frame; otherwise its service
    // callbacks are not filled in here.
    if (main.form && main.isMdiFrame && main.onCreate) {
        try {
            main.onCreate(this);
        } catch (...) {
            // Held back so that OnCreate and the extensions still run; it is thrown again at the
            // end.
            hostError = std::current_exception();
        }
    }
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            const auto &hook = createExceptionHook();
            // A handled exception lets creation go on. Otherwise it leaves DoCreate() here, the
            // extensions do not run, and CreateUserForm() deletes the form.
            if (!hook || !hook(std::current_exception()))
                throw;
        }
    }
    extendForm(*this);
    if (hostError)
        std::rethrow_exception(hostError);
}

bool TUserForm::CloseQuery()
{
    // Text still in a cell editor must reach its dataset first, or the check for pending work
    // below would miss it.
    DataGrid::commitPendingEdits(this);
    // A refused entry stays in its editor, reported by the grid: keep the form.
    for (DataGrid *grid : findChildren<DataGrid *>())
        if (grid->isEditing())
            return false;
    if (!HasPendingWork())
        return true;
    const auto answer = MessageBox(this, QStringLiteral("保存修改吗?"), windowTitle(),
                                   QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                   QMessageBox::Question);
    // The result of saving decides: after a refused save the form stays open.
    if (answer == QMessageBox::Save)
        return SavePendingWork();
    if (answer == QMessageBox::Discard) {
        DiscardPendingWork();
        return true;
    }
    // Cancel ends up here, as does any answer other than Save or Discard.
    return false;
}

bool TUserForm::HasPendingWork()
{
    return !pendingDataSets(this).isEmpty();
}

bool TUserForm::SavePendingWork()
{
    // Stops at the first refusal; datasets posted before it stay posted, and a later attempt finds
    // only the remaining ones pending.
    for (DataSet *dataSet : pendingDataSets(this)) {
        try {
            dataSet->post();
        } catch (const SilentAbort &) {
            return false; // the refusal was shown where it happened
        } catch (const DataError &error) {
            MessageBox(this, error.message(), QStringLiteral("错误"), QMessageBox::Ok,
                       QMessageBox::Critical);
            return false;
        }
        // post() can return without an exception and still leave the row in Edit or Insert, so the
        // state is checked as well.
        if (isEditing(dataSet))
            return false; // a handler kept the row for correction
    }
    return true;
}

void TUserForm::DiscardPendingWork()
{
    for (DataSet *dataSet : pendingDataSets(this))
        dataSet->cancel();
}

void TUserForm::closeEvent(QCloseEvent *event)
{
    // Starts as false so that an exception from CloseQuery() keeps the form open.
    bool mayClose = false;
    try {
        mayClose = CloseQuery();
    } catch (const SilentAbort &) {
    } catch (const DataError &error) {
        // A close event must not throw; the work stays and the error is shown.
        MessageBox(this, error.message(), QStringLiteral("错误"), QMessageBox::Ok,
                   QMessageBox::Critical);
    }
    if (!mayClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The commands do nothing by default, so a form overrides just those it supports and RunCommand()
// can call any of them.
void TUserForm::OpenClick() {}
void TUserForm::SaveClick() {}
void TUserForm::EraseClick() {}
void TUserForm::RefreshClick() {}
void TUserForm::AppendClick() {}
void TUserForm::InsertClick() {}
void TUserForm::CancelClick() {}
void TUserForm::DeleteClick() {}
void TUserForm::PrinterClick() {}
void TUserForm::PreviewClick() {}
void TUserForm::FontClick() {}

void TUserForm::RunCommand(TUserToolBar command)
{
    switch (command) {
    case tbOpen: OpenClick(); break;
    case tbSave: SaveClick(); break;
    case tbErase: EraseClick(); break;
    case tbRefresh: RefreshClick(); break;
    case tbAppend: AppendClick(); break;
    case tbInsert: InsertClick(); break;
    case tbCancel: CancelClick(); break;
    case tbDelete: DeleteClick(); break;
    case tbPrinter: PrinterClick(); break;
    case tbPreview: PreviewClick(); break;
    case tbFont: FontClick(); break;
    case tbUserButton: break;
    }
}

void SetApplicationMainForm(QWidget *form, bool isMdiFrame, std::function<void(QObject *)> onCreate)
{
    mainForm() = {form, isMdiFrame, std::move(onCreate)};
}

void ClearApplicationMainForm()
{
    // Also drops the onCreate function with everything it captured; forms created afterwards are
    // not announced to a host.
    mainForm() = {};
}

void SetCreateExceptionHook(std::function<bool(std::exception_ptr)> hook)
{
    createExceptionHook() = std::move(hook);
}
