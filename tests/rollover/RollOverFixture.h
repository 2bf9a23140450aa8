/*
 * Builds the small set of data that roll-over tests start from, and gives them short ways to run
 * the operation and read what it wrote. SetUp fills the reference tables, then writes the 2025
 * budgets through insertBudget, and last sets the host's edit year. A test builds a request and an
 * operator, hands both to run, and compares 2026 by rows or amounts. Setting up and reading back
 * both go through db, while the roll-over is given only that database's connection string.
 */
#pragma once

// A small unit for the roll-over's tests: a group of two organisations and one beside it,
// two departments, items in two top-level classes, three funding sources, and the 2025
// budgets with explanations, a special project's detail lines and splits over sources.

#include "rollover/BudgetRollOver.h"
#include "tests/entry/BudgetRows.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the amount
// instead of its bytes. For that it must stay in the namespace where Currency is declared.
inline void PrintTo(const Currency &value, std::ostream *os)
{
    *os << value.toString().toStdString();
}

// Takes text and not a double, so that an expected 161.05 is not first rounded to the nearest
// binary fraction.
inline Currency amount(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

class RollOverFixture : public ::testing::Test
{
protected:
    TestHost host;
    // A reference into host, so host must stay declared above it: members are initialised in the
    // order of their declaration.
    TestDatabase &db = host.db();

    void SetUp() override
    {
        // The organisations name rows of CFB_FEND, CFB_DEPT and CFB_ORIGIN, so those three go in
        // before them, or the foreign keys refuse the insert. Operator 002 is listed by both
        // departments, 001 by the first alone. '01.' is a class with '01.01.' and '01.02.' under
        // it, and '02.' stands beside it at the top level in the other department.
        for (const char *s : {
                 "INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额')",
                 "INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) VALUES (1, 1, '行政', '001,002')",
                 "INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) VALUES (1, 2, '教育', '002')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', '财政拨款')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '02.', '02', '.', '上级补助')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '03.', '03', '.', '事业收入')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, IsClass, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, '01.', '01', '教育', '.', 1, 1, 1, '01.')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, '01.01.', '01', '一中', '01.', 1, 1, '01.')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, '01.02.', '02', '二中', '01.', 1, 1, '01.')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, '02.', '02', '卫生局', '.', 1, 2, '01.')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '人员')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsSpecial) VALUES (1, '2.', '2', '.', '专项', 1)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn, IsClass) VALUES (1, '301.', '301', '.', '工资福利', 0, 1)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, '301.01.', '01', '301.', '基本工资', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn, IsClass) VALUES (1, '302.', '302', '.', '商品服务', 0, 1)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, '302.01.', '01', '302.', '办公费', 0)",
             })
            db.exec(QString::fromUtf8(s));
        // The class '01.' gets no budget of its own; what a roll-over of scope '01.' finds belongs
        // to its two children.
        for (const char *org : {"01.01.", "01.02.", "02."})
            insertBudget(QString::fromLatin1(org), 2025);
        // The same 2026 that request names as its target and op carries as its last value.
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2026"));
    }

    /// One organisation's budget: two sheet cells (one split over two sources), a special
    /// project with two detail lines (one with notes, one split unevenly) and an explanation.
    void insertBudget(const QString &org, int year)
    {
        // The quotes are part of the value, so #O stands bare in the statements below.
        const QString o = QLatin1Char('\'') + org + QLatin1Char('\'');
        const QString y = QString::number(year);
        const QString ident = QLatin1Char('\'') + org + QLatin1Char('|');
        // The splits in CFB_ORIEXT add up to MoneyData of their line: 30.03 + 20.02 = 50.05 and
        // 0.34 + 0.33 + 0.33 = 1. A changed amount here has to keep that sum. AskMoney differs
        // from MoneyData on the two sheet cells (120 against 100, 55.55 against 50.05), so a test
        // can tell which of the two columns was carried over.
        const QStringList statements = {
            "INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, #Y, #O, '1.', '人员说明')",
            "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '1.', '301.01.', 0, 120, 100, #I0')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '1.', '301.01.', '01.', 0, 100, #I0')",
            "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '1.', '302.01.', 0, 55.55, 50.05, #I0')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '1.', '302.01.', '01.', 0, 30.03, #I0')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '1.', '302.01.', '02.', 0, 20.02, #I0')",
            "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, Notes, RowIdent) "
            "VALUES (1, #Y, 0, #O, '2.', '302.01.', 1, 10, 10, '设备', '三台', #I1')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '2.', '302.01.', '01.', 1, 10, #I1')",
            "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, RowIdent) "
            "VALUES (1, #Y, 0, #O, '2.', '301.01.', 2, 1, 1, '培训', #I2')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '2.', '301.01.', '01.', 2, 0.34, #I2')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '2.', '301.01.', '02.', 2, 0.33, #I2')",
            "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
            "VALUES (1, #Y, 0, #O, '2.', '301.01.', '03.', 2, 0.33, #I2')",
        };
        // Each s is a copy, because replace works on the string in place.
        for (QString s : statements)
            db.exec(s.replace(QLatin1String("#Y"), y).replace(QLatin1String("#O"), o).replace(QLatin1String("#I"), ident));
    }

    // Uplift, class overrides, approvedToo and replace keep the defaults of RollOverRequest until
    // a test sets them. The default scope '.' is what top-level rows carry as their Parent.
    RollOverRequest request(const QString &scope = QStringLiteral(".")) const
    {
        RollOverRequest r;
        r.inc = 1;
        r.fromYear = 2025;
        r.toYear = 2026;
        r.scope = scope;
        return r;
    }

    // With the default code the operator is listed by both departments of SetUp; pass 001 for one
    // who is listed by the first only.
    RollOverOperator op(const QString &code = QStringLiteral("002")) const
    {
        return {code, true, true, 2026};
    }

    // Each call builds a new BudgetRollOver, so a test that runs twice does not reuse the object
    // of its first run.
    RollOverSummary run(const RollOverRequest &r, const RollOverOperator &o)
    {
        BudgetRollOver rollOver(db.connectionString());
        return rollOver.run(r, o);
    }

    // The condition is bare, such as IsYear = 2026, without the word WHERE.
    QStringList rows(const QString &where) { return budgetRows(db.connection(), where); }

    /// One column of the target year's rows, keyed by table, organisation, project, item,
    /// line and source.
    QMap<QString, QString> amounts(int year, const char *column = "MoneyData")
    {
        QMap<QString, QString> out;
        for (const char *table : {"CFB_BUDEXT", "CFB_ORIEXT"}) {
            Query q;
            q.setConnection(&db.connection());
            // Budget lines have no source column, so their keys end in a blank after the line
            // number, as in "CFB_BUDEXT 01.01. 1. 302.01. 0 ". A lookup that leaves the blank out
            // finds nothing.
            const bool ori = QLatin1String(table) == QLatin1String("CFB_ORIEXT");
            // Only budget lines are given an AskMoney; the splits are passed over instead of being
            // asked for that column.
            if (ori && QLatin1String(column) == QLatin1String("AskMoney"))
                continue;
            // The first arg fills %1 to %3 in one step and leaves %4 for the year.
            q.addSql(QStringLiteral("SELECT Org_Id, Pro_Id, Item_Id, Num, %1, %2 FROM %3 WHERE Inc = 1 AND IsYear = %4")
                         .arg(ori ? QStringLiteral("Ori_Id") : QStringLiteral("''"), QLatin1String(column),
                              QLatin1String(table))
                         .arg(year));
            q.open();
            // IsMonth is neither filtered nor part of the key, so two rows that differ only in the
            // month would overwrite each other here. insertBudget writes month 0 alone.
            for (q.first(); !q.eof(); q.next())
                out.insert(QStringLiteral("%1 %2 %3 %4 %5 %6")
                               .arg(QLatin1String(table), q.field(0).asString(), q.field(1).asString(), q.field(2).asString(),
                                    q.field(3).asString(), q.field(4).asString()),
                           q.field(5).asCurrency().toString());
        }
        return out;
    }
};
