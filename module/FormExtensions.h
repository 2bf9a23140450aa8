#pragma once

// What one folder of the module adds to the windows of another (the charts to the reports
// and the entry form), so that the folder whose windows they are needs no include of it.

#include "tarnwick_userforms_export.h"

#include <QString>

#include <functional>

class QIODevice;
class TUserForm;

/// Called for every new form once its own creation handler has run; an extension looks at
/// the form's class and leaves the others alone.
using FormExtension = std::function<void(TUserForm &form)>;
/// Writes a file of some kind for a form (the chart of a report) to \a out, in the format
/// \a file's name asks for; true when written, else false with \a error set. The caller
/// owns the file: a batch run stages what is written and writes it only when all succeeded.
using FormFileWriter = std::function<bool(TUserForm &form, QIODevice &out, const QString &file, QString *error)>;

/// Adds \a extension for every form created from now on; returns its key for removal.
TW_USERFORMS_EXPORT int addFormExtension(FormExtension extension);
/// Removes the extension of \a key. A library that registered extensions removes them when
/// it is unloaded, since their code goes with it.
TW_USERFORMS_EXPORT void removeFormExtension(int key);
/// One extension kept registered while the library that holds its code is loaded: a folder
/// declares one at namespace scope, installs its extension through it when the library
/// loads, and the destructor removes it again when the library is unloaded.
class TW_USERFORMS_EXPORT FormExtensionSlot
{
public:
    constexpr FormExtensionSlot() = default;
    ~FormExtensionSlot();
    FormExtensionSlot(const FormExtensionSlot &) = delete;
    FormExtensionSlot &operator=(const FormExtensionSlot &) = delete;
    /// Adds \a extension unless this slot holds one already; true when it was added now.
    bool install(FormExtension extension);

private:
    int m_key = 0;
};
/// Runs every extension on \a form (TUserForm::DoCreate does this).
TW_USERFORMS_EXPORT void extendForm(TUserForm &form);
/// Registers the writer of files of \a kind ("chart"), replacing an earlier one; an empty
/// writer removes it.
TW_USERFORMS_EXPORT void setFormFileWriter(const QString &kind, FormFileWriter writer);
/// The writer of files of \a kind; empty when no folder registered one.
TW_USERFORMS_EXPORT FormFileWriter formFileWriter(const QString &kind);
