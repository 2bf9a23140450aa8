/*
 * Drives a live DataGrid through its dataset, its columns and synthetic keys, then checks what
 * comes back: title rectangles, footer texts, model signals, layout and paint counters, and pixels
 * of a grabbed image. Most tests take their grid, dataset and columns from GridFixture, while two
 * build their own from a MemDataSet. Counters are read before the action and compared afterwards,
 * because setup may already have moved them. Row numbers asked of the grid and its views start at
 * 0, but the dataset's record numbers start at 1, so record 25 is row 24.
 */
#include "GridFixture.h"

#include "platform/data/Currency.h"
#include "platform/widgets/DataGridDelegate.h"
#include "platform/widgets/DataGridFooter.h"
#include "platform/widgets/DataGridHeader.h"
#include "platform/widgets/DataGridModel.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace {

// Finds a title cell by text and level together. The result points into the list passed in, so
// that list must outlive each use of the pointer; callers that keep the pointer hold the list in a
// local variable. The first match wins, and no match gives null.
const DataGridHeader::Cell *findCell(const QList<DataGridHeader::Cell> &cells, const QString &text, int level)
{
    // The loop variable must be a reference: with a copy, the returned address would dangle once
    // the loop ended.
    for (const auto &c : cells)
        if (c.title.text == text && c.title.level == level)
            return &c;
    return nullptr;
}

} // namespace

// A "|" in a title separates its levels, and neighbouring columns with the same upper text share
// one cell there. Here the first two columns give one top cell over two lower ones, while the
// third has a single level.
TEST_F(GridFixture, MergedTitleCellSpansTheColumnsSharingIt)
{
    idColumn->setTitle(QStringLiteral("支出内容|编码"));
    nameColumn->setTitle(QStringLiteral("支出内容|名称"));
    amountColumn->setTitle(QStringLiteral("说明"));
    QApplication::processEvents();

    const DataGridHeader *header = grid->titleHeader();
    const int lh = header->levelHeight();
    EXPECT_EQ(grid->titleLevelCount(), 2);
    EXPECT_EQ(header->height(), 2 * lh);
    const QList<DataGridHeader::Cell> cells = header->cells();
    const auto *top = findCell(cells, QStringLiteral("支出内容"), 0);
    const auto *code = findCell(cells, QStringLiteral("编码"), 1);
    const auto *name = findCell(cells, QStringLiteral("名称"), 1);
    const auto *note = findCell(cells, QStringLiteral("说明"), 0);
    // The pointers are dereferenced from here on, so a missing cell has to end the test rather
    // than crash it.
    ASSERT_TRUE(top && code && name && note);
    EXPECT_EQ(top->title.firstColumn, 0);
    EXPECT_EQ(top->title.lastColumn, 1);
    EXPECT_EQ(top->rect.left(), code->rect.left());
    EXPECT_EQ(top->rect.right(), name->rect.right());
    // The merged cell is as wide as its columns together: 50 for the first and 120 for the second,
    // so 170.
    EXPECT_EQ(top->rect.width(), 50 + 120);
    EXPECT_EQ(top->rect.height(), lh);
    EXPECT_EQ(code->rect.top(), lh);
    EXPECT_EQ(code->rect.width(), 50);
    // A one-level title beside two-level ones fills the whole title height.
    EXPECT_EQ(note->title.levelSpan, 2);
    EXPECT_EQ(note->rect.height(), header->height());
    // QRect::right() is the last pixel inside the rectangle. Counted from the merged cell's left
    // edge, the second column ends at pixel 169 and the next title starts at 170.
    EXPECT_EQ(note->rect.left(), name->rect.right() + 1);

    // Resizing a column moves the merged cell's edge with it.
    nameColumn->setWidth(80);
    // The list fetched earlier holds the rectangles from before the resize, so the cells have to
    // be read again.
    const auto after = header->cells();
    EXPECT_EQ(findCell(after, QStringLiteral("支出内容"), 0)->rect.width(), 50 + 80);

    // Hiding a column takes it out of the merge.
    idColumn->setVisible(false);
    const auto hidden = header->cells();
    const auto *alone = findCell(hidden, QStringLiteral("支出内容"), 0);
    ASSERT_TRUE(alone);
    // Title cells number their columns as the grid does, counting hidden ones: the remaining
    // column is still 1 although it is now the first one shown.
    EXPECT_EQ(alone->title.firstColumn, 1);
    EXPECT_EQ(alone->title.lastColumn, 1);
}

