#pragma once

#include "module/UserForms.h"

#include <QString>

/// The rights the code editors ask the host for, each with the caption the host shows.
namespace CodeRights {

inline const QString Edit = QStringLiteral("Edit");
inline const QString Delete = QStringLiteral("Delete");
inline const QString Admin = QStringLiteral("Admin");

/// The caption of a right ("编辑", "删除", "核定").
QString caption(const QString &key);

/// Asks the host whether the operator holds \a key now (rights are read when they are
/// used, not when the window opened); when not, tells the user which right is missing and
/// what it stops, in a message box with \a form's caption.
bool require(TUserForm *form, const QString &key, const QString &action);

} // namespace CodeRights
