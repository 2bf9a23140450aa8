// The stages of a refresh of the summary by item or by organisation: skeleton, detail rows,
// last year's and this year's amounts, tree totals, level cut, notes, empty rows.

#include "BudgetTotals.h"

#include "OpenFilterDialogs.h"
#include "ReportProgress.h"
#include "ReportRows.h"

#include "platform/data/Query.h"
#include "platform/widgets/ListView.h"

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

QString TBudgetTotal::keyColumns() const
{
    if (!FilterDialog->maxList())
        return TotalMode == 0 ? QStringLiteral("Item_Id") : QStringLiteral("Org_Id");
    return TotalMode == 0 ? QStringLiteral("Item_Id, Org_Id") : QStringLiteral("Org_Id, Item_Id");
}

QString TBudgetTotal::rowKeyOf(Query &query) const
{
    const QString first = query.field(0).asString();
    return FilterDialog->maxList() ? first + QLatin1Char('|') + query.field(1).asString() : first;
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
    readDetails(rows, progress);
    rows.sort();
    readLastYear(rows, progress);
    readThisYear(rows, progress);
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

void TBudgetTotal::readDetails(ReportRows &rows, ReportProgress &progress)
{
    if (FilterDialog->maxList()) {
        const int year = FilterDialog->year();
        ADOQuery->close();
        ADOQuery->clearSql();
        if (TotalMode == 0) {
            ADOQuery->addSql(QStringLiteral("SELECT DISTINCT A.Item_Id, A.Org_Id, O.Name"));
            ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT A, CFB_ORGANISE O"));
            ADOQuery->addSql(QStringLiteral("WHERE O.Inc = A.Inc AND O.Id = A.Org_Id"));
        } else {
            ADOQuery->addSql(QStringLiteral("SELECT DISTINCT A.Org_Id, A.Item_Id, B.Name"));
            ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT A, CFB_BUDITEM B"));
            ADOQuery->addSql(QStringLiteral("WHERE B.Inc = A.Inc AND B.Id = A.Item_Id"));
        }
        ADOQuery->addSql(QStringLiteral("AND A.Inc = ") + QString::number(GetInc()));
        // Pairs of last year too: a pair without amounts this year still carries last year's
        // total, which the table's totals would otherwise lose.
        ADOQuery->addSql(QStringLiteral("AND A.IsYear IN (") + QString::number(year - 1) + QLatin1Char(',') + QString::number(year)
                         + QLatin1Char(')'));
        FilterDialog->AppendFilter(ADOQuery, QStringLiteral("A."));
        ADOQuery->addSql(QStringLiteral("ORDER BY A.Item_Id, A.Org_Id"));
        run(QStringLiteral("明细行"));
        progress.beginStage(10, 10, ADOQuery->recordCount());
        int r = 0;
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            progress.row(++r);
            const QString key = ADOQuery->field(0).asString();
            const QString cross = ADOQuery->field(1).asString();
            ReportRow &row = rows.append(key + QLatin1Char('|') + cross);
            row.parent = key;
            row.name = QLatin1Char('[') + cross + QStringLiteral("] ") + ADOQuery->field(2).asString();
        }
        ADOQuery->close();
    }
    progress.report(21);
}

void TBudgetTotal::readLastYear(ReportRows &rows, ReportProgress &progress)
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
    const Field sum = ADOQuery->fieldByName(QStringLiteral("MonryData"));
    progress.beginStage(20, 20, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        if (ReportRow *row = rows.find(rowKeyOf(*ADOQuery)))
            row->amounts[LastYearSlot] = inUnit(sum.asCurrency(), unit);
    }
    ADOQuery->close();
    progress.report(41);
}

void TBudgetTotal::readThisYear(ReportRows &rows, ReportProgress &progress)
{
    const QString key = keyColumns();
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT ") + key + QStringLiteral(", Pro_Id, Ori_Id, SUM(MoneyData) AS MonryData"));
    ADOQuery->addSql(QStringLiteral("FROM CFB_ORIEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND IsYear = ") + QString::number(FilterDialog->year()));
    FilterDialog->AppendFilter(ADOQuery, QString());
    ADOQuery->addSql(QStringLiteral("GROUP BY ") + key + QStringLiteral(", Pro_Id, Ori_Id"));
    run(QStringLiteral("本年度数据"));
    const std::int64_t unit = divisor();
    EntryMatcher project(TOpenFilterDialog::captions(FilterDialog->ProjectList), ProjectColumns);
    EntryMatcher origin(TOpenFilterDialog::captions(FilterDialog->OriginList), OriginColumns);
    const Field proId = ADOQuery->fieldByName(QStringLiteral("Pro_Id"));
    const Field oriId = ADOQuery->fieldByName(QStringLiteral("Ori_Id"));
    const Field sum = ADOQuery->fieldByName(QStringLiteral("MonryData"));
    std::vector<ReportRow *> touched;
    progress.beginStage(40, 30, ADOQuery->recordCount());
    int r = 0;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        progress.row(++r);
        ReportRow *row = rows.find(rowKeyOf(*ADOQuery));
        if (!row)
            continue;
        const Currency a = inUnit(sum.asCurrency(), unit);
        row->add(MoneyDataSlot, a);
        if (const int i = project(proId.asString()); i >= 0)
            row->add(FirstMoneySlot + i, a);
        if (const int j = origin(oriId.asString()); j >= 0)
            row->add(FirstOriginSlot + j, a);
        touched.push_back(row);
    }
    ADOQuery->close();
    // The rate of every row that got amounts, from its complete total.
    for (ReportRow *row : touched)
        if (!row->isZero(LastYearSlot))
            row->amounts[RateSlot] = rate(row->amount(MoneyDataSlot), row->amount(LastYearSlot));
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
    ADOQuery->addSql(QStringLiteral("FROM CFB_BUDEXT BE, CFB_ORGANISE ORG"));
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