// The frozen part shows only the one-level titles of the first two columns, and the two-level
// title lies in the scrolling part. The frozen header must still take its level count from the
// whole grid, or the two headers would differ in height.
TEST_F(GridFixture, AFrozenOneLevelTitleFillsTheHeightOfTheOthers)
{
    amountColumn->setTitle(QStringLiteral("资金来源|财政拨款"));
    grid->setFrozenColumns(2);
    QApplication::processEvents();
    const DataGridHeader *frozen = grid->frozenTitleHeader();
    const int lh = frozen->levelHeight();
    const QList<DataGridHeader::Cell> cells = frozen->cells();
    const auto *id = findCell(cells, idColumn->title(), 0);
    ASSERT_TRUE(id);
    EXPECT_GE(id->rect.height(), 2 * lh);
    EXPECT_EQ(id->rect.bottom(), findCell(grid->titleHeader()->cells(), QStringLiteral("财政拨款"), 1)->rect.bottom());
}

// Column updates nest, and the layout waits for the outermost end. The loop, the removal and the
// freezing would otherwise each be free to lay the grid out; together they must add exactly one to
// the layout count.
TEST_F(GridFixture, ColumnChangesInAnUpdateAreLaidOutOnceAtTheEnd)
{
    addRow(1, QStringLiteral("甲"), QStringLiteral("5"));
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("Bob")); // an open entry survives the change of columns
    const int layouts = grid->layoutCount();
    grid->beginColumnUpdate();
    grid->beginColumnUpdate();
    std::vector<DataGridColumn *> added;
    for (int i = 0; i < 20; ++i) {
        // The insert position is looked up on each pass because every insertion pushes the amount
        // column one place to the right. The new columns therefore stand before it in the order
        // they were made.
        DataGridColumn *c = grid->insertColumn(grid->indexOf(amountColumn), QStringLiteral("Amount"),
                                               QStringLiteral("金额|%1").arg(i), 30 + i);
        c->setReadOnly(true);
        c->setColor(Qt::yellow);
        c->setVerticalAlignment(Qt::AlignVCenter);
        added.push_back(c);
    }
    // The removed pointer is not used again; the other entries stay valid and the last one is
    // looked up below.
    grid->removeColumn(added[3]);
    grid->setFrozenColumns(2);
    grid->endColumnUpdate();
    // Two updates were begun, so the first end only steps back one level and must not lay anything
    // out.
    EXPECT_EQ(grid->layoutCount(), layouts);
    grid->endColumnUpdate();
    EXPECT_EQ(grid->layoutCount(), layouts + 1);
    EXPECT_EQ(grid->model()->columnCount(), grid->columnCount());
    // The last column was made with width 30 + 19 = 49. It stands at index 2 + 19 - 1 = 20, one
    // place lower for the column removed before it.
    EXPECT_EQ(grid->view()->horizontalHeader()->sectionSize(grid->indexOf(added[19])), 49);
    EXPECT_EQ(grid->frozenColumns(), 2);
    ASSERT_TRUE(grid->isEditing());
    EXPECT_EQ(grid->selectedColumn(), nameColumn);
    // Tab stores the entry, which shows that the typed text itself survived and not just the
    // editing state.
    key(Qt::Key_Tab);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("Bob"));
}

// The first two columns sit in a view of their own that ignores the horizontal scroll bar, and the
// footer has to follow the same division. Cell rectangles are in the grid's coordinates, so frozen
// and scrolling cells can be compared directly.
TEST_F(GridFixture, FrozenColumnsStayPutWhileTheRestScroll)
{
    // Eight columns of 150 pixels add 1200 pixels, meant to push the scroll range beyond the 300
    // used below.
    for (int i = 0; i < 8; ++i)
        grid->addColumn(QStringLiteral("Name"), QStringLiteral("宽%1").arg(i), 150);
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    addRow(2, QStringLiteral("b"), QStringLiteral("2"));
    grid->setFooterRowCount(1);
    idColumn->setFooterValueType(DataGridColumn::FooterValueType::Count);
    grid->setFrozenColumns(2);
    QApplication::processEvents();

    ASSERT_TRUE(grid->frozenView()->isVisible());
    EXPECT_EQ(grid->frozenView()->width(), 50 + 120 + 1);
    const QRect frozenBefore = grid->cellRect(0, 1);
    const QRect scrollBefore = grid->cellRect(0, 2);
    const QRect footerBefore = grid->footer()->cellRect(0);
    QScrollBar *bar = grid->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    QApplication::processEvents();

    // The bar moved above belongs to the grid; the inner view's own bar has to take over its
    // value.
    EXPECT_EQ(grid->view()->horizontalScrollBar()->value(), 300);
    EXPECT_EQ(grid->cellRect(0, 1), frozenBefore);
    EXPECT_EQ(grid->footer()->cellRect(0), footerBefore);
    // Column 2 is the first one that scrolls, so it shifts left by the full 300 pixels.
    EXPECT_EQ(grid->cellRect(0, 2).left(), scrollBefore.left() - 300);

    // Moving onto a scrolled-away cell brings it out from under the frozen part.
    grid->setSelectedIndex(2);
    QApplication::processEvents();
    // visualRect() is relative to the scrolling view, whose left part lies under the frozen one.
    // The frozen view is 171 pixels wide, so the cell may start at 170 at the earliest, which is
    // where the frozen columns end.
    EXPECT_GE(grid->view()->visualRect(grid->model()->index(0, 2)).left(), grid->frozenView()->width() - 1);

    // The frozen part's header shows only the frozen titles.
    QStringList frozenTitles;
    for (const auto &c : grid->frozenTitleHeader()->cells())
        frozenTitles.append(c.title.text);
    EXPECT_EQ(frozenTitles, (QStringList{QStringLiteral("编码"), QStringLiteral("名称")}));

    grid->setFrozenColumns(0);
    EXPECT_FALSE(grid->frozenView()->isVisible());
}

