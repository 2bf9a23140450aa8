// The stages of a refresh of the summary by item or by organisation: skeleton, detail rows,
// last year's and this year's amounts, tree totals, level cut, notes, empty rows.

#include "BudgetTotals.h"

#include "OpenFilterDialogs.h"
#include "ReportProgress.h"
#include "ReportRows.h"

#include "platform/data/Query.h"
#include "platform/widgets/ListView.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

// The change against last year in percent, (money - last) * 100 / last, truncated toward
// zero as Currency's division is. In 128 bits: the difference of two amounts and its
// hundredfold leave the 64-bit range long before the rate does. A rate beyond what Currency
// holds (against a last year of a few ten-thousandths) stays empty, as one against no last
// year does.
std::optional<Currency> rate(Currency money, Currency last)
{
    if (last.isZero())
        return std::nullopt;
    const __int128 change = (__int128(money.raw()) - last.raw()) * 100 * Currency::Scale / last.raw();
    if (change > std::numeric_limits<std::int64_t>::max() || change < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return Currency::fromRaw(std::int64_t(change));
}

} // namespace

int TBudgetTotal::levelCut() const
{
    // By segments, not characters: a length cuts codes of other shapes unevenly ("2.10."
    // dropped beside "2.1.", a top-level "2011." dropped while its amounts stay in the total).
    const int level = FilterDialog->itemLevel();
    return TotalMode == 0 && level > 0 && level < 4 ? level : 0;
}

// The key of the table's own rows comes first and the crossing key second. rowKeyOf() reads both
// by position, so a statement must begin its SELECT list with these columns.
QString TBudgetTotal::keyColumns() const
{
    if (!FilterDialog->maxList())
        return TotalMode == 0 ? QStringLiteral("Item_Id") : QStringLiteral("Org_Id");
    return TotalMode == 0 ? QStringLiteral("Item_Id, Org_Id") : QStringLiteral("Org_Id, Item_Id");
}

QString TBudgetTotal::rowKeyOf(const KeySum &sum) const
{
    return FilterDialog->maxList() ? sum.key + QLatin1Char('|') + sum.cross : sum.key;
}

void TBudgetTotal::buildTable(ReportRows &rows, ReportProgress &progress)
{
    if (TotalMode == 0)
        readTree(rows, progress, QStringLiteral("CFB_BUDITEM"), QStringLiteral("Item_Id"), QStringLiteral("预算科目或单位"));
    else
        readTree(rows, progress, QStringLiteral("CFB_ORGANISE"), QStringLiteral("Org_Id"), QStringLiteral("预算科目或单位"));
    // With detail rows every row of the tree totals the detail rows below it.
    if (FilterDialog->maxList())
        for (int k = 0; k < rows.size(); ++k)
            rows.at(k).isClass = true;
    progress.report(11);
    const QHash<QString, QString> names = FilterDialog->maxList() ? readDetailNames() : QHash<QString, QString>();
    const std::vector<KeySum> last = readLastYear(progress);
    const std::vector<KeySum> money = readThisYear(progress);
    if (FilterDialog->maxList())
        addDetailRows(rows, names, last, money);
    rows.sort();
    addLastYear(rows, last);
    addThisYear(rows, money, progress);
    totalTree(rows, progress);
    // Detail rows show only without a level cut.
    if (const int n = levelCut())
        rows.removeIf([n](const ReportRow &row) { return row.id.contains(QLatin1Char('|')) || codeSegments(row.id) > n; });
    readNotes(rows, progress);
    // Empty is neither year: a row with last year's amount alone holds part of the totals,
    // and a cut to zero is what the comparison is there to show.
    if (FilterDialog->freeEmpty())
        rows.removeIf([](const ReportRow &row) { return row.isZero(MoneyDataSlot) && row.isZero(LastYearSlot); });
}

