#pragma once

#include <QString>
#include <Qt>

class DataGrid;
class QWidget;

/// Drives a DataGrid with the keyboard, as a user does: keys go to the open in-place
/// editor, or to the grid's view when none is open.
class GridDriver
{
public:
    explicit GridDriver(DataGrid *grid) : m_grid(grid) {}

    /// Makes a row (0-based, in the grid's order) and a column current.
    void select(int row, const QString &fieldName);
    /// Selects a column on the current row.
    void selectField(const QString &fieldName);
    /// Types text character by character.
    void type(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Types into a cell of the current row and leaves it with Tab.
    void enter(const QString &fieldName, const QString &text);
    /// Whether a cell's in-place editor is open.
    bool editing() const;
    /// The text a cell shows.
    QString text(int row, const QString &fieldName) const;

private:
    QWidget *target() const;
    DataGrid *m_grid;
};
