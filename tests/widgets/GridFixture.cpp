/*
 * Implements the fixture shared by the grid widget tests. SetUp builds the dataset, then the grid
 * over it, and shows and focuses the window so that simulated keys arrive; tests then add rows,
 * move the current cell and type. Grid errors collect in a list and message boxes are answered
 * from a queue, so nothing waits for a user.
 */
#include "GridFixture.h"

#include "platform/data/Currency.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTableView>
#include <QTest>

int measuredRowHeight(const DataGrid &grid, int row)
{
    int height = grid.rowHeight();
    for (int i = 0; i < grid.columnCount(); ++i) {
        const DataGridColumn *c = grid.column(i);
        const QString text = grid.cellText(row, c);
        if (!c->visible() || !c->wordWrap() || text.isEmpty())
            continue;
        // The cell's own style supplies the font, since a bold or larger font can wrap where the
        // grid's plain font would not.
        const QFontMetrics metrics(grid.cellStyle(row, i, QRect(), grid.palette()).font);
        const int width = std::max(c->width() - 5, 1);
        // Text that fits on one line leaves the height alone; an explicit line break has to be
        // measured however short the text is.
        if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width)
            continue;
        // The rectangle is made very tall so that only the width limits the text. A column of 120
        // wraps at 115, and a wrapped text 32 high asks for 38; the tallest cell wins.
        height = std::max(height, metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height() + 6);
    }
    return height;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget *, const QString &text, const QString &,
                                                     QMessageBox::StandardButtons, QMessageBox::Icon)
{
    // Recorded before the answer is chosen, so boxes that fall back to Ok are listed too. The
    // answer is not compared with the buttons offered.
    shown.append(text);
    if (answers.empty())
        return QMessageBox::Ok;
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
}

void GridFixture::SetUp()
{
    ds = std::make_unique<MemDataSet>();
    ds->addFieldDef(QStringLiteral("Id"), FieldType::Integer);
    ds->addFieldDef(QStringLiteral("Name"), FieldType::String, 20);
    ds->addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
    ds->addFieldDef(QStringLiteral("Flag"), FieldType::Boolean);
    ds->addFieldDef(QStringLiteral("Kind"), FieldType::Integer);
    ds->createDataSet();

    grid = std::make_unique<DataGrid>();
    grid->errorHandler = [this](DataGrid &, const QString &message) { errors.append(message); };
    idColumn = grid->addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 50);
    nameColumn = grid->addColumn(QStringLiteral("Name"), QStringLiteral("名称"), 120);
    amountColumn = grid->addColumn(QStringLiteral("Amount"), QStringLiteral("金额"), 100);
    flagColumn = grid->addColumn(QStringLiteral("Flag"), QStringLiteral("类别"), 50);
    flagColumn->setCheckBoxes(true);
    kindColumn = grid->addColumn(QStringLiteral("Kind"), QStringLiteral("性质"), 80);
    kindColumn->setKeyList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    kindColumn->setPickList({QStringLiteral("全额"), QStringLiteral("差额"), QStringLiteral("自收自支")});
    grid->setDataSet(ds.get());
    grid->resize(600, 300);
    grid->show();
    // A fatal failure here makes gtest skip the test body, so no keys are sent to a window that
    // never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    grid->activateWindow();
    grid->view()->setFocus();
}

void GridFixture::TearDown()
{
    // The grid goes first because it was given a raw pointer to the dataset.
    grid.reset();
    ds.reset();
}

void GridFixture::addRow(int id, const QString &name, const QString &amount, bool flag, int kind)
{
    ds->append();
    ds->fieldByName(QStringLiteral("Id")).setInteger(id);
    ds->fieldByName(QStringLiteral("Name")).setString(name);
    if (!amount.isEmpty())
        ds->fieldByName(QStringLiteral("Amount")).setCurrency(Currency::fromString(amount));
    ds->fieldByName(QStringLiteral("Flag")).setBoolean(flag);
    ds->fieldByName(QStringLiteral("Kind")).setInteger(kind);
    ds->post();
}

void GridFixture::select(int row, const QString &field)
{
    // Rows count from 0 in the tests and records from 1, so row 0 is record 1.
    ds->setRecNo(row + 1);
    grid->setSelectedField(field);
}

QWidget *GridFixture::focusTarget() const
{
    if (QWidget *editor = grid->editor())
        return editor;
    return grid->view();
}

void GridFixture::type(const QString &text)
{
    // The target is looked up for each character: the first may open an editor, which must then
    // receive the rest.
    for (const QChar c : text)
        QTest::keyClicks(focusTarget(), QString(c));
}

void GridFixture::key(Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(focusTarget(), k, modifiers);
}