QHash<QString, QString> TBudgetTotal::readDetailNames()
{
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Name FROM ") + (TotalMode == 0 ? QStringLiteral("CFB_ORGANISE") : QStringLiteral("CFB_BUDITEM")));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    run(QStringLiteral("明细行"));
    QHash<QString, QString> names;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
        names.insert(ADOQuery->field(0).asString(), ADOQuery->field(1).asString());
    ADOQuery->close();
    return names;
}

void TBudgetTotal::addDetailRows(ReportRows &rows, const QHash<QString, QString> &names, const std::vector<KeySum> &last,
                                 const std::vector<KeySum> &money)
{
    // The pairs that have lines in either year, the other key named from its code table: a
    // pair without amounts this year still carries last year's total, which the table's
    // totals would otherwise lose. The sums name every such pair already.
    QSet<QString> added;
    for (const std::vector<KeySum> *sums : {&last, &money})
        for (const KeySum &sum : *sums) {
            const auto name = names.constFind(sum.cross);
            if (name == names.constEnd())
                continue;
            const QString id = rowKeyOf(sum);
            if (added.contains(id))
                continue;
            added.insert(id);
            ReportRow &row = rows.append(id);
            row.parent = sum.key;
            row.name = QLatin1Char('[') + sum.cross + QStringLiteral("] ") + name.value();
        }
}

std::vector<TBudgetTotal::KeySum> TBudgetTotal::readLastYear(ReportProgress &progress)
{
    const QString key = keyColumns();
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT ") + key + QStringLiteral(", SUM(MoneyData) AS MonryData"));
    ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(FilterDialog->year() - 1));
    FilterDialog->AppendFilter(ADOQuery, QString());
    ADOQuery->addSql(QStringLiteral("GROUP BY ") + key);
    run(QStringLiteral("上年度数据"));
    const std::int64_t unit = divisor();
    const bool pairs = FilterDialog->maxList();
    const Field sum = ADOQuery->fieldByName(QStringLiteral("MonryData"));
    std::vector<KeySum> sums;
    sums.reserve(ADOQuery->recordCount());
    progress.beginStage(11, 10, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        KeySum &s = sums.emplace_back();
        s.key = ADOQuery->field(0).asString();
        if (pairs)
            s.cross = ADOQuery->field(1).asString();
        s.amount = inUnit(sum.asCurrency(), unit);
    }
    ADOQuery->close();
    progress.report(21);
    return sums;
}

std::vector<TBudgetTotal::KeySum> TBudgetTotal::readThisYear(ReportProgress &progress)
{
    const QString key = keyColumns();
    const QList<SumColumns> lists = {
        {QStringLiteral("Pro_Id"), TOpenFilterDialog::captions(FilterDialog->ProjectList), ProjectColumns},
        {QStringLiteral("Ori_Id"), TOpenFilterDialog::captions(FilterDialog->OriginList), OriginColumns}};
    const std::int64_t unit = divisor();
    ADOQuery->close();
    ADOQuery->clearSql();
    const BucketSums sums = beginAmountSums(key, lists);
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(FilterDialog->year()));
    FilterDialog->AppendFilter(ADOQuery, QString());
    endAmountSums(key, sums);
    run(QStringLiteral("本年度数据"));
    const bool pairs = FilterDialog->maxList();
    const int first = pairs ? 2 : 1;
    std::vector<KeySum> result;
    result.reserve(ADOQuery->recordCount());
    progress.beginStage(21, 20, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        KeySum &s = result.emplace_back();
        s.key = ADOQuery->field(0).asString();
        if (pairs)
            s.cross = ADOQuery->field(1).asString();
        BucketSums::Sums read = sums.read(*ADOQuery, first);
        s.amount = inUnit(read.total.value_or(Currency()), unit);
        s.columns = std::move(read.buckets);
        for (std::optional<Currency> &column : s.columns)
            if (column)
                column = inUnit(*column, unit);
    }
    ADOQuery->close();
    progress.report(41);
    return result;
}

