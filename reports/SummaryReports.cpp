/*
 * Builds a summary table in memory from database reads and shows it in a grid that can be printed.
 * An accepted filter dialog leads to applyFilter; a refresh has the derived report fill ReportRows
 * in buildTable and hand them to ADODataSet in writeRows. The statement helpers all compose their
 * text in the one ADOQuery, so a statement must be read to its end before the next is begun.
 * setUpGrid and createFilterDialog must have run before a refresh, which relies on the grid and
 * the dialog.
 */
#include "SummaryReports.h"

#include "OpenFilterDialogs.h"
#include "ReportProgress.h"
#include "ReportRows.h"

#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QVBoxLayout>

TSummaryReport::TSummaryReport(QWidget *owner, const QString &title, const QString &helpKeyword)
    : TUserForm(owner)
{
    setWindowTitle(title);
    setHelpKeyword(helpKeyword);
    resize(760, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(this);
    layout->addWidget(m_body);
    // Children of the form: Qt deletes them in the base destructor, after the derived report's
    // members are gone.
    ADODataSet = new MemDataSet(this);
    ADODataSet->setObjectName(QStringLiteral("ADODataSet"));
    ADOQuery = new Query(this);
    ADOQuery->setObjectName(QStringLiteral("ADOQuery"));
}

TSummaryReport::~TSummaryReport()
{
    // The grid and the data set outlive this part of the form: nothing may call back into it.
    if (BudSumGrid)
        BudSumGrid->onDrawColumnCell = {};
    ADODataSet->afterScroll = {};
}

// The columns must include an IsClass field, because the check-box step looks it up and uses the
// result at once. Their order matters too: the first three stay in place while the amounts scroll.
void TSummaryReport::setUpGrid(DataGrid *grid, std::span<const ReportColumn> columns)
{
    BudSumGrid = grid;
    grid->setReadOnly(true);
    for (const ReportColumn &fixed : columns) {
        DataGridColumn *column = grid->addColumn(QString::fromLatin1(fixed.field), QString::fromUtf8(fixed.title), fixed.width);
        column->setTag(fixed.tag);
        column->setVerticalAlignment(Qt::AlignVCenter);
        column->setReadOnly(true);
        // Kept by field name for the limit on Name in fitColumn; later widening changes the column
        // but not this figure.
        m_designedWidths.insert(column->fieldName(), fixed.width);
        column->setWordWrap(fixed.wrap);
        if (fixed.bold) {
            QFont font = column->font();
            font.setBold(true);
            column->setFont(font);
        }
    }
    grid->columnByFieldName(QStringLiteral("IsClass"))->setCheckBoxes(true);
    grid->setFrozenColumns(3);
    grid->setDataSet(ADODataSet);
    grid->onDrawColumnCell = [this](const QRect &, int row, DataGridColumn &column, CellStyle &style) {
        BudSumGridDrawColumnCell(row, column, style);
    };
}

// These columns are not entered in m_designedWidths, which fitColumn consults for Name only. The
// colours are read once, at insertion.
DataGridColumn *TSummaryReport::insertAmountColumn(int before, const QString &field, const QString &title, int width,
                                                   const QFont &font, int tag)
{
    DataGridColumn *column = BudSumGrid->insertColumn(before, field, title, width);
    column->setTag(tag);
    column->setFont(font);
    column->setFontColor(GetUserColor(ucReadonlyFore));
    column->setColor(GetUserColor(ucReadonlyBack));
    column->setVerticalAlignment(Qt::AlignVCenter);
    column->setReadOnly(true);
    return column;
}

void TSummaryReport::createFilterDialog()
{
    FilterDialog = CreateUserForm<TOpenFilterDialog>(this);
    FilterDialog->setWindowTitle(menuCaption() + QStringLiteral("  -  ") + GetTitleText(0));
    // The table comes with the first refresh: until then nothing to print, preview or export.
    SetToolButton(this, tbPrinter, false);
    SetToolButton(this, tbPreview, false);
    // F1 in the dialog: the report's page, which describes its filter too.
    FilterDialog->setHelpKeyword(helpKeyword());
}

QString TSummaryReport::menuCaption()
{
    // The filter dialog's title and the year caption both build on this text, so a form without a
    // captioned menu entry falls back to its window title.
    const QString caption = GetMenuEntry(this).caption;
    return caption.isEmpty() ? windowTitle() : caption;
}

QString TSummaryReport::yearCaption()
{
    QString caption = menuCaption() + QStringLiteral(" (") + FilterDialog->BudgetYear->currentText() + QStringLiteral("年度)");
    // Index 0 gets no bracket, matching divisor(), which leaves amounts undivided for that same
    // index.
    if (FilterDialog->moneyUnitIndex() > 0)
        caption += QLatin1Char('[') + FilterDialog->moneyUnitText() + QLatin1Char(']');
    return caption;
}

std::int64_t TSummaryReport::divisor() const
{
    // Every index but 0 gives 10000, so a third unit added to the dialog would be divided as ten
    // thousands as well.
    return FilterDialog->moneyUnitIndex() == 0 ? 1 : 10000;
}

void TSummaryReport::OpenClick()
{
    // A cancelled dialog leaves the caption, the columns and the table of the last refresh as they
    // are.
    if (RunModal(FilterDialog) != QDialog::Accepted)
        return;
    applyFilter();
}

QString TSummaryReport::codeOrder(const QString &expression) const
{
    // The term can be composed before a connection is set; it then takes the SQLite form.
    const Connection *connection = ADOQuery->connection();
    return sqlCodeOrder(expression, connection ? connection->driver() : Connection::Driver::SQLite);
}

namespace {

// The entries of \a columns as prefix lists: their codes, in list order, up to each limit.
QList<BucketSums::PrefixList> entryLists(const QList<SumColumns> &columns)
{
    // One prefix list comes out per entry of the argument, even for an entry without captions, so
    // positions in both lists agree. With 12 captions and a limit of 10 the first 10 codes are
    // taken, and the other two get no sum of their own.
    QList<BucketSums::PrefixList> lists;
    for (const SumColumns &list : columns) {
        BucketSums::PrefixList &codes = lists.emplace_back(BucketSums::PrefixList{list.column, {}});
        for (int i = 0; i < list.captions.size() && i < list.limit; ++i)
            codes.prefixes.append(TOpenFilterDialog::codeOf(list.captions[i]));
    }
    return lists;
}

} // namespace

// Appends to ADOQuery without clearing it, so the caller empties the statement first. The returned
// object must be the one passed to endAmountSums: it decides whether a subselect was opened that
// still has to be closed.
BucketSums TSummaryReport::beginAmountSums(const QString &key, const QList<SumColumns> &columns)
{
    const Connection *connection = ADOQuery->connection();
    const Connection::Driver driver = connection ? connection->driver() : Connection::Driver::SQLite;
    // A column holding lines shows their sum, zero included; one without stays empty.
    BucketSums sums(QStringLiteral("MoneyData"), entryLists(columns), driver,
                    divisor() == 1 ? BucketSums::Cut::None : BucketSums::Cut::WholeUnits);
    ADOQuery->addSql(QStringLiteral("SELECT ") + key + QStringLiteral(", ") + sums.selectList());
    // Grouping first nests the statement: the outer sums read from a subselect that stays open
    // until endAmountSums. The caller's WHERE lines therefore fall inside it and filter budget
    // lines before anything is summed. Cutting per inner group changes the result: groups of 1.60
    // and 2.70 yuan give 1 + 2 = 3, where one cut of their sum 4.30 would give 4.
    if (sums.groupsFirst())
        ADOQuery->addSql(QStringLiteral("FROM (SELECT ") + key + QStringLiteral(", ") + sums.columns().join(QStringLiteral(", "))
                         + QStringLiteral(", ") + sums.innerSelectList());
    ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT"));
    return sums;
}

void TSummaryReport::endAmountSums(const QString &key, const BucketSums &sums)
{
    // The inner grouping keeps the code columns beside the key, so that the outer sums can still
    // choose by code; the outer grouping then folds them into one row per key. The key must be the
    // same text that beginAmountSums received.
    if (sums.groupsFirst())
        ADOQuery->addSql(QStringLiteral("GROUP BY ") + key + QStringLiteral(", ") + sums.columns().join(QStringLiteral(", "))
                         + QStringLiteral(") G"));
    ADOQuery->addSql(QStringLiteral("GROUP BY ") + key);
}

void TSummaryReport::run(const QString &stage)
{
    // Stored before the statement opens, so that an error thrown later, while its rows are being
    // worked on, can still name it.
    m_stage = stage;
    if (!OpenQuery(ADOQuery))
        throw ReportFailed{stage};
}

// An empty m_stage means the error came before the first statement of this refresh, and the
// message then names none.
void TSummaryReport::failed(const QString &reason)
{
    // A figure beyond what an amount holds, or anything else the rows refuse: told by the
    // report itself, with the stage it came to, never left to the host's display.
    m_refreshError = m_stage.isEmpty() ? QStringLiteral("报表没有生成：%1，表格已清空。").arg(reason)
                                       : QStringLiteral("报表没有生成：处理%1时出错：%2，表格已清空。").arg(m_stage, reason);
    MessageBox(this, m_refreshError, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
}

// Computes everything in ReportRows before the data set receives a row. Any of the caught
// exceptions leaves complete false, and the data set is then emptied, so the grid holds the whole
// table or nothing. The steps after the catch blocks run in both cases.
void TSummaryReport::RefreshClick()
{
    // Both belong to a single refresh: a stage left from the previous one would be blamed for an
    // error that came before any statement.
    m_refreshError.clear();
    m_stage.clear();
    ADODataSet->close();
    // Writing the rows moves through the data set, and a scroll handler would follow each move
    // over a half-filled table.
    ADODataSet->afterScroll = {};
    ADODataSet->setIndexFieldNames(QString());
    ADODataSet->createDataSet();
    bool complete = false;
    try {
        ReportRows rows(slotCount());
        {
            // All stages read one committed state, so a save meanwhile never shows half.
            ReadSnapshot snapshot(ADOQuery->connection());
            ReportProgress progress(this);
            buildTable(rows, progress);
        }
        // The snapshot and the progress display have ended here: the rows are complete in memory,
        // so the database state is held no longer than the reading takes.
        writeRows(rows);
        complete = true;
    } catch (const ReportStopped &) {
        // A stop was asked for, so it is told in the status line only; failures get a message box.
        m_refreshError = QStringLiteral("报表的生成被停止了，表格已清空。");
        ShowStatus(this, m_refreshError);
    } catch (const ReportFailed &failure) {
        m_refreshError = QStringLiteral("报表没有生成：读取%1的语句失败，表格已清空。").arg(failure.stage);
        MessageBox(this, m_refreshError, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
    } catch (const DataError &error) {
        failed(error.message());
    } catch (const std::exception &error) {
        failed(QString::fromLocal8Bit(error.what()));
    }
    if (!complete)
        ADODataSet->emptyDataSet();
    ADODataSet->first();
    fitColumns();
    // Comes after first() and the fitting, so a scroll handler that a report sets here is not
    // called for either of them.
    refreshed();
    // Refresh stays available after a failure, to try again, while print and preview need a
    // complete table.
    SetToolButton(this, tbRefresh, true);
    SetToolButton(this, tbPrinter, complete);
    SetToolButton(this, tbPreview, complete);
}

void TSummaryReport::fitColumns()
{
    BudSumGrid->beginColumnUpdate(); // one layout for all the columns
    for (DataGridColumn *column : BudSumGrid->visibleColumns())
        fitColumn(column);
    BudSumGrid->endColumnUpdate();
}

void TSummaryReport::fitColumn(DataGridColumn *column)
{
    const int f = ADODataSet->fieldIndex(column->fieldName());
    // Without a field there are no values to measure, a check box shows no text, and memo notes
    // keep their width.
    if (f < 0 || column->checkBoxes() || ADODataSet->fieldDef(f).type == FieldType::Memo)
        return;
    const int before = column->width();
    // The rows whose text is widest: for amounts (digits are equally wide) the largest, the
    // most negative and the grand total, drawn bold; for codes and names the longest.
    QList<int> widest;
    const int rows = BudSumGrid->rowCount();
    if (ADODataSet->fieldDef(f).type == FieldType::Currency) {
        // -1 means no amount seen yet, so the first one that is not null becomes both extremes.
        // For 500, null, -70, 900 the loop ends with largest = 3 and smallest = 2, and row 0 is
        // added for the bold grand total. If all are null, only row 0 is measured.
        int largest = -1, smallest = -1;
        Currency high, low;
        for (int row = 0; row < rows; ++row) {
            const QVariant value = ADODataSet->valueAt(row, f);
            if (value.isNull())
                continue;
            const Currency amount = value.value<Currency>();
            if (largest < 0 || high < amount)
                high = amount, largest = row;
            if (smallest < 0 || amount < low)
                low = amount, smallest = row;
        }
        for (int row : {largest, smallest, rows > 0 ? 0 : -1})
            if (row >= 0)
                widest.append(row);
    } else {
        // Texts of equal length can differ in width, so up to 8 rows of the greatest length are
        // measured. With lengths 3, 5, 5, 4, row 1 replaces row 0, row 2 joins it and row 3 is
        // passed over. Empty texts never enter the list.
        qsizetype longest = 0;
        for (int row = 0; row < rows; ++row) {
            const qsizetype length = ADODataSet->valueAt(row, f).toString().size();
            if (length > longest)
                widest = {row}, longest = length;
            else if (length == longest && length > 0 && widest.size() < 8)
                widest.append(row);
        }
    }
    BudSumGrid->fitColumnWidth(column, widest);
    // A title of several levels: its lowest level is one line high and must fit as well (a
    // one-level title spans the header's height and wraps).
    const QStringList levels = column->title().split(QLatin1Char('|'));
    constexpr int titleMargin = 8; // the title's text sits 3 pixels in, inside the frame lines
    if (levels.size() > 1)
        column->setWidth(qMax(column->width(), QFontMetrics(BudSumGrid->titleFont()).horizontalAdvance(levels.last()) + titleMargin));
    // Names grow to twice their designed width at most: the amounts stay in sight.
    if (column->fieldName() == u"Name") {
        // Taking the width on entry into account keeps this limit from narrowing a column.
        // Designed and shown at 120, Name may grow to 240; already at 300, it stays at 300.
        const int most = qMax(before, 2 * m_designedWidths.value(column->fieldName(), before));
        if (column->width() > most)
            column->setWidth(most);
    }
}

// Leaves the rows in the order the database returned them, which follows its collation, so the
// caller must still call sort() before looking up a row. The table and column names go into the
// statement as they are and must be plain identifiers.
void TSummaryReport::readTree(ReportRows &rows, ReportProgress &progress, const QString &table, const QString &usedColumn,
                              const QString &stage)
{
    const QString inc = QString::number(GetInc());
    const int year = FilterDialog->year();
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Parent, Name, IsClass"));
    ADOQuery->addSql(QStringLiteral("FROM ") + table);
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
    if (FilterDialog->freeEmpty()) {
        // A probe per code row through the sums' index, not a list of the two years' rows.
        ADOQuery->addSql(QStringLiteral("AND (IsClass <> 0 OR EXISTS (SELECT 1 FROM CFB_ORIEXT U"));
        ADOQuery->addSql(QStringLiteral("WHERE U.Inc = ") + inc);
        // For 2008 this looks at 2007 and 2008, so a code used only in the earlier year keeps its
        // row. Class rows stay even when unused, since other rows hang under them.
        ADOQuery->addSql(QStringLiteral("AND U.IsYear IN (") + QString::number(year - 1) + QLatin1Char(',') + QString::number(year)
                         + QLatin1Char(')'));
        ADOQuery->addSql(QStringLiteral("AND U.") + usedColumn + QStringLiteral(" = ") + table + QStringLiteral(".Id))"));
    }
    ADOQuery->addSql(QStringLiteral("ORDER BY Id"));

    // The reference points into the vector of rows, which the next append may move, so the total
    // is filled in before the loop adds to it.
    ReportRow &total = rows.append(ReportRows::totalId());
    total.item = ReportRows::totalId();
    total.name = ReportRows::totalName();
    total.isClass = true;
    progress.report(1);
    run(stage);
    // Looked up once, before the loop: each field reads from whichever row the query stands on.
    const Field id = ADOQuery->fieldByName(QStringLiteral("Id"));
    const Field parent = ADOQuery->fieldByName(QStringLiteral("Parent"));
    const Field name = ADOQuery->fieldByName(QStringLiteral("Name"));
    const Field isClass = ADOQuery->fieldByName(QStringLiteral("IsClass"));
    progress.beginStage(0, 10, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        ReportRow &row = rows.append(id.asString());
        row.parent = parent.asString();
        row.item = row.id;
        row.name = name.asString();
        row.isClass = GetBoolField(isClass);
    }
    ADOQuery->close();
}

// The conditions on the prefixed columns apply to the caller's own rows. The rest, from the unit
// to the dialog's filter, is added after the IN bracket opens and so selects RowIdent values
// inside the subselect, where the columns need no prefix.
void TSummaryReport::appendSpecialNotesFilter(const QString &prefix, int year)
{
    const QString inc = QString::number(GetInc());
    ADOQuery->addSql(QStringLiteral("AND ") + prefix + QStringLiteral("MoneyData > 0"));
    ADOQuery->addSql(QStringLiteral("AND ") + prefix + QStringLiteral("Num > 0"));
    ADOQuery->addSql(QStringLiteral("AND ") + prefix + QStringLiteral("RowIdent IN (SELECT RowIdent FROM CFB_ORIEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(year));
    ADOQuery->addSql(QStringLiteral("AND Num > 0"));
    FilterDialog->AppendFilter(ADOQuery, QString());
    ADOQuery->addSql(specialProjectLine(GetInc(), ReadSetting(QStringLiteral("Tarnwick.DisProjectNote"), true)));
}

void TSummaryReport::PrinterClick()
{
    print(false);
}

void TSummaryReport::PreviewClick()
{
    print(true);
}

void TSummaryReport::print(bool preview)
{
    // Printing walks the rows; the scroll handler must not follow it.
    const auto handler = std::move(ADODataSet->afterScroll);
    // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly before the
    // grid is walked.
    ADODataSet->afterScroll = {};
    PrintGrid(BudSumGrid, printTitle(), printSubtitle(), preview);
    ADODataSet->afterScroll = handler;
}
