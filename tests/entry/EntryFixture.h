#pragma once

#include "entry/MoneyBudgets.h"
#include "tests/support/TestHost.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class DataGrid;

/// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

/// A small unit for the entry form's tests: reference rows and budget amounts are added
/// by each test; open() answers the organisation picker as a user would.
class EntryFixture : public ::testing::Test
{
protected:
    struct Choice
    {
        QString organiseId = QStringLiteral("."); ///< "." is the whole unit
        int year = 0;                            ///< 0: this year
        bool askData = true;
        bool budgetData = true;
        int expendTo = 0;
        bool accept = true;
    };

    TestHost host;
    const int year = QDate::currentDate().year();

    /// \a postgresCollation: see TestDatabase.
    explicit EntryFixture(const QString &postgresCollation = QString());
    void exec(const QString &statement) { host.db().exec(statement); }

    // Reference data of unit \a inc (1 unless given).
    void addDept(int id, const QString &operators = QString(), int inc = 1);
    void addOrigin(const QString &id, const QString &name, bool pivotal = false, bool isClass = false, int inc = 1);
    /// An organisation; its parent and own code come from \a id.
    void addOrganise(const QString &id, const QString &name, bool isClass = false, int dept = 1,
                     const QString &origin = QStringLiteral("1."), int inc = 1);
    void addProject(const QString &id, const QString &name, bool isClass = false, bool special = false, int inc = 1);
    void addItem(const QString &id, const QString &name, int inc = 1);
    /// A CFB_BUDEXT row.
    void addAmount(const QString &org, const QString &pro, const QString &item, const QString &ask,
                   const QString &money, int num = 0, int yearOffset = 0, const QString &explain = QString(),
                   int inc = 1);
    /// A CFB_ORIEXT row.
    void addSource(const QString &org, const QString &pro, const QString &item, const QString &origin,
                   const QString &money, int num = 0, int yearOffset = 0, int inc = 1);

    void addAmount(const char *org, const char *pro, const char *item, const char *ask, const char *money,
                   int num = 0, int yearOffset = 0, const QString &explain = QString());
    void addSource(const char *org, const char *pro, const char *item, const char *origin, const char *money,
                   int num = 0, int yearOffset = 0);
    /// A unit with a group of two schools and a leaf office (own sources 1., 2., 1.), projects
    /// 1. > 1.01., 1.02. and 2. > 2.01. (special), items 301., 302., 310. and sources 1., 2.,
    /// 3. (pivotal), with this year's and last year's figures of the schools.
    void addSmallUnit();
    /// Turns to the detail lines' page, as a user does to see them (a summary reads its
    /// lines then).
    static void showLines(TMoneyBudget &form);
    /// Makes this year the edit year.
    void editable() { host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year)); }

    /// Creates the entry form.
    std::unique_ptr<TMoneyBudget> create();
    /// Runs OpenClick with the picker answered by \a choice; returns whether the picker was run.
    void open(TMoneyBudget &form, const Choice &choice);
    void open(TMoneyBudget &form, const QString &organiseId) { Choice c; c.organiseId = organiseId; open(form, c); }

    /// A BudgetDataSet value of the row with \a id, as plain text ("" for null).
    static QString value(TMoneyBudget &form, const QString &id, const QString &field);
    /// A currency value of a row.
    static Currency amount(TMoneyBudget &form, const QString &id, const QString &field);
    /// The field name of the item column of \a itemId ("Ask_n" or "Money_n").
    static QString askField(TMoneyBudget &form, const QString &itemId);
    static QString moneyField(TMoneyBudget &form, const QString &itemId);
    static QString sourceField(TMoneyBudget &form, const QString &originId);
    /// The field names of a grid's columns, in column order.
    static QStringList fieldNames(const DataGrid *grid);
};