TEST_F(GridFixture, FooterSumFollowsEditsAndPosts)
{
    grid->setFooterRowCount(1);
    amountColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    idColumn->setFooterValueType(DataGridColumn::FooterValueType::Count);
    nameColumn->setFooterValueType(DataGridColumn::FooterValueType::StaticText);
    nameColumn->setFooterText(QStringLiteral("合计数"));
    addRow(1, QStringLiteral("a"), QStringLiteral("1000.5"));
    addRow(2, QStringLiteral("b"), QStringLiteral("234"));
    // 1000.5 + 234 is 1234.5, shown with grouping and at least two decimals.
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("1,234.50"));
    EXPECT_EQ(grid->footerText(idColumn), QStringLiteral("2"));
    EXPECT_EQ(grid->footerText(nameColumn), QStringLiteral("合计数"));
    // A column without a footer type shows nothing, even though the footer row is there.
    EXPECT_EQ(grid->footerText(flagColumn), QString());

    select(1, QStringLiteral("Amount"));
    type(QStringLiteral("-34.0001"));
    key(Qt::Key_Tab); // leaving the cell stores the entry; the row is still being edited
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    // 1000.5 - 34.0001 is 966.4999. The sum already counts the stored but unposted entry, and it
    // keeps all four decimals instead of rounding to two.
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("966.4999"));
    key(Qt::Key_Up); // leaving the row posts it
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("966.4999"));

    // Record 1 is the row with 1000.5, so only the edited amount is left in the sum.
    ds->setRecNo(1);
    ds->remove();
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("-34.0001"));
    EXPECT_EQ(grid->footerText(idColumn), QStringLiteral("1"));
}

// Runs one dataset through insert, edit, post, cancel, remove, overflow and reopen, comparing the
// footer after the steps with sums made from scratch. A change counted twice or never taken back
// would show up as a difference, and the step name tells where.
TEST_F(GridFixture, FooterSumsFollowEveryRowChangeExactly)
{
    grid->setFooterRowCount(1);
    amountColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    idColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    // Ordering by Id makes a post able to move a row, which must leave the sums as they are.
    ds->setIndexFieldNames(QStringLiteral("Id"));
    // The sums kept row by row always equal a fresh sum over all rows.
    const auto check = [this](const char *step) {
        Currency amounts;
        qlonglong ids = 0;
        for (int r = 0; r < ds->rowCount(); ++r) {
            // An empty amount counts as zero, as in the freshly inserted row.
            amounts += ds->valueAt(r, 2).isNull() ? Currency() : ds->valueAt(r, 2).value<Currency>();
            ids += ds->valueAt(r, 0).toLongLong();
        }
        EXPECT_EQ(grid->footerText(amountColumn), amounts.toDisplayString()) << step;
        EXPECT_EQ(grid->footerText(idColumn), QString::number(ids)) << step;
    };
    // Ids 10 to 50 add up to 150, and the amounts 1.0001 to 5.0001 to 15.0005.
    for (int i = 1; i <= 5; ++i)
        addRow(i * 10, QStringLiteral("n%1").arg(i), QStringLiteral("%1.0001").arg(i));
    check("appended");
    ds->setRecNo(2);
    ds->insert();
    check("inserted, empty");
    // From here the unposted row counts too: the ids go from 150 to 195 and the amounts from
    // 15.0005 to -85.4995.
    ds->fieldByName(QStringLiteral("Id")).setInteger(45);
    ds->fieldByName(QStringLiteral("Amount")).setString(QStringLiteral("-100.5"));
    check("typed into the new row");
    ds->post(); // moves to the fifth place
    check("posted and moved");
    ds->edit();
    // Clearing takes -100.5 out of the row, and the cancel has to bring it back into the sum.
    ds->fieldByName(QStringLiteral("Amount")).clear();
    ds->cancel();
    check("edit cancelled");
    // The cancelled append removes a whole row instead of restoring old values, which is a
    // different path for the kept sums.
    ds->append();
    ds->cancel();
    check("append cancelled");
    ds->first();
    ds->remove();
    check("deleted");
    ds->last();
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setString(QStringLiteral("900000000000000"));
    ds->post();
    ds->first();
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setString(QStringLiteral("900000000000000"));
    ds->post();
    // The two rows add up to 1800000000000000 before the others are counted. The text is compared
    // directly, because the helper's own Currency total could not hold this sum either.
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("###")); // more than an amount holds
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setString(QStringLiteral("1"));
    ds->post();
    // Passing the limit must not damage the kept sum: once one large amount drops to 1, the exact
    // total has to show again.
    check("back in range");
    ds->close();
    ds->open();
    check("read anew");
}