void TBudgetTotal::addLastYear(ReportRows &rows, const std::vector<KeySum> &sums)
{
    for (const KeySum &sum : sums)
        if (ReportRow *row = rows.find(rowKeyOf(sum)))
            row->amounts[LastYearSlot] = sum.amount;
}

void TBudgetTotal::addThisYear(ReportRows &rows, const std::vector<KeySum> &sums, ReportProgress &progress)
{
    const int projects = qMin(FilterDialog->ProjectList->count(), ProjectColumns);
    progress.beginStage(41, 30, int(sums.size()));
    int r = 0;
    for (const KeySum &sum : sums) {
        progress.row(++r);
        ReportRow *row = rows.find(rowKeyOf(sum));
        if (!row)
            continue;
        row->add(MoneyDataSlot, sum.amount);
        for (int c = 0; c < int(sum.columns.size()); ++c)
            if (const std::optional<Currency> &amount = sum.columns[c])
                row->add(c < projects ? FirstMoneySlot + c : FirstOriginSlot + c - projects, *amount);
        // The rate from the row's complete total.
        if (!row->isZero(LastYearSlot))
            row->amounts[RateSlot] = rate(row->amount(MoneyDataSlot), row->amount(LastYearSlot));
    }
    progress.report(71);
}

void TBudgetTotal::totalTree(ReportRows &rows, ReportProgress &progress)
{
    const int projects = qMin(FilterDialog->ProjectList->count(), ProjectColumns);
    const int origins = qMin(FilterDialog->OriginList->count(), OriginColumns);
    progress.beginStage(70, 10, rows.size());
    // Top-down: a class row sums the amounts its descendants hold before they are totalled
    // themselves, so that every amount counts once at each level.
    for (int k = 0; k < rows.size(); ++k) {
        progress.row(k + 1);
        ReportRow &row = rows.at(k);
        if (!row.isClass)
            continue;
        Currency last, money;
        std::array<Currency, ProjectColumns> p{};
        std::array<Currency, OriginColumns> s{};
        const int end = rows.subtreeEnd(k);
        for (int d = k + 1; d < end; ++d) {
            const ReportRow &below = rows.at(d);
            last += below.amount(LastYearSlot);
            money += below.amount(MoneyDataSlot);
            for (int i = 0; i < projects; ++i)
                p[i] += below.amount(FirstMoneySlot + i);
            for (int j = 0; j < origins; ++j)
                s[j] += below.amount(FirstOriginSlot + j);
        }
        row.amounts[LastYearSlot] = row.amount(LastYearSlot) + last;
        for (int i = 0; i < projects; ++i)
            if (!p[i].isZero())
                row.add(FirstMoneySlot + i, p[i]);
        for (int j = 0; j < origins; ++j)
            if (!s[j].isZero())
                row.add(FirstOriginSlot + j, s[j]);
        // All of it: its own amounts and every row's below, in chosen project columns or not,
        // so that the grand total is what is stored and detail rows change no total.
        row.amounts[MoneyDataSlot] = row.amount(MoneyDataSlot) + money;
        if (!row.isZero(LastYearSlot))
            row.amounts[RateSlot] = rate(row.amount(MoneyDataSlot), row.amount(LastYearSlot));
        else
            row.amounts[RateSlot].reset();
    }
    progress.report(81);
}

