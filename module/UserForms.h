#pragma once

// The contract between the module's forms and the host. The host and the module share this
// header and the library built from it, so both agree on the layout of the service block.
//
// Calling convention of the plug-in boundary:
//  - A callback is a code/context pair passed by value:
//        struct { R (*code)(void *context, Args...); void *context; }
//    The caller calls code(context, args...) and never looks at context.
//  - Texts are Unicode: UTF-8 `const char *` at the C exports of the module library,
//    QString inside the process (forms and host services).
//  - A text returned by the host's AddMenuNode belongs to the host and stays valid only
//    until the next call of that callback; the module copies it at once.
//  - Exports of libtarnwick.so are undecorated (extern "C"):
//        void InvokeInterfaceV10(TAddMenuItem AddMenuItem, TAddMenuNode AddMenuNode);
//        bool DataMaintenance(void *);
//        bool TableMaintenance(THostObject *host);
//        void ModuleTableList(TTableListCallback callback);
//        QWidget *XxxForm(QWidget *owner);   one factory per window
//  - Every factory creates its form in two phases, construct then DoCreate(), because C++
//    does not dispatch virtual calls from constructors (see CreateUserForm below).

#include "tarnwick_userforms_export.h"

#include "platform/data/FieldType.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QAbstractButton;
class QCloseEvent;
class QThread;
class DataGrid;
class Field;
class ImageList;
class Query;

/// A code/context pair: the plug-in boundary's only form of callback.
template<typename R, typename... Args>
struct TCallback
{
    R (*code)(void *context, Args...) = nullptr;
    void *context = nullptr;

    R operator()(Args... args) const { return code(context, args...); }
    /// Points the callback at \a newCode with \a newContext, as a host fills its block.
    void assign(void *newContext, R (*newCode)(void *, Args...))
    {
        code = newCode;
        context = newContext;
    }
    explicit operator bool() const { return code != nullptr; }
};

// The callbacks of the C exports (texts UTF-8).
using TAddMenuNode = TCallback<const char *, const char * /*key*/, const char * /*caption*/>;
using TAddMenuItem = TCallback<void, const char * /*definition*/>;
using TTableListCallback = TCallback<void, const char * /*table*/>;

/// The host's toolbar commands; the first eleven match the command operations in order.
enum TUserToolBar {
    tbOpen, tbSave, tbErase, tbRefresh, tbAppend, tbInsert, tbCancel, tbDelete,
    tbPrinter, tbPreview, tbFont, tbUserButton
};

/// The entries of the host's colour scheme.
enum TUserColor {
    ucEnableFore, ucEnableBack, ucReadonlyFore, ucReadonlyBack, ucDisableFore, ucDisableBack,
    ucErrorFore, ucErrorBack, ucTotalFore, ucTotalBack, ucGridBack
};

/// Part of the shared contract; no service of the module uses it.
using TThreadProcedure = TCallback<void, QThread * /*AThread*/, void * /*APointer*/>;

/// The host's record of the menu entry that opened a form.
struct TMenuEntry
{
    QString caption;
};

/// The host-service block: 23 callbacks in their fixed order, filled in by the host for
/// every form and for the object given to TableMaintenance. The module only calls them.
struct THostServices
{
    TCallback<QColor, TUserColor> GetUserColor;
    TCallback<ImageList *> GetImageList;
    TCallback<int, const QString & /*name*/> GetImageIndex;
    TCallback<TMenuEntry, QWidget * /*form*/> GetMenuEntry;
    TCallback<void, QAbstractButton * /*button*/> AddUserButton;
    TCallback<void, QObject * /*sender*/, TUserToolBar, bool /*enabled*/> SetToolButton;
    TCallback<void, QWidget * /*form*/, const QString & /*text*/> ShowStatus;
    TCallback<void, QWidget * /*form*/, int /*n*/> SetProgress;
    TCallback<void, QWidget * /*control*/> RefreshColors;
    TCallback<int> GetInc;
    TCallback<QString> GetIncName;
    TCallback<QString> GetOperator;
    TCallback<bool, QWidget * /*form*/, const QString & /*key*/, const QString & /*caption*/> CheckRight;
    TCallback<QString, int> GetTitleText;
    TCallback<QString> GetConnectionString;
    TCallback<bool, const QString & /*table*/> TableExists;
    TCallback<bool, Query *> OpenQuery;
    TCallback<QString, FieldType> GetFieldTypeName;
    TCallback<bool, const Field &> GetBoolField;
    TCallback<QString, const QString & /*key*/, bool /*perUnit*/> ReadSetting;
    TCallback<void, const QString & /*key*/, const QString & /*value*/, bool /*perUnit*/> WriteSetting;
    TCallback<int, Query *, const QString & /*table*/, const QString & /*incField*/, const QString & /*title*/> SelectCopySource;
    TCallback<void, DataGrid *, const QString & /*title*/, const QString & /*subtitle*/, bool /*preview*/> PrintGrid;
};