TEST_F(GridFixture, FooterSumIsNotRecomputedPerPaint)
{
    grid->setFooterRowCount(1);
    amountColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    addRow(1, QStringLiteral("a"), QStringLiteral("5"));
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("5.00"));
    // A value changed behind the grid's back (controls disabled, then re-enabled without
    // a notification) is not seen until the dataset reports a change: the sum is cached.
    ds->disableControls();
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setCurrency(Currency::fromInteger(7));
    // Painting the footer while the row already holds 7 must not refresh the cached sum.
    grid->footer()->repaint();
    ds->post();
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("5.00"));
    ds->enableControls();
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("7.00"));
}

// While the dataset's controls are disabled, the grid neither paints cells nor updates its model.
// The last enable brings everything up to date with a single reset.
TEST_F(GridFixture, DisableControlsSuppressesRepaintingUntilEnabled)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    grid->repaint();
    QApplication::processEvents();
    // The cast is unchecked, so the view's delegate must be a DataGridDelegate; its count of
    // painted cells shows whether a repaint did any work.
    auto *delegate = static_cast<DataGridDelegate *>(grid->view()->itemDelegate());
    const int resets = grid->model()->resetCount();
    QSignalSpy changed(grid->model(), &QAbstractItemModel::dataChanged);

    ds->disableControls();
    ds->disableControls(); // nests
    for (int i = 2; i <= 50; ++i)
        addRow(i, QStringLiteral("n%1").arg(i), QStringLiteral("1"));
    ds->first();
    const int painted = delegate->paintedCells();
    grid->view()->viewport()->repaint();
    grid->footer()->repaint();
    // This undoes only the inner of the two disables, so the repaint that follows must still paint
    // no cells.
    ds->enableControls();
    grid->view()->viewport()->repaint();
    EXPECT_EQ(delegate->paintedCells(), painted);
    EXPECT_EQ(grid->model()->resetCount(), resets);
    EXPECT_EQ(changed.count(), 0);
    // The dataset holds 50 rows by now, but the model still answers with the one it knew before.
    EXPECT_EQ(grid->model()->rowCount(), 1);

    ds->enableControls();
    // The 49 added rows cost one reset together, not one model change each.
    EXPECT_EQ(grid->model()->resetCount(), resets + 1);
    EXPECT_EQ(grid->model()->rowCount(), 50);
    grid->view()->viewport()->repaint();
    EXPECT_GT(delegate->paintedCells(), painted);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->view()->currentIndex().row(), 0);
}