void TBudgetTotal::readNotes(ReportRows &rows, ReportProgress &progress)
{
    const int cut = levelCut();
    const QString id1 = TotalMode == 0 ? QStringLiteral("BE.Item_Id") : QStringLiteral("BE.Org_Id");
    const QString id2 = TotalMode == 0 ? QStringLiteral("BE.Org_Id") : QStringLiteral("BE.Item_Id");
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT ") + id1 + QStringLiteral(" AS Id1, ") + id2
                     + QStringLiteral(" AS Id2, ORG.Name AS Org_Name, BE.Explain, BE.MoneyData"));
    // The year's detail lines first (a tenth of its rows, by their index), each finding its
    // organisation: SQLite would otherwise walk every line of each organisation.
    ADOQuery->addSql(QStringLiteral("FROM CFB_BUDEXT BE CROSS JOIN CFB_ORGANISE ORG"));
    ADOQuery->addSql(QStringLiteral("WHERE ORG.Inc = BE.Inc AND ORG.Id = BE.Org_Id"));
    ADOQuery->addSql(QStringLiteral("AND BE.Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND BE.IsYear = ") + QString::number(FilterDialog->year()));
    appendSpecialNotesFilter(QStringLiteral("BE."), FilterDialog->year());
    // The notes of a group in the order of their lines (project, line number: one line each),
    // in code-point order on every engine, so that one budget gives the same table on each.
    ADOQuery->addSql(QStringLiteral("ORDER BY ") + codeOrder(id1) + QStringLiteral(", ") + codeOrder(id2) + QStringLiteral(", ")
                     + codeOrder(QStringLiteral("BE.Pro_Id")) + QStringLiteral(", BE.Num"));
    run(QStringLiteral("项目说明"));
    progress.report(85);

    // A level cut drops the detail rows: the notes go to the rows kept, as without them.
    const bool details = FilterDialog->maxList() && cut == 0;
    const bool headings = TotalMode == 0 && !details;
    const QString separator = FilterDialog->projectWrap() ? QStringLiteral(",\n") : QStringLiteral(",");
    const bool organiseWrap = FilterDialog->organiseWrap();
    struct NoteRow { QString id1, id2, orgName, explain; Currency money; };
    std::vector<NoteRow> notes;
    notes.reserve(ADOQuery->recordCount());
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
        notes.push_back({ADOQuery->field(0).asString(), ADOQuery->field(1).asString(), ADOQuery->field(2).asString(),
                         ADOQuery->field(3).asString(), ADOQuery->field(4).asCurrency()});
    ADOQuery->close();
    // With a level cut a note goes to the item of its first segments; the notes of one such
    // item and organisation come together, in the order the statement gave them.
    if (cut > 0) {
        for (NoteRow &row : notes)
            row.id1 = codeSegmentsPrefix(row.id1, cut);
        std::stable_sort(notes.begin(), notes.end(), [](const NoteRow &a, const NoteRow &b) {
            const int first = QString::compare(a.id1, b.id1);
            return first != 0 ? first < 0 : QString::compare(a.id2, b.id2) < 0;
        });
    }

    const auto heading = [](const NoteRow &row) { return QStringLiteral("【") + row.orgName + QStringLiteral("】"); };
    const auto sameGroup = [details](const NoteRow &a, const NoteRow &b) {
        return a.id1 == b.id1 && (!details || a.id2 == b.id2);
    };
    QString text;
    bool afterNote = false; // a separator goes only between two notes, never after a heading
    if (headings && !notes.empty())
        text = heading(notes.front());
    progress.beginStage(84, 15, int(notes.size()));
    for (size_t k = 0; k < notes.size(); ++k) {
        progress.row(int(k) + 1);
        const NoteRow &row = notes[k];
        const QString note = row.explain.trimmed();
        if (!note.isEmpty()) {
            if (afterNote)
                text += separator;
            text += note + noteAmount(row.money);
            afterNote = true;
        }
        const bool last = k + 1 == notes.size();
        if (last || !sameGroup(row, notes[k + 1])) {
            const QString target = details ? row.id1 + QLatin1Char('|') + row.id2 : row.id1;
            if (ReportRow *found = rows.findPrefix(target))
                found->explain = text;
            text.clear();
            afterNote = false;
        }
        if (headings && !last && (notes[k + 1].id2 != row.id2 || text.isEmpty())) {
            if (!text.isEmpty() && organiseWrap)
                text += QLatin1Char('\n');
            text += heading(notes[k + 1]);
            afterNote = false;
        }
    }
    progress.report(100);
}
