// Rows measured for their heights as they come into sight: what is shown is what measuring
// every row at once shows, rows out of sight wait, and a height asked for is the true one.
#include "GridFixture.h"
#include "tests/support/Figures.h"
#include "tests/support/GridDriver.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <functional>
#include <random>

namespace {

constexpr int Rows = 300;

/// Notes of each row's own, from one line to a dozen at the column's width; some empty.
QString noteOf(int row)
{
    if (row % 11 == 5)
        return {};
    QStringList parts;
    for (int i = 0; i <= row % 9; ++i)
        parts << QStringLiteral("项目%1: 办公设备购置%2万元").arg(row).arg(i * 3);
    return parts.join(row % 4 == 0 ? QStringLiteral("\n") : QStringLiteral(", "));
}

QFont larger(QFont font)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() + 5);
    else
        font.setPointSizeF(font.pointSizeF() + 4);
    return font;
}

/// A shown grid over rows with long wrapped notes and a frozen code column, as a report.
struct NotesGrid
{
    NotesGrid()
    {
        ds->addFieldDef(QStringLiteral("Id"), FieldType::Integer);
        ds->addFieldDef(QStringLiteral("Notes"), FieldType::String, 400);
        ds->createDataSet();
        for (int row = 0; row < Rows; ++row) {
            ds->append();
            ds->field(0).setInteger(row);
            ds->field(1).setString(noteOf(row));
            ds->post();
        }
        ds->first();
        grid->addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 50);
        notes = grid->addColumn(QStringLiteral("Notes"), QStringLiteral("说明"), 140);
        notes->setWordWrap(true);
        grid->setFrozenColumns(1);
        grid->resize(420, 480);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    /// Shows the rows. From here on no event runs unless a test lets it, so the rows out of
    /// sight wait.
    void bind() { grid->setDataSet(ds.get()); }

    /// The rows taken anew, as a report's refresh hands them over.
    void refresh()
    {
        ds->disableControls();
        ds->enableControls();
    }

    /// Lets the background measure the rest.
    bool finish() const
    {
        return QTest::qWaitFor([this] { return grid->rowsAwaitingHeight() == 0; }, 10000);
    }

    QImage shown() const { return grid->view()->viewport()->grab().toImage(); }
    QImage shownFrozen() const { return grid->frozenView()->viewport()->grab().toImage(); }

    std::unique_ptr<MemDataSet> ds = std::make_unique<MemDataSet>();
    std::unique_ptr<DataGrid> grid = std::make_unique<DataGrid>();
    DataGridColumn *notes = nullptr;
};

/// The rows the view shows now, by its own positions (asking the grid would measure them).
QList<int> rowsInSight(const DataGrid &grid)
{
    const QHeaderView *rows = grid.view()->verticalHeader();
    const int height = grid.view()->viewport()->height();
    QList<int> sight;
    for (int row = rows->logicalIndexAt(0); row >= 0 && row < grid.rowCount() && rows->sectionViewportPosition(row) < height; ++row)
        sight << row;
    return sight;
}

/// Every row in sight has its true height in both parts, and both parts show the same rows.
void expectShownRowsMeasured(const DataGrid &grid, const std::string &step)
{
    const QList<int> sight = rowsInSight(grid);
    ASSERT_FALSE(sight.isEmpty()) << step;
    for (int row : sight) {
        EXPECT_EQ(grid.view()->rowHeight(row), measuredRowHeight(grid, row)) << step << ", row " << row;
        EXPECT_EQ(grid.frozenView()->rowHeight(row), grid.view()->rowHeight(row)) << step << ", row " << row;
    }
    EXPECT_EQ(grid.frozenView()->verticalHeader()->offset(), grid.view()->verticalHeader()->offset()) << step;
}

