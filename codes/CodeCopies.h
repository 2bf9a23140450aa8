#pragma once

#include "platform/data/DataError.h"

#include <QString>

#include <functional>
#include <optional>

class Connection;
class DataGrid;
class TUserForm;

/// The copy of a whole code table from another accounting unit into the current unit's
/// empty table: one transaction, all rows or none.
namespace CodeCopies {

struct Request
{
    QString table;
    int sourceInc = 0;
    int targetInc = 0;
    QString orderBy;                 ///< the source's order, e.g. "Id" or "Parent, Id"
    QString codeField, nameField;    ///< name a refused row: its code and its name
    /// Whether a column is copied (every shared column but Inc unless it says no).
    std::function<bool(const QString &field)> copiesField;
    /// Told the number of rows first (done 0), then every hundred rows and at the end.
    std::function<void(int done, int total)> progress;
};

/// The row that stopped a copy and why; nothing was copied.
struct Refusal
{
    int row = 0;        ///< 1-based, in the source's order
    QString rowName;    ///< "编码 01（教育）"
    DataError error;
};

struct Result
{
    bool targetWasEmpty = true; ///< false: rows were there (another window copied): nothing done
    int rows = 0;               ///< rows copied
    bool skippedValues = false; ///< a column copiesField refused held a value somewhere
    std::optional<Refusal> refusal;
};

/// Runs the copy. A refused row, or any error, rolls everything back and is returned in
/// the result (an error before the first row has row 0). A process killed meanwhile leaves
/// the table as it was: empty.
Result copy(Connection &connection, const Request &request);

/// Tells the operator why nothing was copied, naming the row and the cause.
void reportRefusal(TUserForm *form, const DataGrid *grid, const Refusal &refusal);

/// The status line after \a rows rows were copied.
QString doneText(int rows);

/// The progress callback that drives \a form's progress display through the host.
std::function<void(int done, int total)> progressOf(TUserForm *form);

} // namespace CodeCopies