// Each dataset change must reach the model as the matching insert, move or remove signal, with no
// reset and no column layout. Otherwise a column width dragged by the user could be lost whenever
// a row changes.
TEST_F(GridFixture, RowChangesMoveOnlyTheirRowsAndNeverLayTheColumnsOut)
{
    for (int i = 1; i <= 5; ++i)
        addRow(i * 10, QStringLiteral("n%1").arg(i), QStringLiteral("1"));
    ds->setIndexFieldNames(QStringLiteral("Id"));
    grid->view()->horizontalHeader()->resizeSection(1, 77); // as the user drags it
    const int resets = grid->model()->resetCount();
    const int layouts = grid->layoutCount();
    QSignalSpy inserted(grid->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(grid->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(grid->model(), &QAbstractItemModel::rowsMoved);
    const auto current = [this] { return grid->view()->currentIndex().row(); };

    // Record 2 is row 1, and insert() puts the new row in its place, so the current row below is
    // 1.
    ds->setRecNo(2);
    ds->insert(); // before the second row
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(grid->model()->rowCount(), 6);
    EXPECT_EQ(current(), 1);
    ds->fieldByName(QStringLiteral("Id")).setInteger(45);
    // The order becomes 10, 20, 30, 40, 45, 50, which puts the posted row at index 4. The current
    // row has to travel with it.
    ds->post(); // takes its ordered place, the fifth
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(grid->cellText(4, idColumn), QStringLiteral("45"));
    EXPECT_EQ(grid->cellText(1, idColumn), QStringLiteral("20"));
    ds->append();
    ds->cancel();
    // The appended row is taken out again by the cancel, and the cursor returns to the row it came
    // from.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(current(), 4);
    ds->setRecNo(1);
    ds->remove();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->cellText(0, idColumn), QStringLiteral("20"));
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(grid->model()->resetCount(), resets);
    EXPECT_EQ(grid->layoutCount(), layouts);

    // Reading the rows anew takes them all at once, and the columns keep their layout.
    ds->close();
    ds->open();
    // Closing and opening each reset the model once, hence two.
    EXPECT_EQ(grid->model()->resetCount(), resets + 2);
    EXPECT_EQ(grid->layoutCount(), layouts);
    EXPECT_EQ(grid->view()->horizontalHeader()->sectionSize(1), 77);
    // The dragged width was also stored in the column itself, so a later layout applies 77 again
    // instead of the width set at creation.
    EXPECT_EQ(nameColumn->width(), 77);
    // Only a change of the columns lays them out.
    grid->addColumn(QStringLiteral("Id"), QStringLiteral("again"), 40);
    EXPECT_GT(grid->layoutCount(), layouts);
    EXPECT_EQ(grid->view()->horizontalHeader()->sectionSize(1), 77);
}

TEST_F(GridFixture, CurrentRowFollowsTheDataSet)
{
    for (int i = 1; i <= 30; ++i)
        addRow(i, QStringLiteral("n%1").arg(i), QString());
    ds->setRecNo(25);
    EXPECT_EQ(grid->currentRow(), 24);
    EXPECT_EQ(grid->view()->currentIndex().row(), 24);
    // The current row is scrolled into view.
    const QRect r = grid->view()->visualRect(grid->view()->currentIndex());
    // Only the centre of the cell has to be in sight, so a row cut by the viewport's edge still
    // counts as scrolled to.
    EXPECT_TRUE(grid->view()->viewport()->rect().contains(r.center()));
    ds->first();
    EXPECT_EQ(grid->view()->currentIndex().row(), 0);
}

// The grid must notice the dataset's destruction and drop everything it took from it: rows,
// selected field and cached sum. Painting and typing afterwards must find an empty grid, not a
// dangling pointer.
TEST_F(GridFixture, ADataSetDestroyedFirstLeavesAnEmptyGrid)
{
    grid->setFooterRowCount(1);
    amountColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    addRow(1, QStringLiteral("a"), QStringLiteral("5"));
    select(0, QStringLiteral("Amount"));
    grid->repaint();
    ASSERT_EQ(grid->footerText(amountColumn), QStringLiteral("5.00"));
    ASSERT_TRUE(grid->selectedField().has_value());
    ds.reset(); // a form may destroy its dataset before its grid
    EXPECT_EQ(grid->dataSet(), nullptr);
    EXPECT_FALSE(grid->selectedField().has_value());
    // The 5.00 read above must not linger once its rows are gone.
    EXPECT_EQ(grid->footerText(amountColumn), QString());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    grid->repaint();
    type(QStringLiteral("7"));
    EXPECT_FALSE(grid->isEditing());
}

TEST_F(GridFixture, SelectedColumnAndFieldAreReadableAndSettable)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    QSignalSpy spy(grid.get(), &DataGrid::selectedColumnChanged);
    // The field is found regardless of case, while the name read back below is spelled as the
    // column has it.
    grid->setSelectedField(QStringLiteral("amount"));
    EXPECT_EQ(grid->selectedIndex(), 2);
    EXPECT_EQ(grid->selectedColumn(), amountColumn);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Amount"));
    ASSERT_TRUE(grid->selectedField().has_value());
    EXPECT_EQ(grid->selectedField()->asCurrency(), Currency::fromInteger(1));
    EXPECT_EQ(grid->view()->currentIndex().column(), 2);
    EXPECT_EQ(spy.count(), 1);
    grid->setSelectedIndex(0);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Id"));
    // A hidden column cannot be selected.
    nameColumn->setVisible(false);
    grid->setSelectedIndex(1);
    // The request is ignored rather than passed on to a neighbouring column, so the earlier
    // selection stays.
    EXPECT_EQ(grid->selectedIndex(), 0);
    // A removed selected column gives way to the first visible one.
    grid->setSelectedIndex(2);
    grid->removeColumn(amountColumn);
    EXPECT_EQ(grid->selectedIndex(), 0);
}

