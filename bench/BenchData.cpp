/*
 * Fills tables by composing one INSERT ... SELECT per level: series() supplies the row numbers and
 * pad() the padded keys, the two places where SQLite and PostgreSQL differ. Ids are computed from
 * the row number on both sides of a link, so the arithmetic in a child's Parent must match that in
 * its parent's Id, and TreeShape::secondId() repeats it in C++. generateBudget() points at the
 * top-level ids that generateItemTree() writes.
 */
#include "BenchData.h"

namespace bench {

namespace {

bool isSqlite(const Connection &c) { return c.driver() == Connection::Driver::SQLite; }

// "WITH ... s(i)" numbering 0 .. count-1, then the statement that reads from s.
QString series(const Connection &c, qint64 count)
{
    // The condition tests the next number, so a count of 3 gives 0, 1, 2. The seed row comes out
    // in any case: a count of 0 still yields one row here but none from generate_series(0, -1), so
    // a count should be at least 1.
    if (isSqlite(c))
        return QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < %1) ")
            .arg(count);
    return QStringLiteral("WITH s(i) AS (SELECT generate_series(0, %1 - 1)) ").arg(count);
}

// A zero-padded decimal of an integer expression.
QString pad(const Connection &c, const QString &expression, int width)
{
    if (isSqlite(c))
        return QStringLiteral("printf('%0") + QString::number(width) + QStringLiteral("d', ") + expression + QLatin1Char(')');
    // lpad cuts a number longer than the width, where printf leaves it whole, so the width must
    // hold the largest value: 10000 at width 4 becomes 1000 here.
    return QStringLiteral("lpad((%1)::text, %2, '0')").arg(expression).arg(width);
}

void run(Connection &c, const QString &sql)
{
    c.beginTransaction();
    try {
        c.execute(sql);
        c.commit();
    } catch (...) {
        // A failed statement is undone, and the caller still sees the original exception.
        c.rollback();
        throw;
    }
}

} // namespace

TreeShape TreeShape::forRows(qint64 rows)
{
    TreeShape shape;
    // A second-level group brings 11 rows, itself and ten leaves: 100,000 rows give 99,000 / 11 =
    // 9,000 groups. Small sizes still get one group, so the least tree has 1,011 rows.
    shape.secondLevel = std::max<qint64>(1, (rows - TopRows) / 11);
    return shape;
}

QString TreeShape::secondId(qint64 j)
{
    // Group 1234 lies under top group 1234 % 1000 + 1 = 235 and is number 1234 / 1000 + 1 = 2
    // there, giving the id 0235.002.
    return QStringLiteral("%1.%2.").arg(j % TopRows + 1, 4, 10, QLatin1Char('0')).arg(j / TopRows + 1, 3, 10, QLatin1Char('0'));
}

void generateItemTree(Connection &c, int inc, const TreeShape &shape)
{
    const QString n = QString::number(inc);
    const QString top = pad(c, QStringLiteral("i + 1"), 4);
    // The strings go in through one arg() call, which substitutes in a single pass. In chained
    // calls the %04d of SQLite's printf would be scanned again and could be taken for a place
    // marker.
    run(c, series(c, TreeShape::TopRows)
               + QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Code, Parent, Name, IsIn, IsClass) "
                                "SELECT %1, %2 || '.', %2, %2, '.', 'item ' || i, 0, 1 FROM s")
                     .arg(n, top));
    // Second level: group j under top group j % 1000 + 1.
    const QString parent = pad(c, QStringLiteral("i % 1000 + 1"), 4);
    const QString own = pad(c, QStringLiteral("i / 1000 + 1"), 3);
    run(c, series(c, shape.secondLevel)
               + QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Code, Parent, Name, IsIn, IsClass) "
                                "SELECT %1, %2 || '.' || %3 || '.', %3, %2 || %3, %2 || '.', 'group ' || i, 0, 1 FROM s")
                     .arg(n, parent, own));
    // Ten leaves under each second-level group.
    const QString p2 = pad(c, QStringLiteral("(i / 10) % 1000 + 1"), 4);
    const QString o2 = pad(c, QStringLiteral("(i / 10) / 1000 + 1"), 3);
    const QString leaf = pad(c, QStringLiteral("i % 10 + 1"), 2);
    // Leaf 12345 belongs to group 1234 and is its sixth: Item 06 and Code 023500206, with the
    // group's Id as Parent.
    run(c, series(c, shape.secondLevel * 10)
               + QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Code, Parent, Name, IsIn, IsClass) "
                                "SELECT %1, %2 || '.' || %3 || '.' || %4 || '.', %4, %2 || %3 || %4, "
                                "%2 || '.' || %3 || '.', 'leaf ' || i, 0, 0 FROM s")
                     .arg(n, p2, o2, leaf));
}

