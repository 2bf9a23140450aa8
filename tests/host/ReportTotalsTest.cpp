// The grand totals of the three summary tables against the amounts stored, summed here
// without the reports' code, under every option their dialog offers: on the demo and on a
// unit whose codes have irregular shapes.

#include "BatchFixture.h"

#include "platform/data/Currency.h"
#include "platform/data/Query.h"

#include <QFile>

#include <cstdlib>
#include <initializer_list>
#include <tuple>
#include <optional>

namespace {

// Recomputes the grand totals of the reports from the stored amounts and compares them with the
// CSV a batch run writes. checkEveryOption pairs each set of options with a Filter that says the
// same in plain data. For each pair checkRun runs the report, reads the titles and the total row
// through firstRecords, filters the amounts in memory and sums them per column as its title
// directs. Codes are matched by plain prefix, which works because they end in a dot. The irregular
// unit has to be inserted before its checks run.
struct StoredAmount
{
    int year = 0;
    int num = 0;
    QString org, pro, item, ori;
    Currency money;
};

struct Organisation
{
    // Ids that the --fends and --depts options select by; an organisation that is not found keeps
    // 0 for both.
    int fend = 0, dept = 0;
    // Decides the budget system: 1 keeps the organisations where this is set, 2 keeps the others.
    bool isDept = false;
};

// The first two records of a CSV file (the titles and the grand total), RFC 4180 quoting.
QList<QStringList> firstRecords(const QString &path)
{
    QFile file(path);
    // No records at all for a file that cannot be opened, which checkRun reports through its check
    // for two.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark would otherwise become part of the first title.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Starts with one empty record, so that last() always has something to append to.
    QList<QStringList> records{{}};
    QString cell;
    bool quoted = false;
    // Stops once a third record has been opened, that is after the second line break outside
    // quotes; the rest of the file is not parsed.
    for (qsizetype i = 0; i < text.size() && records.size() <= 2; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Within quotes a doubled quote stands for one: "a""b" gives a"b. The look ahead is
            // bounded by the length, so a quote at the very end closes the cell.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cell += ch, ++i;
            else if (ch == u'"')
                quoted = false;
            else
                cell += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            records.last().append(cell), cell.clear();
        } else if (ch == u'\n') {
            // The line feed ends the record and a carriage return outside quotes is dropped, so
            // both CRLF and LF endings work. Within quotes both belong to the cell.
            records.last().append(cell), cell.clear();
            records.append(QStringList());
        } else if (ch != u'\r') {
            cell += ch;
        }
    }
    // Drops the record opened by the last line break. A file that has only its titles still gives
    // two records, the second one empty, and checkRun then fails on its first cell.
    records.resize(std::min<qsizetype>(records.size(), 2));
    return records;
}

// The filter of a run, as the batch options name it.
struct Filter
{
    QString report; // item, org, contrast
    // An empty list restricts nothing. Several codes in one list are alternatives, while the
    // different lists must all be met.
    QStringList projects, organisations, items, origins;
    QList<int> fends, depts;
    // 0 restricts nothing, 1 keeps organisations with isDept set, 2 those without.
    int budgetSystem = 0;
    // Changes no selection, only the unit of the amounts shown and with it how exactly they can be
    // compared.
    bool tenThousands = false;
};

bool under(const QString &code, const QStringList &subtrees)
{
    if (subtrees.isEmpty())
        return true;
    // The final dot keeps neighbours apart: "1.1." covers itself and what lies below it, but not
    // "1.10.". "%" and "_" are ordinary characters here, unlike in an SQL LIKE.
    for (const QString &subtree : subtrees)
        if (code.startsWith(subtree))
            return true;
    return false;
}

class ReportTotalsTest : public BatchFixture
{
protected:
    ReportTotalsTest() : BatchFixture("report") {}