TEST_F(GridFixture, ColumnsAreAddedMovedAndRemovedAtRunTime)
{
    DataGridColumn *first = grid->insertColumn(0, QStringLiteral("Amount"), QStringLiteral("前"), 70);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(idColumn->index(), 1);
    grid->removeColumn(first);
    DataGridColumn *extra = grid->addColumn(QStringLiteral("Amount"), QStringLiteral("另"), 70);
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(extra->index(), 5);
    EXPECT_EQ(grid->model()->columnCount(), 6);
    extra->setIndex(grid->indexOf(kindColumn)); // a new column lands just before the one whose place it takes
    // The new column moves from the last place to the one before it, and the column that stood
    // there shifts to 5.
    EXPECT_EQ(extra->index(), 4);
    EXPECT_EQ(kindColumn->index(), 5);
    // The last column moves to the front and the others shift right by one, which gives the order
    // checked below once the extra column is gone.
    grid->moveColumn(5, 0);
    EXPECT_EQ(grid->column(0), kindColumn);
    EXPECT_EQ(grid->columnByFieldName(QStringLiteral("KIND")), kindColumn);
    grid->removeColumn(extra);
    EXPECT_EQ(grid->columnCount(), 5);
    // A pointer to a removed column gives -1; it is only looked up here and not dereferenced.
    EXPECT_EQ(grid->indexOf(extra), -1);
    QStringList order;
    for (DataGridColumn *c : grid->visibleColumns())
        order.append(c->fieldName());
    EXPECT_EQ(order, (QStringList{"Kind", "Id", "Name", "Amount", "Flag"}));
    grid->clearColumns();
    EXPECT_EQ(grid->model()->columnCount(), 0);
}

TEST_F(GridFixture, AmountsAreGroupedAndRightAligned)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1234567.5"), true, 2);
    EXPECT_EQ(grid->cellText(0, amountColumn), QStringLiteral("1,234,567.50"));
    EXPECT_TRUE(grid->cellAlignment(amountColumn) & Qt::AlignRight);
    EXPECT_TRUE(grid->cellAlignment(idColumn) & Qt::AlignRight);
    EXPECT_TRUE(grid->cellAlignment(nameColumn) & Qt::AlignLeft);
    EXPECT_EQ(grid->cellText(0, kindColumn), QStringLiteral("差额"));
    // A check box column has no cell text; its state is read with cellChecked() instead.
    EXPECT_EQ(grid->cellText(0, flagColumn), QString());
    EXPECT_TRUE(grid->cellChecked(0, flagColumn));
    amountColumn->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(grid->cellAlignment(amountColumn), Qt::AlignHCenter | Qt::AlignVCenter);
    // A key missing from the key list shows as itself.
    ds->edit();
    ds->fieldByName(QStringLiteral("Kind")).setInteger(9);
    ds->post();
    EXPECT_EQ(grid->cellText(0, kindColumn), QStringLiteral("9"));
}

// The draw hook is called for each cell painted and may change that cell's style. It reads other
// fields by row number, so painting never moves the dataset's cursor.
TEST_F(GridFixture, DrawHookChangesOneCellAndReadsRowsWithoutMovingTheCursor)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("5"));
    addRow(2, QStringLiteral("b"), QStringLiteral("-3"));
    addRow(3, QStringLiteral("c"), QStringLiteral("0"));
    ds->first();
    grid->setSelectedIndex(0);
    int scrolls = 0;
    // Set after first(), so that move is not counted and any scroll seen later comes from
    // painting.
    ds->afterScroll = [&](DataSet &) { ++scrolls; };
    QList<int> rowsSeen;
    grid->onDrawColumnCell = [&](const QRect &, int row, DataGridColumn &column, CellStyle &style) {
        if (&column != amountColumn)
            return;
        rowsSeen.append(row);
        const Currency v = grid->fieldValue(row, QStringLiteral("Amount")).value<Currency>();
        if (v < Currency())
            style.background = QColor(255, 0, 0);
        if (row == 0)
            style.setBold(true);
        // The exception must not escape from the paint: grab() below still has to return, with the
        // other rows drawn.
        if (row == 2)
            throw DataError(QStringLiteral("ignored"));
    };
    const QImage image = grid->grab().toImage();
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds->recNo(), 1);
    // The rows are checked for presence only, since a paint may visit a cell more than once.
    EXPECT_TRUE(rowsSeen.contains(0) && rowsSeen.contains(1) && rowsSeen.contains(2));
    const QRect negative = grid->cellRect(1, 2);
    const QRect positive = grid->cellRect(0, 2);
    // The image and the cell rectangles share the grid's coordinates. A pixel next to the corner
    // shows the background and stays clear of the right-aligned digits.
    EXPECT_EQ(image.pixelColor(negative.topLeft() + QPoint(1, 1)), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(positive.topLeft() + QPoint(1, 1)), QColor(255, 0, 0));
}

