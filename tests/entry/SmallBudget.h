/*
 * Sets up a stored budget and a matching in-memory one, so that a test can save the second over
 * the first and compare. SetUp inserts the master rows and then the budget rows, while image()
 * gives the budget to be saved, which differs from the stored one in some amounts and one
 * explanation. storedFingerprint() and rowsOf() both read the database at the moment of the call,
 * through the test host's one connection. A fingerprint that stands for the loaded state must
 * therefore be taken before anything changes the rows.
 */
#pragma once

// A small unit for the save's tests: one organisation with rows the window writes back and
// rows it cannot show, another organisation and another year beside it.

#include "entry/BudgetFingerprint.h"
#include "entry/BudgetWriter.h"
#include "tests/entry/BudgetRows.h"
#include "tests/support/TestHost.h"

#include "platform/data/Query.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, QString being a global class, and
// so prints a failed comparison as quoted UTF-8 text. It must be declared before the assertions
// that compare QString values.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Amounts are given as text so that a value such as 9.5 reaches Currency without passing through a
// double. Latin-1 is enough for digits, sign and decimal point.
inline Currency money(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// GoogleTest builds a new fixture object for each test, so no test sees the members of another,
// and SetUp runs again before each one.
class SmallBudget : public ::testing::Test
{
protected:
    TestHost host; // creates the module's tables as the host does
    // Refers into host and so must stay declared after it: members are initialised in the order of
    // their declaration.
    TestDatabase &db = host.db();

    void SetUp() override
    {
        // The project tree has a group (1.) with two plain projects under it, a special project
        // (2.) and a separate project (3.) with IsDept 0. The doubled quote in O''Neil. is SQL
        // escaping: the stored id is O'Neil., which a statement gets right only if it quotes its
        // values properly.
        for (const char *s : {
                 "INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额')",
                 "INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '行政')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', '财政拨款')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '02.', '02', '.', '上级补助')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '03.', '03', '.', '事业收入')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, IsClass, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, '01.', '01', '教育', '.', 1, 1, 1, '01.')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, '01.02.', '02', '一中', '01.', 1, 1, '01.')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                 "VALUES (1, 'O''Neil.', '03', '别的', '.', 1, 1, '01.')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsClass) VALUES (1, '1.', '1', '.', '基本', 1)",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '1.1.', '1', '1.', '人员')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '1.2.', '2', '1.', '公用')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsSpecial) VALUES (1, '2.', '2', '.', '专项', 1)",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsDept) VALUES (1, '3.', '3', '.', '部门', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'A.', 'A', '.', '工资', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'B.', 'B', '.', '公用', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'C.', 'C', '.', '其他', 0)",
             })
            db.exec(QString::fromUtf8(s));
        // Comes last because the budget rows use the ids inserted above. insertBudget() only
        // inserts, so the budget tables must be emptied before it is called a second time.
        insertBudget();
    }

    /// The stored budgets, as each test starts.
    void insertBudget()
    {
        // What is stored before each save: rows the window shows and writes back, and
        // rows it cannot show (project 3. left out of the load, item C. without a column,
        // source 03. without a column, the group project 1.'s own rows), and another
        // organisation's budget.
        for (const char *s : {
                 "INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, 2025, '01.02.', '1.1.', '旧说明')",
                 "INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, 2025, '01.02.', '3.', '部门说明')",
                 "INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, 2025, '01.02.', '1.', '组说明')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '1.1.', 'A.', 0, 10, 9, '01.02.|0')",
                 "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '1.1.', 'A.', '01.', 0, 9, '01.02.|0')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '1.1.', 'C.', 0, 7, 7, '01.02.|0')",
                 "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '1.1.', 'C.', '01.', 0, 7, '01.02.|0')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '3.', 'A.', 0, 5, 5, '01.02.|0')",
                 "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '3.', 'A.', '01.', 0, 5, '01.02.|0')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '1.', 'A.', 0, 3, 3, '01.02.|0')",
                 "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '1.', 'A.', '01.', 0, 3, '01.02.|0')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, Notes, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '2.', 'A.', 1, 40, 30, '电脑', '备注', '01.02.|1')",
                 "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '2.', 'A.', '01.', 1, 20, '01.02.|1')",
                 "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, '01.02.', '2.', 'A.', '03.', 1, 10, '01.02.|1')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
                 "VALUES (1, 2025, 0, 'O''Neil.', '1.1.', 'A.', 0, 1, 1, 'O''Neil.|0')",
                 "INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
                 "VALUES (1, 2024, 0, '01.02.', '1.1.', 'A.', 0, 8, 8, '01.02.|0')",
             })
            db.exec(QString::fromUtf8(s));
    }

    // The window's budget: project 1.1. and 1.2. with items A. and B., one detail line of
    // the special project 2. split over the sources 01. and 02.
    BudgetImage image() const
    {
        BudgetImage b;
        b.inc = 1;
        b.year = 2025;
        b.organiseId = QStringLiteral("01.02.");
        b.ownOriginId = QStringLiteral("01.");
        // Item C. has stored rows but is left out here, as source 03. is on the next line. An
        // amount belongs to an item or source by its position alone, so the lists in the rows and
        // lines below must keep the length and order of these two.
        b.itemIds = {QStringLiteral("A."), QStringLiteral("B.")};
        b.originIds = {QStringLiteral("01."), QStringLiteral("02.")};
        // Item A. carries 10 and 9.5 where 10 and 9 are stored, and item B. carries 5 and 0 where
        // nothing is stored. The image thus differs from the database in an existing cell, in a
        // new cell and in the explanation.
        b.rows.append({QStringLiteral("1.1."), QStringLiteral("新说明"), {money("10"), money("5")}, {money("9.5"), money("0")}});
        // An empty project: a null explanation and zero amounts, with nothing stored for it
        // either.
        b.rows.append({QStringLiteral("1.2."), QVariant(), {money("0"), money("0")}, {money("0"), money("0")}});
        b.lines.append({1, QStringLiteral("2."), QStringLiteral("A."), money("40"), money("30"), QStringLiteral("电脑"),
                        QStringLiteral("备注"), {money("20"), money("0")}});
        return b;
    }

    // Takes only the key from the image (inc, year and organisation); its amounts have no effect
    // on the result, because the rows come from the database.
    QByteArray storedFingerprint(const BudgetImage &b)
    {
        BudgetFingerprint print;
        // The statements are asked for by driver. One print gathers the rows of all of them, so
        // result() is read only after the last.
        for (const QStringList &lines : BudgetFingerprint::statements(b.inc, b.year, b.organiseId, db.connection().driver())) {
            Query query;
            query.setConnection(&db.connection());
            query.setSql(lines);
            query.open();
            print.addRows(query);
        }
        return print.result();
    }

    // The condition is read as UTF-8, so it may contain Chinese text such as the stored
    // explanations.
    QStringList rowsOf(const char *where) { return budgetRows(db.connection(), QString::fromUtf8(where)); }
};