    void insert(const QString &statement) { db.exec(statement); }
    // Makes an SQL text literal, doubling any quote inside it.
    static QString q(const QString &text) { return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\''); }
    static QString parentOf(const QString &id)
    {
        // The search starts at the last character but one, to pass over the final dot. "1.10."
        // finds the dot at index 1 and gives "1."; "1." finds none and gives ".", the parent of
        // the top level.
        const qsizetype dot = id.lastIndexOf(QLatin1Char('.'), -2);
        return dot < 0 ? QStringLiteral(".") : id.left(dot + 1);
    }
    // The last level without its dot: "1.10." loses its parent "1." and then the dot, leaving
    // "10". At the top level the parent "." is no prefix of the code, so nothing is cut from the
    // front.
    static QString itemOf(const QString &id) { return id.mid(parentOf(id) == u"." ? 0 : parentOf(id).size()).chopped(1); }
    void tree(const QString &table, int inc, const QString &id, bool isClass, const QString &extraColumns = QString(),
              const QString &extraValues = QString())
    {
        // The values go in over several calls of arg, and each call searches the text already
        // filled in. A code may hold "%" only where no digit follows, as in "2_%."; something like
        // "%1." would be taken for a place marker.
        insert(QStringLiteral("INSERT INTO %1 (Inc, Id, Item, Parent, Name, IsClass%2) VALUES (%3, %4, %5, %6, %7, %8%9)")
                   .arg(table, extraColumns)
                   .arg(inc)
                   .arg(q(id), q(itemOf(id)), q(parentOf(id)), q(QStringLiteral("名称") + id))
                   .arg(isClass ? 1 : 0)
                   .arg(extraValues));
    }

    /// A third unit: items, organisations, projects and sources of uneven code lengths, "%"
    /// and "_" in codes, amounts on class rows, below a row that is no class, negative ones,
    /// special lines of both years.
    void irregularUnit(int inc)
    {
        // The unit is added before the rows that carry its number, and the lookup rows of CFB_FEND
        // and CFB_DEPT before the organisations that refer to them.
        host.units().add(inc, QStringLiteral("不规则编码单位"));
        for (int id : {1, 2, 3})
            insert(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, %2, '供养%2')").arg(inc).arg(id));
        for (int id : {1, 2})
            insert(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, %2, '归口%2')").arg(inc).arg(id));
        using Node = std::pair<const char *, bool>;
        // "1.1." and "1.10." differ only after the second digit group begins, so a comparison that
        // loses the final dot would mix them.
        for (const auto &[id, isClass] : std::initializer_list<Node>{{"1.", true}, {"1.1.", false}, {"1.10.", false}, {"2.", false}})
            tree(QStringLiteral("CFB_ORIGIN"), inc, QString::fromLatin1(id), isClass);
        // "1_." is there because as a LIKE pattern it would also match "10.". "3." is marked as no
        // class and yet has "3.1." below it. The fend, dept and isDept values are mixed, so that
        // each of those filters splits the set.
        const struct
        {
            const char *id;
            bool isClass;
            int fend, dept;
            bool isDept;
        } organisations[] = {
            {"1.", true, 1, 1, false}, {"1.1.", false, 1, 1, true}, {"1.10.", false, 2, 2, false}, {"1_.", true, 3, 1, true},
            {"1_.%.", false, 3, 2, false}, {"10.", false, 2, 1, true}, {"3.", false, 1, 2, false}, {"3.1.", false, 2, 2, true},
        };
        for (const auto &o : organisations)
            tree(QStringLiteral("CFB_ORGANISE"), inc, QString::fromLatin1(o.id), o.isClass,
                 QStringLiteral(", IsDept, Fend_Id, Dept_Id, Ori_Id"),
                 QStringLiteral(", %1, %2, %3, '1.1.'").arg(o.isDept ? 1 : 0).arg(o.fend).arg(o.dept));
        using Project = std::tuple<const char *, bool, bool>;
        // The special projects include "2_%.", which as a LIKE pattern would also match "2.1." and
        // "2.10.".
        for (const auto &[id, isClass, special] : std::initializer_list<Project>{
                 {"1.", true, false}, {"1.1.", false, false}, {"2.", true, false}, {"2.1.", false, true}, {"2.10.", false, true},
                 {"2_%.", false, true}})
            tree(QStringLiteral("CFB_PROJECT"), inc, QString::fromLatin1(id), isClass, QStringLiteral(", IsSpecial"),
                 QStringLiteral(", %1").arg(special ? 1 : 0));
        // The first levels "2.", "20_%.", "201." and "2011." begin alike without being related,
        // and "201.01.001." lies three levels deep. "2.10." is a class and "20_%." is not, though
        // both have a code below them.
        for (const auto &[id, isClass] : std::initializer_list<Node>{{"2.", true}, {"2.1.", false}, {"2.10.", true}, {"2.10.1.", false}, {"2011.", false},
                                          {"20_%.", false}, {"20_%.1.", false}, {"201.", true}, {"201.01.", false},
                                          {"201.01.001.", false}, {"3.", false}, {"3.1.", false}})
            tree(QStringLiteral("CFB_BUDITEM"), inc, QString::fromLatin1(id), isClass, QStringLiteral(", IsIn"), QStringLiteral(", 0"));
        // The amounts are kept as text so that their four decimals reach the statement unchanged.
        // For 2025 they add up to 22088.0802, of which 8400.7777 is on lines with a num above
        // zero; for 2024 the figures are 13917.5554 and 12873.8888.
        const struct
        {
            int year, num;
            const char *org, *pro, *item, *ori, *money;
        } amounts[] = {
            {2025, 0, "1.1.", "1.1.", "2.1.", "1.1.", "1000.1234"},   {2025, 0, "1.1.", "1.1.", "2.10.", "1.1.", "55"},
            {2025, 0, "1.10.", "1.1.", "2.10.1.", "1.10.", "7.0001"}, {2025, 0, "1_.", "2.", "2011.", "2.", "300"},
            {2025, 0, "1_.%.", "1.1.", "20_%.1.", "1.1.", "-40.5"},   {2025, 0, "10.", "1.", "201.", "1.", "12345.6789"},
            {2025, 0, "3.", "1.1.", "3.", "1.1.", "9"},               {2025, 0, "3.1.", "1.1.", "3.1.", "1.10.", "11"},
            {2025, 0, "1.", "1.1.", "201.01.001.", "2.", "0.0001"},   {2025, 1, "1.1.", "2.1.", "2.1.", "1.1.", "5000"},
            {2025, 1, "1.1.", "2.1.", "2.1.", "2.", "2500"},          {2025, 2, "10.", "2.10.", "201.01.", "1.10.", "777.7777"},
            {2025, 1, "1_.%.", "2_%.", "20_%.", "1.1.", "123"},       {2024, 0, "1.1.", "1.1.", "2.1.", "1.1.", "900"},
            {2024, 0, "1.10.", "1.1.", "2.10.1.", "1.1.", "77"},      {2024, 0, "3.1.", "1.1.", "3.1.", "2.", "66.6666"},
            {2024, 1, "1.1.", "2.1.", "2.1.", "1.1.", "4000"},        {2024, 1, "1_.%.", "2.10.", "2011.", "1.10.", "-15"},
            {2024, 3, "10.", "2_%.", "201.01.001.", "1.1.", "8888.8888"},
        };
        for (const auto &a : amounts) {
            // Organisation, year and num, such as "1.1.|2025|1". Amounts that differ only in their
            // source share it: the 5000 and the 2500 do, and the budget line inserted below for
            // that year has the same one.
            const QString rowIdent = QStringLiteral("%1|%2|%3").arg(QString::fromLatin1(a.org)).arg(a.year).arg(a.num);
            insert(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, RowIdent)"
                                  " VALUES (%1, %2, 0, %3, %4, %5, %6, %7, %8, %9)")
                       .arg(inc).arg(a.year).arg(a.num)
                       .arg(q(QString::fromLatin1(a.org)), q(QString::fromLatin1(a.pro)), q(QString::fromLatin1(a.item)),
                            q(QString::fromLatin1(a.ori)), QString::fromLatin1(a.money), q(rowIdent)));
        }
        // The budget lines behind them, so that both years are offered.
        for (int year : {2024, 2025})
            insert(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                                  "Explain, RowIdent) VALUES (%1, %2, 0, '1.1.', '2.1.', '2.1.', 1, 0, 1, '说明', '1.1.|%2|1')")
                       .arg(inc).arg(year));
    }

    QList<StoredAmount> stored(int inc)
    {
        // Reads back what the database holds instead of using the table above, so the same check
        // serves the demo unit. Apart from the unit nothing is filtered in SQL; that is left to
        // checkRun, to stay independent of the reports' conditions.
        Query query;
        query.setConnection(&db.connection());
        query.setSql({QStringLiteral("SELECT IsYear, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData FROM CFB_ORIEXT"),
                      QStringLiteral("WHERE Inc = %1").arg(inc)});
        query.open();
        QList<StoredAmount> list;
        // The fields are taken by position, so the order of the SELECT list must match that of the
        // members of StoredAmount.
        for (query.first(); !query.eof(); query.next())
            list.append({int(query.field(0).asInteger()), int(query.field(1).asInteger()), query.field(2).asString(),
                         query.field(3).asString(), query.field(4).asString(), query.field(5).asString(),
                         query.field(6).asCurrency()});
        return list;
    }
    QHash<QString, Organisation> organisations(int inc)
    {
        // Keyed by the code, which is how an amount refers to its organisation.
        Query query;
        query.setConnection(&db.connection());
        query.setSql({QStringLiteral("SELECT Id, Fend_Id, Dept_Id, IsDept FROM CFB_ORGANISE"), QStringLiteral("WHERE Inc = %1").arg(inc)});
        query.open();
        QHash<QString, Organisation> map;
        for (query.first(); !query.eof(); query.next())
            map.insert(query.field(0).asString(),
                       {int(query.field(1).asInteger()), int(query.field(2).asInteger()), query.field(3).asInteger() != 0});
        return map;
    }

    /// Runs the report and compares every amount of its grand-total row with the sum of the
    /// stored amounts that its title names, under the run's filter.
    void checkRun(int inc, const Filter &f, const QStringList &options)
    {
        const QString trace = QStringLiteral("unit %1: %2 %3").arg(inc).arg(f.report, options.join(u' '));
        SCOPED_TRACE(trace.toStdString());
        const QString csv = file(QStringLiteral("totals.csv"));
        // The path is the same for each run, so a file left by the one before could otherwise be
        // read as the result of this one.
        QFile::remove(csv);
        QString errors;
        // The report's kind comes first and the run's own options next. The year is fixed at 2025,
        // which makes 2024 the previous year in the titles below.
        ASSERT_EQ(batch(QStringList{f.report} + options
                            + QStringList{QStringLiteral("--demo"), QStringLiteral("--unit"), QString::number(inc),
                                          QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--csv"), csv},
                        &errors),
                  0)
            << errors.toStdString();
        const QList<QStringList> records = firstRecords(csv);
        ASSERT_EQ(records.size(), 2);
        const QStringList &titles = records[0];
        const QStringList &total = records[1];
        // "." is the code of the root above the top level, so this row is the grand total and not
        // the first ordinary line.
        ASSERT_EQ(total.value(0), QStringLiteral("."));

        const QHash<QString, Organisation> orgs = organisations(inc);
        const bool contrast = f.report == u"contrast";
        QList<StoredAmount> kept;
        for (const StoredAmount &a : stored(inc)) {
            const Organisation o = orgs.value(a.org);
            // An amount has to pass each condition. The contrast report covers only lines with a
            // num above zero; the others take both kinds. Fend, dept and budget system are looked
            // up through the amount's organisation.
            if ((contrast && a.num <= 0) || !under(a.org, f.organisations) || !under(a.pro, f.projects) || !under(a.item, f.items)
                || !under(a.ori, f.origins) || (!f.fends.isEmpty() && !f.fends.contains(o.fend))
                || (!f.depts.isEmpty() && !f.depts.contains(o.dept)) || (f.budgetSystem == 1 && !o.isDept)
                || (f.budgetSystem == 2 && o.isDept))
                continue;
            kept.append(a);
        }
        // What a column sums: the year, and the project or source subtree its title names.
        const auto expected = [&](int year, const QString &project, const QString &origin) {
            // An empty project or source is a prefix of any code and so restricts nothing. The
            // rows are counted as well, because the comparison in 万元 allows for one rounding per
            // row.
            Currency sum;
            int rows = 0;
            for (const StoredAmount &a : kept)
                if (a.year == year && a.pro.startsWith(project) && a.ori.startsWith(origin))
                    sum += a.money, ++rows;
            return std::pair{sum, rows};
        };
        // Counts the columns that were really compared, so that a run in which no title is
        // recognised cannot pass.
        int checked = 0;
        for (int c = 0; c < titles.size(); ++c) {
            // For example "本年度预算数|02.02.|设备购置" gives three levels with the project's code in the
            // second. Where a title has four levels, the source's code is in the third.
            const QStringList levels = titles[c].split(u'|');
            std::optional<std::pair<Currency, int>> want;
            const QString &title = titles[c];
            // The titles that stand for a whole year are compared in full before the number of
            // levels is looked at. 上年度 is 2024 and 本年度 is 2025.
            if (title == u"上年度预算" || title == u"上年度项目情况|资金来源|合计")
                want = expected(2024, QString(), QString());
            else if (title == u"本年度预算数|合计" || title == u"本年度项目情况|资金来源|合计")
                want = expected(2025, QString(), QString());
            else if (levels.size() == 3 && levels[0] == u"本年度预算数")
                want = expected(2025, levels[1], QString());
            else if (levels.size() == 3 && levels[0] == u"资金来源")
                want = expected(2025, QString(), levels[1]);
            else if (levels.size() == 4 && levels[1] == u"资源来源")
                want = expected(levels[0] == u"上年度项目情况" ? 2024 : 2025, QString(), levels[2]);
            // Other columns, such as those with codes and names, have no amount to check.
            if (!want)
                continue;
            ++checked;
            const QString cell = total.value(c);
            // An empty cell counts as zero, which is what a column without matching amounts has to
            // show.
            const Currency shown = cell.isEmpty() ? Currency() : Currency::fromString(cell);
            if (!f.tenThousands) {
                // In 元 the totals must agree to the last of the four decimals. The text form is
                // compared so that a failure prints both amounts.
                EXPECT_EQ(shown.toString().toStdString(), want->first.toString().toStdString()) << title.toStdString();
            } else {
                // Each sum the database gives is cut to four places of 万 on its own: the
                // total lies within that many ten-thousandths of 万 of the exact one.
                const qint64 off = std::llabs((want->first / 10000 - shown).raw());
                // Over the 13 amounts of the irregular unit for 2025, 22088.0802 元 is 2.2088 万元
                // and the total shown may be off by 0.0013 at most. With no matching row the
                // allowance is zero.
                EXPECT_LE(off, qint64(want->second)) << title.toStdString() << " shown " << shown.toString().toStdString()
                                                     << " stored " << want->first.toString().toStdString();
            }
        }
        // A title that was reworded would simply be skipped above; asking for at least four
        // compared columns makes that show.
        EXPECT_GE(checked, 4) << titles.join(u',').toStdString();
    }

    /// Every option of the dialog, one at a time and in combinations, for each report.
    void checkEveryOption(int inc, const QStringList &projects, const QStringList &organisations, const QStringList &items,
                          const QStringList &origins)
    {
        // The options take their codes as one list joined by commas, while the filter keeps them
        // apart.
        const QString p = projects.join(u','), o = organisations.join(u','), i = items.join(u','), s = origins.join(u',');
        struct Run
        {
            // Only the reports that accept the options: --detail is refused by contrast, and
            // --items by item.
            QStringList reports;
            QStringList options;
            Filter filter;
        };
        const QStringList all = {QStringLiteral("item"), QStringLiteral("org"), QStringLiteral("contrast")};
        const QStringList tables = {QStringLiteral("item"), QStringLiteral("org")};
        // Options and filter must describe the same selection, as checkRun cannot tell which of
        // them is wrong. --detail, --no-empty and the wrap options come with an empty filter,
        // because they may change the rows or the layout but not the grand total.
        QList<Run> runs = {
            {all, {}, {}},
            {all, {QStringLiteral("--money-unit"), QStringLiteral("万元")}, {.tenThousands = true}},
            {all, {QStringLiteral("--budget-system"), QStringLiteral("1")}, {.budgetSystem = 1}},
            {all, {QStringLiteral("--budget-system"), QStringLiteral("2")}, {.budgetSystem = 2}},
            {all, {QStringLiteral("--no-empty"), QStringLiteral("--project-wrap")}, {}},
            {tables, {QStringLiteral("--detail")}, {}},
            {tables, {QStringLiteral("--detail"), QStringLiteral("--no-empty"), QStringLiteral("--no-organise-wrap")}, {}},
            {all, {QStringLiteral("--projects"), p}, {.projects = projects}},
            {all, {QStringLiteral("--origins"), s}, {.origins = origins}},
            {all, {QStringLiteral("--fends"), QStringLiteral("1,3")}, {.fends = {1, 3}}},
            {all, {QStringLiteral("--depts"), QStringLiteral("2")}, {.depts = {2}}},
            {{QStringLiteral("item"), QStringLiteral("contrast")}, {QStringLiteral("--organisations"), o}, {.organisations = organisations}},
            {{QStringLiteral("org")}, {QStringLiteral("--items"), i}, {.items = items}},
            {{QStringLiteral("org")},
             {QStringLiteral("--items"), i, QStringLiteral("--detail"), QStringLiteral("--no-empty"), QStringLiteral("--projects"), p,
              QStringLiteral("--fends"), QStringLiteral("1,2"), QStringLiteral("--budget-system"), QStringLiteral("1")},
             {.projects = projects, .items = items, .fends = {1, 2}, .budgetSystem = 1}},
            {{QStringLiteral("contrast")},
             {QStringLiteral("--organisations"), o, QStringLiteral("--no-empty"), QStringLiteral("--projects"), p, QStringLiteral("--origins"),
              s, QStringLiteral("--depts"), QStringLiteral("1,2")},
             {.projects = projects, .organisations = organisations, .origins = origins, .depts = {1, 2}}},
        };
        // The item level must not change the grand total either. Each level runs once alone and
        // once with other options, six runs that bring the total to 42 for a unit.
        for (int level = 1; level <= 3; ++level) {
            runs.append({{QStringLiteral("item")}, {QStringLiteral("--item-level"), QString::number(level)}, {}});
            runs.append({{QStringLiteral("item")},
                         {QStringLiteral("--item-level"), QString::number(level), QStringLiteral("--detail"), QStringLiteral("--no-empty"),
                          QStringLiteral("--organisations"), o, QStringLiteral("--origins"), s, QStringLiteral("--money-unit"),
                          QStringLiteral("元"), QStringLiteral("--budget-system"), QStringLiteral("2")},
                         {.organisations = organisations, .origins = origins, .budgetSystem = 2}});
        }
        for (const Run &run : runs)
            for (const QString &report : run.reports) {
                // A copy, because one entry serves several reports and the kind is filled in for
                // each.
                Filter filter = run.filter;
                filter.report = report;
                checkRun(inc, filter, run.options);
            }
    }
};