/// Every row, in sight or not, has its true height.
void expectEveryRowMeasured(const DataGrid &grid, const std::string &step)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        ASSERT_EQ(grid.view()->rowHeight(row), measuredRowHeight(grid, row)) << step << ", row " << row;
        ASSERT_EQ(grid.frozenView()->rowHeight(row), grid.view()->rowHeight(row)) << step << ", row " << row;
    }
    // Scrolled by pixels, the scroll bar stands for the true heights (by rows, it counts rows).
    const QScrollBar *bar = grid.view()->verticalScrollBar();
    if (grid.view()->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        EXPECT_EQ(bar->maximum(), grid.view()->verticalHeader()->length() - grid.view()->viewport()->height()) << step;
    }
}

} // namespace

TEST(DataGridRowHeights, ARefreshMeasuresTheRowsInSightAndARowAskedForAtOnce)
{
    NotesGrid g;
    g.bind();
    const int far = Rows - 2;
    ASSERT_GT(measuredRowHeight(*g.grid, far), g.grid->rowHeight());
    const int before = g.grid->rowHeightMeasures();
    g.refresh();
    const int measured = g.grid->rowHeightMeasures() - before;
    const QList<int> sight = rowsInSight(*g.grid);
    expectShownRowsMeasured(*g.grid, "after the refresh");
    EXPECT_LT(measured, 2 * sight.size());
    EXPECT_EQ(g.grid->rowsAwaitingHeight(), Rows - measured);
    EXPECT_EQ(g.grid->view()->rowHeight(far), g.grid->rowHeight()); // not measured yet

    // Painting measures nothing more: the rows shown have their heights already.
    g.grid->grab();
    EXPECT_EQ(g.grid->rowHeightMeasures() - before, measured);

    // A height asked for is the true one, and the row keeps it in both parts.
    EXPECT_EQ(g.grid->rowHeightOf(far), measuredRowHeight(*g.grid, far));
    EXPECT_EQ(g.grid->view()->rowHeight(far), g.grid->rowHeightOf(far));
    EXPECT_EQ(g.grid->frozenView()->rowHeight(far), g.grid->rowHeightOf(far));
    EXPECT_EQ(g.grid->rowsAwaitingHeight(), Rows - measured - 1);
    // So is a cell's rectangle: the frozen cell level with the wrapped one.
    const QRect frozen = g.grid->cellRect(far - 1, 0);
    EXPECT_EQ(frozen.height(), g.grid->cellRect(far - 1, 1).height());
    EXPECT_EQ(frozen.height() + 1, measuredRowHeight(*g.grid, far - 1)); // less the grid line
}

TEST(DataGridRowHeights, KeysShowWhatMeasuringEveryRowShows)
{
    NotesGrid lazy, eager;
    lazy.bind();
    eager.bind();
    for (int row = 0; row < Rows; ++row)
        eager.grid->rowHeightOf(row); // as the grid did at every refresh before
    ASSERT_EQ(eager.grid->rowsAwaitingHeight(), 0);
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus(); // both grids paint their current cell alike
    GridDriver lazyKeys(lazy.grid.get()), eagerKeys(eager.grid.get());

    struct Step
    {
        const char *name;
        std::function<void(GridDriver &)> move;
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier, int times = 1) {
        return [=](GridDriver &keys) {
            for (int i = 0; i < times; ++i)
                keys.key(k, m);
        };
    };
    const Step steps[] = {
        {"at the top", [](GridDriver &) {}},
        {"Page Down twice", key(Qt::Key_PageDown, Qt::NoModifier, 2)},
        {"Ctrl+End", key(Qt::Key_End, Qt::ControlModifier)},
        {"Page Up", key(Qt::Key_PageUp)},
        {"Up three times", key(Qt::Key_Up, Qt::NoModifier, 3)},
        {"Ctrl+Home", key(Qt::Key_Home, Qt::ControlModifier)},
        {"Down three times", key(Qt::Key_Down, Qt::NoModifier, 3)},
        {"Page Down from inside the view", key(Qt::Key_PageDown)},
        {"Ctrl+End again", key(Qt::Key_End, Qt::ControlModifier)},
        {"Up three times again", key(Qt::Key_Up, Qt::NoModifier, 3)},
        {"Page Up from inside the view", key(Qt::Key_PageUp)},
        {"Ctrl+Home again", key(Qt::Key_Home, Qt::ControlModifier)},
        {"Down eight times", key(Qt::Key_Down, Qt::NoModifier, 8)},
        {"a row in the middle made current", [](GridDriver &keys) { keys.select(Rows / 2, QStringLiteral("Notes")); }},
        {"Page Up from there", key(Qt::Key_PageUp)},
    };
    const QImage top = lazy.shown();
    int moved = 0; // steps that showed other rows: the pictures compared show rows
    for (const Step &step : steps) {
        step.move(lazyKeys);
        step.move(eagerKeys);
        ASSERT_EQ(lazy.grid->currentRow(), eager.grid->currentRow()) << step.name;
        expectShownRowsMeasured(*lazy.grid, step.name);
        EXPECT_EQ(rowsInSight(*lazy.grid), rowsInSight(*eager.grid)) << step.name;
        EXPECT_TRUE(lazy.shown() == eager.shown()) << step.name;
        EXPECT_TRUE(lazy.shownFrozen() == eager.shownFrozen()) << step.name;
        moved += lazy.shown() == top ? 0 : 1;
    }
    EXPECT_GT(moved, 8);
    EXPECT_GT(lazy.grid->rowsAwaitingHeight(), 0); // the keys measured only what they showed
}