void generateBudget(Connection &c, int inc, qint64 lines)
{
    const QString n = QString::number(inc);
    c.execute(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, 1, 'mode')").arg(n));
    c.execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, 1, 'dept')").arg(n));
    c.execute(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (%1, '1.', '1', '.', 'source')").arg(n));
    const QString org = pad(c, QStringLiteral("i + 1"), 4);
    run(c, series(c, 1000)
               + QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, IsClass, Fend_Id, Dept_Id, Ori_Id) "
                                "SELECT %1, %2 || '.', %2, 'organisation ' || i, '.', 0, 1, 1, '1.' FROM s")
                     .arg(n, org));
    const QString pro = pad(c, QStringLiteral("i + 1"), 3);
    run(c, series(c, 100)
               + QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsClass) "
                                "SELECT %1, %2 || '.', %2, '.', 'project ' || i, 0 FROM s")
                     .arg(n, pro));
    // Line i: organisation (i / 300) % 1000, project i % 100, item (i / 3) % 1000, year 2023 + i % 3.
    const QString o = pad(c, QStringLiteral("(i / 300) % 1000 + 1"), 4);
    const QString p = pad(c, QStringLiteral("i % 100 + 1"), 3);
    const QString it = pad(c, QStringLiteral("(i / 3) % 1000 + 1"), 4);
    // The space in i % 3 matters: without it arg() would see its marker %3. Combinations of
    // organisation, item and year are distinct for the first 300,000 lines and then repeat.
    run(c, series(c, lines)
               + QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                "MoneyData, RowIdent) SELECT %1, 2023 + i % 3, 0, %2 || '.', %3 || '.', %4 || '.', 0, "
                                "i % 1000, i % 997, %2 || '.|0' FROM s")
                     .arg(n, o, p, it));
}

void generateSkewedSources(Connection &c, int inc, qint64 rows)
{
    const QString n = QString::number(inc);
    const QString top = pad(c, QStringLiteral("i + 1"), 2);
    run(c, series(c, 10)
               + QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name, IsClass) "
                                "SELECT %1, %2 || '.', %2, '.', 'source ' || i, 1 FROM s").arg(n, top));
    const QString many = pad(c, QStringLiteral("i + 1"), 7);
    // Ten top rows and ten under the second source leave rows - 20 for the first; for fewer than
    // 21 rows the total stays at 21.
    run(c, series(c, std::max<qint64>(rows - 20, 1))
               + QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name, IsClass) "
                                "SELECT %1, '01.' || %2 || '.', %2, '01.', 'many ' || i, 0 FROM s").arg(n, many));
    const QString few = pad(c, QStringLiteral("i + 1"), 2);
    run(c, series(c, 10)
               + QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name, IsClass) "
                                "SELECT %1, '02.' || %2 || '.', %2, '02.', 'few ' || i, 0 FROM s").arg(n, few));
}

// 7919 is prime, so the ids run through 1 to rows without a repeat unless rows is a multiple of
// it. With 1,000 rows the first ids are 1, 920 and 839.
void generateDepartments(Connection &c, int inc, qint64 rows)
{
    // Written in an order other than the key's, as rows typed over the years are.
    run(c, series(c, rows)
               + QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) "
                                "SELECT %1, (i * 7919) % %2 + 1, 'department ' || i, '001,002' FROM s")
                     .arg(inc).arg(rows));
}

void generateWideTable(Connection &c, const QString &table, qint64 rows)
{
    c.execute(QStringLiteral("CREATE TABLE %1 (Inc INTEGER NOT NULL, Id INTEGER NOT NULL, Code VARCHAR(16), "
                             "Name VARCHAR(64), Parent VARCHAR(32), Kind SMALLINT, Flag SMALLINT, "
                             "Amount NUMERIC(19,4), Other NUMERIC(19,4), Notes VARCHAR(250), "
                             "CONSTRAINT PK_%1 PRIMARY KEY (Inc, Id))").arg(table));
    // Ten neighbouring rows share a Parent: row 57 gets p5, Kind 1 and Flag 1.
    run(c, series(c, rows)
               + QStringLiteral("INSERT INTO %1 (Inc, Id, Code, Name, Parent, Kind, Flag, Amount, Other, Notes) "
                                "SELECT 1, i, 'c' || i, 'name ' || i, 'p' || (i / 10), i % 7, i % 2, i % 1000, "
                                "i % 13, 'note ' || i FROM s").arg(table));
}

} // namespace bench
