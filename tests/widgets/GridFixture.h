#pragma once

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

/// Answers message boxes from a queue and records them; never blocks.
class ScriptedDialogs : public DialogService
{
public:
    ScriptedDialogs() { install(this); }
    ~ScriptedDialogs() override { install(nullptr); }
    QMessageBox::StandardButton message(QWidget *, const QString &text, const QString &,
                                        QMessageBox::StandardButtons, QMessageBox::Icon) override;
    int runModal(QDialog *) override { return 0; }

    std::deque<QMessageBox::StandardButton> answers;
    QStringList shown;
};

/// A row's height from its wrapped cells measured one at a time, each in the font it is
/// drawn in: what the grid must give however it shares the work between rows.
int measuredRowHeight(const DataGrid &grid, int row);

/// A shown grid over a small in-memory dataset: Id (integer), Name (text 20),
/// Amount (currency), Flag (boolean), Kind (integer, a pick-list column).
class GridFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Appends and posts a row.
    void addRow(int id, const QString &name, const QString &amount, bool flag = false, int kind = 1);
    /// Moves the current cell to the column on \a field of \a row, as code can.
    void select(int row, const QString &field);
    /// Sends keys to whatever has the focus inside the grid (editor or view).
    void type(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QWidget *focusTarget() const;
    QVariant value(int row, const QString &field) const { return grid->fieldValue(row, field); }

    ScriptedDialogs dialogs;
    std::unique_ptr<MemDataSet> ds;
    std::unique_ptr<DataGrid> grid;
    QStringList errors;
    DataGridColumn *idColumn = nullptr;
    DataGridColumn *nameColumn = nullptr;
    DataGridColumn *amountColumn = nullptr;
    DataGridColumn *flagColumn = nullptr;
    DataGridColumn *kindColumn = nullptr;
};
