#include "UserForms.h"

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
    if (main.form && main.isMdiFrame && main.onCreate) {
        try {
            main.onCreate(this);
        } catch (...) {
            hostError = std::current_exception();
        }
    }
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            const auto &hook = createExceptionHook();
            if (!hook || !hook(std::current_exception()))
                throw;
        }
    }
    if (hostError)
        std::rethrow_exception(hostError);
}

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
    mainForm() = {};
}

void SetCreateExceptionHook(std::function<bool(std::exception_ptr)> hook)
{
    createExceptionHook() = std::move(hook);
}