TEST_F(GridFixture, PrintingReadsColumnsTitlesTextsAndFooters)
{
    idColumn->setTitle(QStringLiteral("支出内容|编码"));
    nameColumn->setTitle(QStringLiteral("支出内容|名称"));
    flagColumn->setVisible(false);
    grid->setFooterRowCount(1);
    amountColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    addRow(1, QStringLiteral("a"), QStringLiteral("10"));
    addRow(2, QStringLiteral("b"), QStringLiteral("20"), false, 3);
    ds->first();
    const QList<DataGridColumn *> shown = grid->visibleColumns();
    // One of the five columns is hidden, which moves the last one up to position 3 in this list.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.at(3), kindColumn);
    EXPECT_EQ(shown.at(0)->titleLevels(), (QStringList{QStringLiteral("支出内容"), QStringLiteral("编码")}));
    const QList<TitleCell> cells = grid->titleCells();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.first().text, QStringLiteral("支出内容"));
    EXPECT_EQ(cells.first().lastColumn, 1);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->cellText(1, kindColumn), QStringLiteral("自收自支"));
    EXPECT_EQ(grid->cellText(1, amountColumn), QStringLiteral("20.00"));
    // Reading texts from the second row leaves the cursor on the first record.
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("30.00"));
}

TEST(DataGridLarge, HundredThousandRowsPaintOnlyTheVisibleCells)
{
    // Declared before the grid, so it is destroyed after it and outlives the grid's pointer to it.
    MemDataSet ds;
    ds.addFieldDef(QStringLiteral("Id"), FieldType::Integer);
    ds.addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
    ds.createDataSet();
    ds.disableControls();
    for (int i = 0; i < 100000; ++i) {
        ds.append();
        ds.fieldByName(QStringLiteral("Id")).setInteger(i);
        ds.fieldByName(QStringLiteral("Amount")).setCurrency(Currency::fromInteger(1));
        ds.post();
    }
    ds.first();
    ds.enableControls();
    DataGrid grid;
    grid.addColumn(QStringLiteral("Id"));
    DataGridColumn *amount = grid.addColumn(QStringLiteral("Amount"));
    amount->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    grid.setFooterRowCount(1);
    grid.setDataSet(&ds);
    grid.resize(400, 300);
    grid.show();
    // A window that is not yet exposed may paint nothing, which would make the paint count below
    // meaningless.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    EXPECT_EQ(grid.model()->rowCount(), 100000);
    auto *delegate = static_cast<DataGridDelegate *>(grid.view()->itemDelegate());
    const int before = delegate->paintedCells();
    grid.view()->viewport()->repaint();
    // The two extra rows allow for one cut at the top and one at the bottom. A viewport 240 high
    // with rows of 24 gives 10 + 2 = 12 rows, so at most 24 cells in two columns.
    const int visibleRows = grid.view()->viewport()->height() / grid.rowHeight() + 2;
    EXPECT_GT(delegate->paintedCells(), before);
    EXPECT_LE(delegate->paintedCells() - before, 2 * visibleRows);
    EXPECT_EQ(grid.footerText(amount), QStringLiteral("100,000.00"));
    ds.last();
    EXPECT_EQ(grid.view()->currentIndex().row(), 99999);
}

TEST(DataGridFooterSums, NumberSumsShowEveryDigitLikeTheCells)
{
    MemDataSet ds;
    ds.addFieldDef(QStringLiteral("Ratio"), FieldType::Float);
    ds.addFieldDef(QStringLiteral("Count"), FieldType::Integer);
    ds.createDataSet();
    DataGrid grid;
    DataGridColumn *ratio = grid.addColumn(QStringLiteral("Ratio"));
    DataGridColumn *count = grid.addColumn(QStringLiteral("Count"));
    ratio->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    count->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    grid.setFooterRowCount(1);
    grid.setDataSet(&ds);
    // The counts add up to 4000000003, more than a 32-bit int holds, and the ratios to 9234567.75,
    // which six significant digits would turn into 9.23457e+06.
    const std::vector<std::pair<double, int>> rows = {{1234567.25, 2000000000}, {0.5, 2000000000}, {8000000, 3}};
    for (const auto &[r, c] : rows) {
        ds.append();
        ds.fieldByName(QStringLiteral("Ratio")).setValue(r);
        ds.fieldByName(QStringLiteral("Count")).setInteger(c);
        ds.post();
    }
    EXPECT_EQ(grid.cellText(0, ratio), QStringLiteral("1234567.25"));
    EXPECT_EQ(grid.footerText(ratio), QStringLiteral("9234567.75"));
    EXPECT_EQ(grid.footerText(count), QStringLiteral("4000000003"));
}

