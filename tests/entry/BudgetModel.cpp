/*
 * Computes in memory what the budget window shows for a given set of stored rows and what its save
 * leaves behind. Tables::read fetches the three tables; load combines them with the reference
 * codes, a choice and the rules into a Window of columns, rows, cells and detail lines. Edits
 * change cells, explain and lines, from which figures derives the rolled-up rows. save builds a
 * new Tables value and leaves the one it was given unchanged. image flattens the editable part of
 * a Window to text, and load takes it as its last step, so that a later image can be compared with
 * loadedImage.
 */
#include "BudgetModel.h"

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QSet>

#include <functional>

#include <algorithm>
#include <map>

namespace budgetmodel {

namespace {

// Keeps a null apart from an empty string, which plain toString would turn into the same text.
QString t(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Opens the statement and hands the query to take once per row; take must only read fields, since
// the loop does the moving.
void readRows(Connection &connection, const QString &statement, const std::function<void(Query &)> &take)
{
    Query query;
    query.setConnection(&connection);
    query.setParamCheck(false);
    query.addSql(statement);
    query.open();
    for (query.first(); !query.eof(); query.next())
        take(query);
}

// An empty group covers every organisation. Otherwise this is a plain prefix test, which relies on
// codes ending in a dot: "1." covers "1.2." but not "10.".
bool under(const QString &org, const QString &group)
{
    return group.isEmpty() || org.startsWith(group);
}

} // namespace

Tables Tables::read(Connection &c)
{
    Tables tables;
    readRows(c, QStringLiteral("SELECT IsYear, Org_Id, Pro_Id, Explain, OtherBudget, OutMoney FROM CFB_BUDMAIN WHERE Inc = 1"),
                   [&](Query &q) {
                       // The model has no place for these two amounts, so a row that carries one
                       // is marked with year -1 and a fixed text. It then matches no real year in
                       // load or save, yet still shows up in texts() as a difference.
                       if (!q.field(4).asCurrency().isZero() || !q.field(5).asCurrency().isZero())
                           tables.mains.append({-1, q.field(1).asString(), q.field(2).asString(), QStringLiteral("<other amounts>")});
                       else
                           tables.mains.append({int(q.field(0).asInteger()), q.field(1).asString(), q.field(2).asString(), q.field(3).value()});
                   });
    readRows(c, QStringLiteral("SELECT IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, OutMoney, Explain, "
                                    "Notes, RowIdent FROM CFB_BUDEXT WHERE Inc = 1"),
                  [&](Query &q) {
                      // A row for a single month or with an OutMoney is likewise moved to year -1:
                      // load leaves it out of the figures and save carries it over untouched.
                      const bool odd = q.field(1).asInteger() != 0 || !q.field(8).asCurrency().isZero();
                      tables.exts.append({odd ? -1 : int(q.field(0).asInteger()), q.field(2).asString(), q.field(3).asString(),
                                          q.field(4).asString(), int(q.field(5).asInteger()), q.field(6).asCurrency(),
                                          q.field(7).asCurrency(), q.field(9).value(), q.field(10).value(), q.field(11).asString()});
                  });
    readRows(c, QStringLiteral("SELECT IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, OutMoney, RowIdent "
                                    "FROM CFB_ORIEXT WHERE Inc = 1"),
                  [&](Query &q) {
                      const bool odd = q.field(1).asInteger() != 0 || !q.field(8).asCurrency().isZero();
                      tables.oris.append({odd ? -1 : int(q.field(0).asInteger()), q.field(2).asString(), q.field(3).asString(),
                                          q.field(4).asString(), q.field(5).asString(), int(q.field(6).asInteger()),
                                          q.field(7).asCurrency(), q.field(9).asString()});
                  });
    return tables;
}

// Sorting makes two Tables comparable whatever order their rows were read or appended in. The free
// texts go in with the last arg call, which fills its places in one pass, so a "%1" inside an
// explanation is not replaced.
QStringList Tables::texts() const
{
    QStringList out;
    for (const Main &m : mains)
        out << QStringLiteral("BUDMAIN %1 %2 %3 explain=%4").arg(m.year).arg(m.org, m.pro, t(m.explain));
    for (const Ext &e : exts)
        out << QStringLiteral("BUDEXT %1 %2 %3 %4 num=%5 ask=%6 money=%7 explain=%8 notes=%9 ident=%10")
                   .arg(e.year).arg(e.org, e.pro, e.item).arg(e.num).arg(e.ask.toString(), e.money.toString(), t(e.explain),
                                                                          t(e.notes), e.ident);
    for (const Ori &o : oris)
        out << QStringLiteral("ORIEXT %1 %2 %3 %4 %5 num=%6 money=%7 ident=%8")
                   .arg(o.year).arg(o.org, o.pro, o.item, o.ori).arg(o.num).arg(o.money.toString(), o.ident);
    out.sort();
    return out;
}

// The pointer leads into projects and holds only while that list is unchanged. A code that is not
// listed gives nullptr, which callers use to recognise the "." row.
const Reference::Project *Reference::project(const QString &id) const
{
    for (const Project &p : projects)
        if (p.id == id)
            return &p;
    return nullptr;
}

const Reference::Organisation *Reference::organisation(const QString &id) const
{
    for (const Organisation &o : organisations)
        if (o.id == id)
            return &o;
    return nullptr;
}

QString Figures::text() const
{
    QStringList parts{QStringLiteral("last=") + lastYear.toString(), QStringLiteral("ask=") + ask.toString(),
                      QStringLiteral("money=") + money.toString()};
    // asks and moneys run in parallel, one entry per item column, so the length of asks serves for
    // both.
    for (int n = 0; n < asks.size(); ++n)
        parts << QStringLiteral("Ask_%1=%2 Money_%1=%3").arg(n).arg(asks[n].toString(), moneys[n].toString());
    for (int k = 0; k < sources.size(); ++k)
        parts << QStringLiteral("Ori_%1=%2").arg(k).arg(sources[k].toString());
    return parts.join(QLatin1Char(' '));
}

// Compares the item alone, not the column's organisation. That is unambiguous for a single
// organisation, where all columns share one; in a summary it would find the first organisation's
// column.
int Window::itemIndex(const QString &item) const
{
    for (int n = 0; n < items.size(); ++n)
        if (items[n].item == item)
            return n;
    return -1;
}

int Window::originIndex(const QString &origin) const
{
    return int(origins.indexOf(origin));
}

QHash<QString, Figures> Window::figures(const Reference &ref) const
{
    // The lists are sized to the columns up front because the sums below index them directly.
    const auto empty = [&] {
        Figures f;
        f.asks = f.moneys = QList<Currency>(items.size());
        f.sources = QList<Currency>(origins.size());
        return f;
    };
    QHash<QString, Figures> own;
    for (const QString &id : rowIds) {
        const Reference::Project *p = ref.project(id);
        Figures f = empty();
        // Summary rows, groups and "." cannot be edited here, so their figures are those gathered
        // at the load.
        if (summary || !p || p->isClass) {
            f = own_.value(id, empty());
        } else if (p->special) {
            // A special project has no cells: its row is the sum of its current lines, so a
            // changed, added or removed line shows at once.
            for (const Line &l : lines) {
                if (l.pro != id)
                    continue;
                f.ask += l.ask;
                f.money += l.money;
                // An item without a column still counts in the row's totals, so ask may exceed the
                // sum of asks.
                if (const int n = itemIndex(l.item); n >= 0) {
                    f.asks[n] += l.ask;
                    f.moneys[n] += l.money;
                }
                // value(k) yields zero where a line's list is shorter than the source columns.
                for (int k = 0; k < origins.size(); ++k)
                    f.sources[k] += l.origins.value(k);
            }
        } else {
            f = cells.value(id, empty());
        }
        // Last year's figure is held apart from the cells and is set last, for all three kinds of
        // row alike.
        f.lastYear = lastYear.value(id);
        own.insert(id, f);
    }
    // A group is its own figures plus those of every row below it.
    QHash<QString, Figures> rolled = own;
    for (const QString &id : rowIds) {
        const Reference::Project *p = ref.project(id);
        if (id != u"." && !(p && p->isClass))
            continue;
        Figures &g = rolled[id];
        // Sums are taken from own, not from rolled, so a nested group adds only its own figures
        // and nothing is counted twice. With 5 on "1.1.1." alone, "1.1.", "1." and "." each show
        // 5.
        for (const QString &below : rowIds) {
            if (below == id || below == u"." || (id != u"." && !below.startsWith(id)))
                continue;
            const Figures &f = own[below];
            g.lastYear += f.lastYear;
            g.ask += f.ask;
            g.money += f.money;
            for (int n = 0; n < items.size(); ++n) {
                g.asks[n] += f.asks[n];
                g.moneys[n] += f.moneys[n];
            }
            for (int k = 0; k < origins.size(); ++k)
                g.sources[k] += f.sources[k];
        }
    }
    return rolled;
}

QString Window::image() const
{
    // What a save writes: explanations, the non-zero cells and the lines with their split.
    QStringList out;
    // Only rows with cells count, so a single organisation's ordinary projects; a summary
    // contributes none.
    for (const QString &id : rowIds) {
        if (!cells.contains(id))
            continue;
        // An empty but non-null explanation is part of the image, as save writes a row for it too.
        if (!explain.value(id).isNull())
            out << id + QStringLiteral(" explain ") + t(explain.value(id));
        const Figures &f = cells[id];
        for (int n = 0; n < items.size(); ++n)
            if (!f.asks[n].isZero() || !f.moneys[n].isZero())
                out << QStringLiteral("%1 %2 %3 %4").arg(id, items[n].item, f.asks[n].toString(), f.moneys[n].toString());
    }
    // Lines are listed even when their amounts are zero, unlike cells, because save writes every
    // line.
    for (const Line &l : lines) {
        QStringList split;
        for (int k = 0; k < l.origins.size(); ++k)
            if (!l.origins[k].isZero())
                split << origins.value(k) + QLatin1Char('=') + l.origins[k].toString();
        out << QStringLiteral("line %1 %2 %3 %4 %5 %6 %7 %8").arg(l.num).arg(l.pro, l.item, l.ask.toString(), l.money.toString(),
                                                                             t(l.explain), t(l.notes), split.join(u','));
    }
    // Sorted, so that merely reordering the lines does not look like unsaved work.
    out.sort();
    return out.join(QLatin1Char('\n'));
}

Window load(const Reference &ref, const Tables &tables, const Choice &choice, const Rules &rules)
{
    Window w;
    w.loaded = true;
    w.choice = choice;
    w.rules = rules;
    const Reference::Organisation *org = ref.organisation(choice.org);
    w.summary = choice.org == u"." || (org && org->isClass);
    // The whole unit becomes an empty prefix, which under() matches with everything.
    w.org = choice.org == u"." ? QString() : choice.org;
    const int year = choice.year;
    const auto inScope = [&](const QString &o) { return w.summary ? under(o, w.org) : o == w.org; };

    // Any choice other than "." must name an organisation listed in ref, since its entry is read
    // here.
    if (!w.summary)
        w.own = org->ownOrigin;
    if (org) { // a group is locked like an organisation, though its roll-up is read-only anyway
        // A year other than the one open for editing locks at once. Otherwise the operator must be
        // listed for the organisation's department, but only if the user may edit at all and more
        // than one department has a list.
        if (rules.editYear != year)
            w.locked = true;
        else if (!(rules.noEdit && rules.noAdmin) && ref.deptOperators.size() > 1)
            w.locked = !ref.deptOperators.value(org->dept).contains(rules.operatorCode);
    }
    w.readOnly = w.summary || (rules.noEdit && rules.noAdmin);

    // Columns.
    if (!w.summary) {
        // Columns are the items this organisation has rows for in the year, in reference order, at
        // most 64. Stored items beyond that get no column, and save leaves their ordinary rows
        // alone.
        QSet<QString> used;
        for (const Tables::Ext &e : tables.exts)
            if (e.year == year && e.org == w.org)
                used.insert(e.item);
        for (const QString &item : ref.items)
            if (used.contains(item) && w.items.size() < 64)
                w.items.append({w.org, item});
        QSet<QString> sources{w.own};
        for (const Tables::Ori &o : tables.oris)
            if (o.year == year && o.org == w.org)
                sources.insert(o.ori);
        // The organisation's own source comes first, even with nothing stored for it; the others
        // follow in code order up to 32 in all.
        if (ref.origins.contains(w.own))
            w.origins << w.own;
        for (const QString &s : ref.origins)
            if (sources.contains(s) && s != w.own && w.origins.size() < 32)
                w.origins << s;
    } else {
        // A summary tries three levels of columns, from fine to coarse: organisation with item,
        // organisation, direct children of the group. expendTo sets the level to start from, and
        // more than 64 columns pushes it to the next. Ten organisations with seven items each make
        // 70, so the second level is used, with ten columns.
        std::map<QString, QSet<QString>> pairs; // leaf organisation -> items
        QSet<QString> withFigures;
        for (const Tables::Ext &e : tables.exts) {
            if (e.year != year)
                continue;
            withFigures.insert(e.org);
            const Reference::Organisation *o = ref.organisation(e.org);
            if (o && !o->isClass && under(e.org, w.org))
                pairs[e.org].insert(e.item);
        }
        QList<Window::Column> columns;
        // Starts true so that a choice which skips the first level falls through to the one it
        // asks for.
        bool tooMany = true;
        if (choice.expendTo == 0) {
            for (const auto &[o, items] : pairs)
                for (const QString &item : ref.items)
                    if (items.contains(item))
                        columns.append({o, item});
            tooMany = columns.size() > 64;
            w.itemsLevel = !tooMany;
        }
        if (tooMany && choice.expendTo < 2) {
            w.itemsLevel = false;
            columns.clear();
            for (const Reference::Organisation &o : ref.organisations)
                if (!o.isClass && withFigures.contains(o.id) && under(o.id, w.org))
                    columns.append({o.id, QString()});
            tooMany = columns.size() > 64;
        }
        if (tooMany) {
            w.itemsLevel = false;
            columns.clear();
            const QString parent = w.org.isEmpty() ? QStringLiteral(".") : w.org;
            for (const Reference::Organisation &o : ref.organisations) {
                // Finds the parent by searching for a dot before the final one: "1.2." gives "1.",
                // while "1." has none and belongs to ".". These children get a column whether or
                // not they have figures.
                const int cut = o.id.lastIndexOf(u'.', o.id.size() - 2);
                if ((cut < 0 ? QStringLiteral(".") : o.id.left(cut + 1)) == parent)
                    columns.append({o.id, QString()});
            }
        }
        // The last level has no coarser one to fall back to, so it is cut off at 64.
        w.items = columns.mid(0, 64);
        QSet<QString> sources;
        for (const Tables::Ori &o : tables.oris)
            if (o.year == year && under(o.org, w.org))
                sources.insert(o.ori);
        // Pivotal sources come first and appear even without stored rows; the second pass adds the
        // others that have some.
        for (bool pivotal : {true, false})
            for (const QString &s : ref.origins)
                if (ref.pivotalOrigins.contains(s) == pivotal && (pivotal || sources.contains(s)) && w.origins.size() < 32)
                    w.origins << s;
    }

    // Rows and figures.
    w.rowIds << QStringLiteral(".");
    for (const Reference::Project &p : ref.projects)
        w.rowIds << p.id;
    // The prefix test lets a child's column collect everything beneath it: "1.2.3." falls into the
    // column "1.2.". The item matters only at the item level, as the coarser columns have none.
    const auto column = [&](const QString &o, const QString &item) {
        for (int n = 0; n < w.items.size(); ++n)
            if (o.startsWith(w.items[n].org) && (!w.itemsLevel || w.items[n].item == item))
                return n;
        return -1;
    };
    const auto blank = [&] {
        Figures f;
        f.asks = f.moneys = QList<Currency>(w.items.size());
        f.sources = QList<Currency>(w.origins.size());
        return f;
    };
    // Every row starts with zeros, so the contains tests below also filter out amounts of projects
    // that are not in the reference.
    for (const QString &id : w.rowIds)
        w.own_.insert(id, blank());
    for (const Tables::Ext &e : tables.exts) {
        if (e.year != year || !inScope(e.org) || !w.own_.contains(e.pro))
            continue;
        Figures &f = w.own_[e.pro];
        // Totals are added before the column is looked up, so an amount without a column is still
        // in its row.
        f.ask += e.ask;
        f.money += e.money;
        if (const int n = column(e.org, e.item); n >= 0) {
            f.asks[n] += e.ask;
            f.moneys[n] += e.money;
        }
    }
    for (const Tables::Ori &o : tables.oris) {
        // Last year's figure comes from the shares of year - 1, summed over all sources, with or
        // without a column.
        if (o.year == year - 1 && inScope(o.org))
            w.lastYear[o.pro] += o.money;
        if (o.year == year && inScope(o.org) && w.own_.contains(o.pro))
            if (const int k = w.origins.indexOf(o.ori); k >= 0)
                w.own_[o.pro].sources[k] += o.money;
    }
    // Edits go into these copies, while own_ keeps what was loaded. Special projects are left out
    // because their figures come from the lines.
    for (const Reference::Project &p : ref.projects)
        if (!w.summary && !p.isClass && !p.special)
            w.cells.insert(p.id, w.own_[p.id]);
    if (!w.summary)
        for (const Tables::Main &m : tables.mains)
            if (m.year == year && m.org == w.org && w.cells.contains(m.pro))
                w.explain.insert(m.pro, m.explain);

    // Detail lines, by organisation and number, with their split.
    for (const Tables::Ext &e : tables.exts) {
        // Lines are built for a summary as well, one per stored row of a special project in scope.
        const Reference::Project *p = ref.project(e.pro);
        if (e.year != year || !inScope(e.org) || !p || !p->special)
            continue;
        Line l{e.num, e.org, e.pro, e.item, e.ask, e.money, e.explain, e.notes, QList<Currency>(w.origins.size()),
               lineKey(e.num, e.pro, e.item)};
        // A share belongs to a line only if organisation, project, item and number all agree.
        // Shares of sources without a column are not held in the line; save has to look after
        // them.
        for (const Tables::Ori &o : tables.oris)
            if (o.year == year && o.org == e.org && o.pro == e.pro && o.item == e.item && o.num == e.num)
                if (const int k = w.origins.indexOf(o.ori); k >= 0)
                    l.origins[k] += o.money;
        w.lines.append(l);
    }
    // Stable, so lines with the same organisation and number stay in the order they were read.
    std::stable_sort(w.lines.begin(), w.lines.end(),
                     [](const Line &a, const Line &b) { return a.org != b.org ? a.org < b.org : a.num < b.num; });
    // Must come after cells, explain and lines are filled, or an unedited window would already
    // differ from it.
    w.loadedImage = w.image();
    return w;
}

Tables save(const Reference &ref, const Tables &tables, const Window &w)
{
    if (!w.canSave())
        return tables;
    const int year = w.choice.year;
    const auto special = [&](const QString &pro) {
        const Reference::Project *p = ref.project(pro);
        return p && p->special;
    };
    // Together these mark the cells the window replaces: ordinary rows crossed with shown items.
    // Stored rows outside them pass through unchanged.
    QSet<QString> rows, items;
    for (auto it = w.cells.cbegin(); it != w.cells.cend(); ++it)
        rows.insert(it.key());
    for (const Window::Column &c : w.items)
        items.insert(c.item);
    const auto ours = [&](int y, const QString &org) { return y == year && org == w.org; };
    const auto cell = [&](const QString &pro, const QString &item) { return rows.contains(pro) && items.contains(item); };

    Tables out;
    for (const Tables::Main &m : tables.mains)
        if (!(ours(m.year, m.org) && rows.contains(m.pro)))
            out.mains.append(m);
    // All rows of special projects are dropped here, whatever their item, because the lines below
    // write them anew.
    for (const Tables::Ext &e : tables.exts)
        if (!(ours(e.year, e.org) && (cell(e.pro, e.item) || special(e.pro))))
            out.exts.append(e);
    const bool keep = w.keepsApproval();
    // A special project's share over a source without a column survives this step when approval is
    // being edited, since the window never showed it. When approval is kept, all its shares go and
    // come back from storedShares.
    for (const Tables::Ori &o : tables.oris)
        if (!(ours(o.year, o.org) && (cell(o.pro, o.item) || (special(o.pro) && (keep || w.origins.contains(o.ori))))))
            out.oris.append(o);
    // Without the right to approve, the approval stays as stored: amounts and shares by key.
    QHash<QString, Currency> storedMoney;
    QHash<QString, QList<Tables::Ori>> storedShares;
    if (keep) {
        for (const Tables::Ext &e : tables.exts)
            if (ours(e.year, e.org))
                storedMoney.insert(lineKey(e.num, e.pro, e.item), e.money);
        for (const Tables::Ori &o : tables.oris)
            if (ours(o.year, o.org))
                storedShares[lineKey(o.num, o.pro, o.item)].append(o);
    }

    const QString ident0 = w.org + QStringLiteral("|0");
    for (const QString &id : w.rowIds) {
        if (!w.cells.contains(id))
            continue;
        // The old row was removed above, so a null explanation deletes it.
        if (!w.explain.value(id).isNull())
            out.mains.append({year, w.org, id, w.explain.value(id)});
        const Figures &f = w.cells[id];
        for (int n = 0; n < w.items.size(); ++n) {
            const QString key = lineKey(0, id, w.items[n].item);
            // Money in the cell counts only when approval is being edited; otherwise the stored
            // amount is used and just the request can change.
            const Currency money = keep ? storedMoney.value(key) : f.moneys[n];
            const QList<Tables::Ori> shares = keep ? storedShares.value(key) : QList<Tables::Ori>();
            // A cell with neither amount leaves no row, so setting both to zero removes it.
            const bool written = !f.asks[n].isZero() || !money.isZero();
            if (written)
                out.exts.append({year, w.org, id, w.items[n].item, 0, f.asks[n], money, QVariant(), QVariant(), ident0});
            // Kept shares go back even when the cell itself is not written.
            for (Tables::Ori o : shares) {
                o.ident = ident0;
                out.oris.append(o);
            }
            // Without kept shares the whole amount goes to the organisation's own source. This is
            // the case for every written cell when approval is edited, so an earlier split of that
            // cell is replaced by one share.
            if (written && shares.isEmpty())
                out.oris.append({year, w.org, id, w.items[n].item, w.own, 0, money, ident0});
        }
    }
    for (const Line &l : w.lines) {
        const QString ident = w.org + QLatin1Char('|') + QString::number(l.num);
        if (keep) {
            // Looked up by the key from the load, not the present one, so approved money follows a
            // line whose project, item or number was edited: "3|1.1.|A" changed to item B keeps
            // its amount and shares, now stored under B. A line added since has no key and gets
            // zero money and no shares.
            const bool stored = !l.loadedKey.isEmpty() && storedMoney.contains(l.loadedKey);
            out.exts.append({year, w.org, l.pro, l.item, l.num, l.ask, stored ? storedMoney[l.loadedKey] : Currency(),
                             l.explain, l.notes, ident});
            if (stored)
                for (const Tables::Ori &o : storedShares.value(l.loadedKey))
                    out.oris.append({year, w.org, l.pro, l.item, o.ori, l.num, o.money, ident});
            continue;
        }
        out.exts.append({year, w.org, l.pro, l.item, l.num, l.ask, l.money, l.explain, l.notes, ident});
        // Only non-zero shares are stored, though the line itself is written in any case.
        for (int k = 0; k < w.origins.size(); ++k)
            if (!l.origins.value(k).isZero())
                out.oris.append({year, w.org, l.pro, l.item, w.origins[k], l.num, l.origins[k], ident});
    }
    // A split over a source without a column goes with its line.
    QList<Tables::Ori> kept;
    for (const Tables::Ori &o : out.oris) {
        // Needs the new lines in out.exts already. A share without a column stays only if a line
        // with the same project, item and number is still there, so deleting or renumbering the
        // line drops it.
        bool orphan = ours(o.year, o.org) && special(o.pro) && !w.origins.contains(o.ori);
        if (orphan)
            for (const Tables::Ext &e : out.exts)
                if (ours(e.year, e.org) && e.pro == o.pro && e.item == o.item && e.num == o.num)
                    orphan = false;
        if (!orphan)
            kept.append(o);
    }
    out.oris = kept;
    return out;
}

} // namespace budgetmodel