TEST(DataGridRowHeights, RowsComingIntoSightAreMeasuredAndTheShownOnesStayInPlace)
{
    NotesGrid g;
    g.bind();
    QScrollBar *bar = g.grid->view()->verticalScrollBar();
    QHeaderView *rows = g.grid->view()->verticalHeader();

    // Dragged to the middle: the rows there are measured before they are shown.
    bar->setValue(bar->maximum() / 2);
    expectShownRowsMeasured(*g.grid, "in the middle");
    const int top = rowsInSight(*g.grid).first();
    EXPECT_TRUE(g.grid->rowsAwaitingHeight() > 0 && rows->sectionSize(top - 1) == g.grid->rowHeight());

    // A little up: the row above comes into sight at its true height, and the rows that were
    // shown move by what was scrolled, not by how much the row above grew.
    const int y = rows->sectionViewportPosition(top);
    bar->setValue(bar->value() - 10);
    expectShownRowsMeasured(*g.grid, "a little up");
    EXPECT_EQ(rows->sectionViewportPosition(top), y + 10);

    // The background measures the rest; the rows above grow and what is shown stays put.
    const QImage shown = g.shown();
    const QImage shownFrozen = g.shownFrozen();
    ASSERT_TRUE(g.finish());
    expectEveryRowMeasured(*g.grid, "measured in the background");
    EXPECT_EQ(rows->sectionViewportPosition(top), y + 10);
    EXPECT_TRUE(g.shown() == shown);
    EXPECT_TRUE(g.shownFrozen() == shownFrozen);
}

TEST(DataGridRowHeights, AChangeOfTheLayoutMeasuresTheRowsAgain)
{
    struct Change
    {
        const char *name;
        std::function<void(NotesGrid &)> apply;
    };
    const Change changes[] = {
        {"a wider column", [](NotesGrid &g) { g.notes->setWidth(230); }},
        {"a larger font on the column", [](NotesGrid &g) { g.notes->setFont(larger(g.notes->font())); }},
        {"a larger font on the grid", [](NotesGrid &g) { g.grid->setFont(larger(g.grid->font())); }},
        {"taller ordinary rows", [](NotesGrid &g) { g.grid->setRowHeight(40); }},
        {"a column added", [](NotesGrid &g) { g.grid->addColumn(QStringLiteral("Id"), QStringLiteral("序号"), 40); }},
        {"the columns built anew, the notes wrapped", [](NotesGrid &g) {
             g.grid->clearColumns();
             g.grid->addColumn(QStringLiteral("Notes"), QStringLiteral("说明"), 180)->setWordWrap(true);
         }},
        {"the columns built anew, nothing wrapped", [](NotesGrid &g) {
             g.grid->clearColumns();
             g.grid->addColumn(QStringLiteral("Notes"), QStringLiteral("说明"), 180);
         }},
        {"the column narrowed inside a column update", [](NotesGrid &g) {
             g.grid->beginColumnUpdate();
             g.notes->setWidth(90);
             g.grid->endColumnUpdate();
         }},
    };
    for (const Change &change : changes) {
        NotesGrid g;
        g.bind();
        g.grid->view()->verticalScrollBar()->setValue(200); // a little down, rows above measured
        ASSERT_TRUE(g.finish()) << change.name;
        change.apply(g);
        expectShownRowsMeasured(*g.grid, change.name);
        ASSERT_TRUE(g.finish()) << change.name;
        expectEveryRowMeasured(*g.grid, change.name);
    }
}