/// The object the host passes to TableMaintenance: the service block, and an owner for the
/// components the module creates while it works.
class TW_USERFORMS_EXPORT THostObject : public QObject, public THostServices
{
    Q_OBJECT
public:
    using QObject::QObject;
};

/// The base of every window of the module. It carries the host's services, hands each new
/// form to the host before the form initialises itself, and offers the eleven commands of
/// the host's toolbar. A form is an MDI child unless it says it is a dialog.
class TW_USERFORMS_EXPORT TUserForm : public QDialog, public THostServices
{
    Q_OBJECT
public:
    enum class FormStyle { MdiChild, Dialog };

    explicit TUserForm(QWidget *owner = nullptr);
    ~TUserForm() override;

    /// The creation notification, called once after construction (see CreateUserForm):
    /// hands the form to the registered main form, then runs OnCreate.
    virtual void DoCreate();

    virtual void OpenClick();
    virtual void SaveClick();
    virtual void EraseClick();
    virtual void RefreshClick();
    virtual void AppendClick();
    virtual void InsertClick();
    virtual void CancelClick();
    virtual void DeleteClick();
    virtual void PrinterClick();
    virtual void PreviewClick();
    virtual void FontClick();

    /// The edition of this contract; the host refuses a module of another edition.
    int Version() const { return 6; }

    /// Runs the command operation that matches a toolbar command (tbUserButton does nothing).
    void RunCommand(TUserToolBar command);

    FormStyle formStyle() const { return m_formStyle; }
    void setFormStyle(FormStyle style) { m_formStyle = style; }
    /// The help keyword the host's help system resolves ("BudgetDept.htm").
    QString helpKeyword() const { return m_helpKeyword; }
    void setHelpKeyword(const QString &keyword) { m_helpKeyword = keyword; }

    /// The form's own creation handler, called with the form as sender.
    std::function<void(QObject *sender)> OnCreate;

    // Closing never drops typed work. Every close of the form (its window, signing off,
    // quitting, close() by code) asks CloseQuery() first; a refusal keeps the form open.

    /// Whether the form may close now. With pending work it asks "保存修改吗?" (Save,
    /// Discard, Cancel): Save stores the work and closes only when that succeeded, Discard
    /// drops it, Cancel keeps the form. Open grid editors are stored first.
    virtual bool CloseQuery();
    /// Whether closing now would lose typed work. The base looks at the datasets its grids
    /// show: one in Edit or Insert with a field set is pending. A form with other unsaved
    /// state (a budget sheet's modified flag) adds it here.
    virtual bool HasPendingWork();
    /// Stores the pending work (the base posts those datasets). Returns false when that
    /// was refused; the refusal has then been shown and the work is still there.
    virtual bool SavePendingWork();
    /// Drops the pending work (the base cancels those datasets).
    virtual void DiscardPendingWork();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FormStyle m_formStyle = FormStyle::MdiChild;
    QString m_helpKeyword;
};

/// Registers the application's main form: the host does this once at start. \a onCreate
/// receives every new module form (the sender) and fills in its service block.
TW_USERFORMS_EXPORT void SetApplicationMainForm(QWidget *form, bool isMdiFrame,
                                                std::function<void(QObject *sender)> onCreate);
TW_USERFORMS_EXPORT void ClearApplicationMainForm();

/// The hook that may handle an exception raised by a form's creation handler; it returns
/// true when it handled the exception. Without a hook, the exception propagates.
TW_USERFORMS_EXPORT void SetCreateExceptionHook(std::function<bool(std::exception_ptr)> hook);

/// Two-phase creation used by every factory: construct, then DoCreate().
template<typename Form, typename... Args>
Form *CreateUserForm(QWidget *owner, Args &&...args)
{
    auto *form = new Form(owner, std::forward<Args>(args)...);
    try {
        form->DoCreate();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}
