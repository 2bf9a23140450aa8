#pragma once

#include "BudgetImage.h"

#include <QString>

#include <functional>

class Connection;

/// For a save by an operator who may not change approved amounts (no "Admin" right, or a
/// window showing only the requested amounts): under the save's lock, puts the approved
/// amounts (核定数) and their shares by source as the database holds them now into
/// \a image, in place of what the window loaded, so that such a save never undoes an
/// approval made meanwhile. Cells and lines are matched by project, item and line number
/// (a line by the identity it had when it was loaded); a new one has no approved amount.
/// Returns why the save must stop (the window deleted a detail line that holds approved
/// money), or an empty text. \a beforeStatement sees each statement before it runs.
QString keepStoredApproval(Connection &connection, BudgetImage &image,
                           const std::function<void(const QString &)> &beforeStatement);