TEST_F(ReportTotalsTest, TheDemosGrandTotalsAreWhatIsStoredUnderEveryOption)
{
    checkEveryOption(1, {QStringLiteral("01."), QStringLiteral("02.02.")}, {QStringLiteral("03."), QStringLiteral("09.")},
                     {QStringLiteral("205."), QStringLiteral("208.")}, {QStringLiteral("01.01."), QStringLiteral("03.")});
}

TEST_F(ReportTotalsTest, GrandTotalsOverIrregularCodesAreWhatIsStoredUnderEveryOption)
{
    // Unit 3 has to exist before the runs, and the number is the same one passed to
    // checkEveryOption below.
    irregularUnit(3);
    // "1_." must keep the amounts of "1_." and "1_.%." but not those of "10.". With these
    // organisations the contrast report for 2025 sums 5000, 2500 and 123 to 7623; read as a
    // wildcard, the code would let in the 777.7777 of "10." as well.
    checkEveryOption(3, {QStringLiteral("1.1."), QStringLiteral("2_%.")}, {QStringLiteral("1_."), QStringLiteral("1.1.")},
                     {QStringLiteral("2.10."), QStringLiteral("20_%."), QStringLiteral("3.")},
                     {QStringLiteral("1.10."), QStringLiteral("2.")});
}

} // namespace