TEST_F(GridFixture, RowHeightAndColumnColourApplyToBothParts)
{
    grid->setFrozenColumns(1);
    for (int i = 0; i < 5; ++i)
        addRow(i, QStringLiteral("n"), QStringLiteral("1"));
    grid->setRowHeight(30);
    nameColumn->setColor(Qt::green);
    QApplication::processEvents();
    EXPECT_EQ(grid->rowHeight(), 30);
    const QRect frozen = grid->cellRect(2, 0);
    const QRect scrolling = grid->cellRect(2, 1);
    EXPECT_EQ(frozen.top(), scrolling.top()); // the two parts stay level
    EXPECT_EQ(scrolling.height(), grid->view()->rowHeight(2) - 1); // less the grid line
    EXPECT_EQ(grid->view()->rowHeight(2), 30);
    EXPECT_EQ(grid->frozenView()->rowHeight(2), 30);
    const QImage image = grid->grab().toImage();
    const QRect name = grid->cellRect(1, 1); // not the current row, so not highlighted
    // Sampled near the right edge, away from the left-aligned text, so the pixel shows the
    // column's colour.
    EXPECT_EQ(image.pixelColor(name.right() - 3, name.center().y()), QColor(Qt::green));
}

TEST_F(GridFixture, ANarrowTitleStaysOnOneLineInsteadOfWrappingOutOfItsCell)
{
    idColumn->setTitle(QStringLiteral("基本信息情况|编码"));
    nameColumn->setTitle(QStringLiteral("基本信息情况|名称"));
    grid->setFrozenColumns(1); // the frozen part's top cell is only the 50 pixels of 编码
    QApplication::processEvents();
    const DataGridHeader *header = grid->frozenTitleHeader();
    const QList<DataGridHeader::Cell> cells = header->cells();
    const auto *top = findCell(cells, QStringLiteral("基本信息情况"), 0);
    ASSERT_TRUE(top);
    // grab() is not const, while the grid hands out its header as const; the cast only serves to
    // take the picture.
    const QImage image = const_cast<DataGridHeader *>(header)->viewport()->grab().toImage();
    // The topmost and bottommost pixel rows with dark text. The scan keeps clear of the cell's
    // edges so that border lines are not taken for text.
    int first = -1, last = -1;
    for (int y = top->rect.top() + 2; y < top->rect.bottom() - 1; ++y)
        for (int x = top->rect.left() + 2; x < top->rect.right() - 1; ++x)
            if (image.pixelColor(x, y).lightness() < 80) {
                if (first < 0)
                    first = y;
                last = y;
            }
    // Without this a blank cell would pass: both values would stay -1 and the height below would
    // come to 1.
    ASSERT_GE(first, 0); // some of the title is drawn
    // Text wrapped onto a second line would spread over more than one font height.
    EXPECT_LE(last - first + 1, header->fontMetrics().height());
}

TEST_F(GridFixture, ACutTextShowsWholeAsItsTooltipAndAWholeOneShowsNone)
{
    const QString note = QStringLiteral("购置24万,\n执法 <b>&");
    addRow(1, QStringLiteral("短"), QStringLiteral("1"));
    addRow(2, note, QStringLiteral("1"));
    nameColumn->setWidth(60);
    QApplication::processEvents();
    const auto hover = [this](int row) {
        QWidget *viewport = grid->view()->viewport();
        // cellRect() is in the grid's coordinates, but the event goes to the viewport and needs
        // the point in the viewport's own.
        const QPoint at = viewport->mapFrom(grid.get(), grid->cellRect(row, grid->indexOf(nameColumn)).center());
        QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        // sendEvent() returns once the event is handled, so the tooltip can be checked right after
        // the call.
        QApplication::sendEvent(viewport, &event);
    };
    hover(0);
    EXPECT_FALSE(QToolTip::isVisible());
    hover(1);
    ASSERT_TRUE(QToolTip::isVisible());
    // The whole note, its line break kept and its markup shown as typed.
    QTextDocument shown;
    // The tooltip text is rich text. Parsing it and reading it back as plain text shows what the
    // user sees, so "<b>&" has to come back literally and the line break has to remain.
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), note);
    // The tooltip is shared by the whole application and would otherwise still be showing for
    // whatever test runs next.
    QToolTip::hideText();
}
