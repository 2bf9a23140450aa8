#pragma once

#include "platform/data/DataError.h"

#include <QString>

class DataGrid;
class DataSet;
class TUserForm;

/// How the code editors tell the operator that a row was not stored: one message for one
/// refusal, naming the row and the cause (worded by refusalCause).
namespace CodeRefusals {

/// The row as the operator knows it: its code and name ("编码 01（教育）").
QString rowName(DataSet &dataSet, const QString &codeField, const QString &nameField);

/// Reports a refused post of \a dataSet's current row: a status line for what the operator
/// can correct (a duplicate code, a text too long, an empty name), a message box for a
/// database that refuses work (locked, full, gone) and for a row that another operator
/// changed or deleted meanwhile. \a grid gives the column titles.
void report(TUserForm *form, const DataGrid *grid, const QString &row, const DataError &error);

/// Makes a write of \a dataSet check that every field \a grid shows still holds what was
/// read, so that a second window or operator never overwrites the first silently.
void checkShownFields(DataSet &dataSet, const DataGrid *grid);

/// Whether the refusal came from another operator's change: the row is then reloaded.
inline bool isStale(const DataError &error)
{
    return error.kind() == DataError::Kind::Changed || error.kind() == DataError::Kind::Deleted;
}

} // namespace CodeRefusals