TEST(DataGridRowHeights, AHiddenGridWaitsAndGoesOnWhenShown)
{
    NotesGrid g;
    g.grid->hide();
    g.bind();
    const int waiting = g.grid->rowsAwaitingHeight();
    ASSERT_GT(waiting, 0);
    QTest::qWait(50);
    EXPECT_EQ(g.grid->rowsAwaitingHeight(), waiting);
    g.grid->show();
    ASSERT_TRUE(g.finish());
    expectEveryRowMeasured(*g.grid, "shown again");
}

namespace {

void walk(std::mt19937 random, int steps)
{
    NotesGrid g;
    g.bind();
    GridDriver keys(g.grid.get());
    QScrollBar *bar = g.grid->view()->verticalScrollBar();
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const Qt::Key moves[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home};
    for (int step = 0; step < steps; ++step) {
        std::string done;
        switch (pick(0, 7)) {
        case 0:
        case 1: {
            const Qt::Key key = moves[pick(0, 5)];
            const bool jump = key == Qt::Key_End || key == Qt::Key_Home;
            const int from = g.grid->currentRow();
            keys.key(key, jump ? Qt::ControlModifier : Qt::NoModifier);
            done = "key " + QKeySequence(key).toString().toStdString();
            // The row moved to is in sight, whole where it fits.
            const QHeaderView *rows = g.grid->view()->verticalHeader();
            const int row = g.grid->currentRow();
            const int y = rows->sectionViewportPosition(row);
            const int height = g.grid->view()->viewport()->height();
            if (row != from && rows->sectionSize(row) <= height) {
                EXPECT_TRUE(y >= 0 && y + rows->sectionSize(row) <= height) << step << ": row " << row;
            }
            break;
        }
        case 2:
            bar->setValue(pick(0, bar->maximum()));
            done = "the scroll bar dragged";
            break;
        case 3:
            bar->setValue(bar->value() + pick(-60, 60));
            done = "a little scroll";
            break;
        case 4:
            g.grid->resize(420, pick(200, 640));
            done = "resized";
            break;
        case 5:
            g.notes->setWidth(pick(80, 300));
            done = "the column's width";
            break;
        case 6: {
            const int row = pick(0, Rows - 1);
            g.ds->setRecNo(row + 1);
            g.ds->edit();
            g.ds->field(1).setString(noteOf(pick(0, Rows - 1)));
            g.ds->post();
            done = "a note changed";
            break;
        }
        default:
            QCoreApplication::processEvents(); // a slice of the background
            done = "the event loop";
            break;
        }
        expectShownRowsMeasured(*g.grid, std::to_string(step) + ", " + done);
        if (const int row = pick(0, Rows - 1); step % 10 == 0) {
            ASSERT_EQ(g.grid->rowHeightOf(row), measuredRowHeight(*g.grid, row)) << step;
        }
    }
    ASSERT_TRUE(g.finish());
    expectEveryRowMeasured(*g.grid, "after the walk");
}

} // namespace

// Walks of keys, scrolls, resizes, widths, edits and background slices; the long form
// (TARNWICK_RELIABILITY=full) walks longer from more seeds.
TEST(DataGridRowHeights, SeededWalksOfMovesAndChangesAlwaysShowMeasuredRows)
{
    for (int seed = 0; seed < reliabilityCount(1, 30); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        walk(std::mt19937(20270103u + unsigned(seed)), reliabilityCount(200, 1000));
    }
}
