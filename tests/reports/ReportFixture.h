/*
 * Base fixture for the report tests: it writes small budgets straight into the database and reads
 * results back from a grid. The row helpers derive parent and item codes from the full code and
 * stamp each row with host.inc. referenceData() and budgets() combine them into a shared data set,
 * which the tests extend with rows of their own. answerOk() settles modal dialogs through the
 * host, and the static readers at the end look cells up by row Id, so expectations do not depend
 * on row numbers.
 */
#pragma once

#include "platform/data/SqlText.h"
#include "tests/support/TestHost.h"

#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>

/// A small unit of reference data and budgets that shows the reports' rules: two levels of
/// organisations, items and sources, special and ordinary projects, two years.
class ReportFixture : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so each has its own host. The helpers
    // read host.inc at the time of the call: a test for another unit must set it first.
    TestHost host;

    void exec(const QString &statement) { host.db().exec(statement); }
    // Gives a finished SQL literal, which is why the statements below have no quotes around their
    // placeholders.
    static QString q(const QString &text) { return sqlQuoted(text); }

    void fend(int id, const QString &caption)
    {
        // Each arg() call fills the lowest-numbered placeholder still left, so the calls must
        // follow the order of the numbers.
        exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, %2, %3)").arg(host.inc).arg(id).arg(q(caption)));
    }
    void dept(int id, const QString &caption)
    {
        exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, %2, %3)").arg(host.inc).arg(id).arg(q(caption)));
    }
    static QString parentOf(const QString &id)
    {
        // Codes end with a dot. Starting at the second last character skips that dot and finds the
        // one before it: "01.03.01." gives "01.03.", while "01." has no other dot and gets the
        // root parent ".".
        const int dot = id.lastIndexOf(QLatin1Char('.'), -2);
        return dot < 0 ? QStringLiteral(".") : id.left(dot + 1);
    }
    static QString itemOf(const QString &id)
    {
        const QString parent = parentOf(id);
        // Cuts off the parent and the final dot: "01.03." with parent "01." leaves "03". A root's
        // parent "." is not a part of its code, so nothing is cut in front; otherwise "01." would
        // become "1".
        return id.mid(parent == u"." ? 0 : parent.size()).chopped(1);
    }
    void origin(const QString &id, const QString &name, bool isClass = false)
    {
        // The four texts go into one arg() call, which replaces them in a single pass, so a
        // percent sign in one text is not taken for the place of another.
        exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name, IsClass) VALUES (%1, %2, %3, %4, %5, %6)")
                 .arg(host.inc).arg(q(id), q(itemOf(id)), q(parentOf(id)), q(name)).arg(isClass ? 1 : 0));
    }
    // The defaults name mode 1, department 1 and source 1.1. of referenceData(). A test that
    // builds its own data must create these or pass others.
    void organise(const QString &id, const QString &name, bool isClass, int fendId = 1, int deptId = 1, bool isDept = false,
                  const QString &ori = QStringLiteral("1.1."))
    {
        // IsDept comes before the mode and the department in the column list, unlike in the
        // parameters. The arg() calls follow the columns, so keep both in step when adding one.
        exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, IsClass, IsDept, Fend_Id, Dept_Id, Ori_Id)"
                            " VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
                 .arg(host.inc).arg(q(id), q(itemOf(id)), q(name), q(parentOf(id))).arg(isClass ? 1 : 0).arg(isDept ? 1 : 0)
                 .arg(fendId).arg(deptId).arg(q(ori)));
    }
    // isClass marks a group. special sets IsSpecial, on which it depends whether the contrast
    // report shows the notes of the project's lines.
    void project(const QString &id, const QString &name, bool isClass, bool special = false)
    {
        exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsClass, IsSpecial) VALUES (%1, %2, %3, %4, %5, %6, %7)")
                 .arg(host.inc).arg(q(id), q(itemOf(id)), q(parentOf(id)), q(name)).arg(isClass ? 1 : 0).arg(special ? 1 : 0));
    }
    void item(const QString &id, const QString &name, bool isClass)
    {
        // IsIn is fixed at 0, so the items made here differ only in code, name and group flag.
        exec(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn, IsClass) VALUES (%1, %2, %3, %4, %5, 0, %6)")
                 .arg(host.inc).arg(q(id), q(itemOf(id)), q(parentOf(id)), q(name)).arg(isClass ? 1 : 0));
    }
    /// An amount of the budget sheet (line 0) or of a special project's line \a num.
    void amount(int year, const QString &org, const QString &pro, const QString &itemId, const QString &ori, const QString &money,
                int num = 0)
    {
        // The amount is passed as text and written without quotes, so "12345.6789" reaches the
        // database digit for digit without passing through a floating-point number. RowIdent joins
        // organisation and line number, as in "01.01.|1"; the parts of one split share it.
        exec(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, RowIdent)"
                            " VALUES (%1, %2, 0, %3, %4, %5, %6, %7, %8, %9)")
                 .arg(host.inc).arg(year).arg(num).arg(q(org), q(pro), q(itemId), q(ori), money, q(org + QLatin1Char('|') + QString::number(num))));
    }
    /// A budget line of CFB_BUDEXT (line \a num > 0 for a special project's line with its note).
    void line(int year, const QString &org, const QString &pro, const QString &itemId, const QString &money, int num,
              const QString &explain = QString())
    {
        // A null explain is written as the SQL word NULL, without quotes, while an empty but
        // non-null string is stored as a text. AskMoney is fixed at 0.
        exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, RowIdent)"
                             " VALUES (%1, %2, 0, %3, %4, %5, %6, 0, %7, %8, %9)")
                 .arg(host.inc).arg(year).arg(q(org), q(pro), q(itemId)).arg(num).arg(money,
                      explain.isNull() ? QStringLiteral("NULL") : q(explain), q(org + QLatin1Char('|') + QString::number(num))));
    }
    /// A special project's line: its note and its amount split over sources (ids, amounts).
    void special(int year, const QString &org, const QString &pro, const QString &itemId, int num, const QString &explain,
                 const QList<QPair<QString, QString>> &split)
    {
        // The sum over the sources becomes the amount of the budget line, so both tables agree:
        // 20000 and 5000 are written as two source rows and one line of 25000.
        Currency total;
        for (const auto &[ori, money] : split) {
            amount(year, org, pro, itemId, ori, money, num);
            total += Currency::fromString(money);
        }
        line(year, org, pro, itemId, total.toString(), num, explain);
    }

    /// Reference data: three fiscal support modes, two departments, two levels of sources,
    /// organisations, projects and items.
    void referenceData()
    {
        // Modes, departments and sources are written before the organisations, whose rows refer to
        // them by id.
        fend(1, QStringLiteral("全额拨款"));
        fend(2, QStringLiteral("差额拨款"));
        fend(3, QStringLiteral("自收自支"));
        dept(1, QStringLiteral("教育科"));
        dept(2, QStringLiteral("农业科"));
        // Source 1. is a group with two children and 2. is a root without any, so sums over a root
        // are tested with and without a level below it.
        origin(QStringLiteral("1."), QStringLiteral("一般公共预算"), true);
        origin(QStringLiteral("1.1."), QStringLiteral("财政拨款"));
        origin(QStringLiteral("1.2."), QStringLiteral("非税收入"));
        origin(QStringLiteral("2."), QStringLiteral("政府性基金"));
        organise(QStringLiteral("01."), QStringLiteral("行政单位"), true);
        organise(QStringLiteral("01.01."), QStringLiteral("办公室"), false, 1, 1, true);
        organise(QStringLiteral("01.02."), QStringLiteral("财务科"), false, 3, 2, false);
        // A group inside the group 01.; totals have to pass through two levels here. 02. below is
        // the opposite case, a root that is itself a single organisation.
        organise(QStringLiteral("01.03."), QStringLiteral("下属单位"), true);
        organise(QStringLiteral("01.03.01."), QStringLiteral("档案馆"), false, 2, 1, true);
        organise(QStringLiteral("02."), QStringLiteral("学校"), false, 2, 1, true);
        project(QStringLiteral("1."), QStringLiteral("基本支出"), true);
        project(QStringLiteral("1.1."), QStringLiteral("人员经费"), false);
        project(QStringLiteral("2."), QStringLiteral("项目支出"), true);
        project(QStringLiteral("2.1."), QStringLiteral("设备购置"), false, true);
        project(QStringLiteral("2.2."), QStringLiteral("维修改造"), false, true);
        // An ordinary project beside two special ones under the same parent, so a test can tell
        // the IsSpecial flag from the position in the tree.
        project(QStringLiteral("2.3."), QStringLiteral("日常项目"), false, false);
        item(QStringLiteral("201."), QStringLiteral("一般公共服务支出"), true);
        item(QStringLiteral("201.01."), QStringLiteral("人大事务"), true);
        item(QStringLiteral("201.01.01."), QStringLiteral("行政运行"), false);
        item(QStringLiteral("201.01.02."), QStringLiteral("一般行政管理事务"), false);
        item(QStringLiteral("205."), QStringLiteral("教育支出"), true);
        item(QStringLiteral("205.01."), QStringLiteral("教育管理事务"), false);
    }

    /// Budgets of 2024 and 2025 on the reference data.
    void budgets()
    {
        // Rows written with amount() alone have line number 0 and belong to the ordinary budget.
        // The codes used here must exist, so call referenceData() first.
        amount(2024, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("201.01.01."), QStringLiteral("1.1."), QStringLiteral("80000"));
        amount(2024, QStringLiteral("02."), QStringLiteral("1.1."), QStringLiteral("205.01."), QStringLiteral("1.1."), QStringLiteral("50000"));
        amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("201.01.01."), QStringLiteral("1.1."), QStringLiteral("100000"));
        amount(2025, QStringLiteral("01.02."), QStringLiteral("1.1."), QStringLiteral("201.01.02."), QStringLiteral("1.2."), QStringLiteral("12345.6789"));
        amount(2025, QStringLiteral("01.03.01."), QStringLiteral("1.1."), QStringLiteral("201.01.01."), QStringLiteral("1.1."), QStringLiteral("7000"));
        // The spaces around the note are deliberate: the report is expected to trim them. The
        // split covers both root sources, 20000 under 1. and 5000 under 2.
        special(2025, QStringLiteral("01.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), 1, QStringLiteral(" 电脑 "),
                {{QStringLiteral("1.1."), QStringLiteral("20000")}, {QStringLiteral("2."), QStringLiteral("5000")}});
        special(2025, QStringLiteral("01.01."), QStringLiteral("2.2."), QStringLiteral("201.01.01."), 2, QStringLiteral("屋顶维修"),
                {{QStringLiteral("1.1."), QStringLiteral("125000")}});
        // A numbered line with a note on project 2.3., which is not special: the contrast report
        // counts its 3000 but shows no note.
        special(2025, QStringLiteral("01.02."), QStringLiteral("2.3."), QStringLiteral("201.01.02."), 1, QStringLiteral("日常"),
                {{QStringLiteral("1.1."), QStringLiteral("3000")}});
        special(2025, QStringLiteral("02."), QStringLiteral("2.1."), QStringLiteral("205.01."), 1, QStringLiteral("投影仪"),
                {{QStringLiteral("1.2."), QStringLiteral("8000")}});
        special(2024, QStringLiteral("02."), QStringLiteral("2.1."), QStringLiteral("205.01."), 1, QStringLiteral("课桌"),
                {{QStringLiteral("1.1."), QStringLiteral("6000")}});
        // Budget-sheet lines of CFB_BUDEXT, so that the years show in the dialog.
        line(2024, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("201.01.01."), QStringLiteral("80000"), 0);
        line(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("201.01.01."), QStringLiteral("100000"), 0);
    }

    /// Answers the next modal run with OK after \a choose has set the dialog up.
    template<typename Dialog>
    void answerOk(std::function<void(Dialog &)> choose)
    {
        // The hook runs after this function has returned, so it holds a copy of choose. That
        // function must not be empty, as it is called without a check.
        host.onModal = [choose](QDialog *dialog) {
            if (auto *typed = dynamic_cast<Dialog *>(dialog)) {
                choose(*typed);
                return int(QDialog::Accepted);
            }
            // A dialog of another type is rejected, so it is neither set up by mistake nor
            // accepted.
            return int(QDialog::Rejected);
        };
    }

    /// What the grid cuts of its codes, names, amounts and lowest title levels, as "Id field"
    /// or "title field" (notes and check boxes aside), measured as the cells are drawn.
    static QStringList cutTexts(const DataGrid &grid)
    {
        QStringList cut;
        const QFontMetrics titleMetrics(grid.titleFont());
        for (const DataGridColumn *column : grid.visibleColumns()) {
            const QString field = column->fieldName();
            if (column->checkBoxes() || field.contains(QStringLiteral("Explain")))
                continue;
            // A column 100 wide leaves 95 for cell text, and the title check below takes off 2
            // more.
            const int room = column->width() - 1 - 4; // less the grid line and the drawing's margins
            const QStringList levels = column->title().split(QLatin1Char('|'));
            // Only the last level is measured, because upper levels such as a year's heading are
            // shared by several columns. Titles of a single level are not checked.
            if (levels.size() > 1 && titleMetrics.horizontalAdvance(levels.last()) > room - 2)
                cut.append(QStringLiteral("title ") + field);
            for (int row = 0; row < grid.rowCount(); ++row) {
                // The font is asked for each cell, since the style may differ from row to row and
                // a bolder font needs more room.
                const QFont font = grid.cellStyle(row, grid.indexOf(column), QRect(), grid.palette()).font;
                if (QFontMetrics(font).horizontalAdvance(grid.cellText(row, column)) > room)
                    cut.append(grid.fieldValue(row, QStringLiteral("Id")).toString() + QLatin1Char(' ') + field);
            }
        }
        return cut;
    }

    /// The shown text of a grid cell, by row Id and field.
    static QString cell(const DataGrid &grid, const QString &id, const QString &field)
    {
        // A wrong field or row gives a text in angle brackets instead of a crash, so a failed
        // comparison names what was not found.
        const DataGridColumn *column = grid.columnByFieldName(field);
        if (!column)
            return QStringLiteral("<no column %1>").arg(field);
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.fieldValue(row, QStringLiteral("Id")).toString() == id)
                return grid.cellText(row, column);
        return QStringLiteral("<no row %1>").arg(id);
    }
    /// The stored value of a grid cell as plain text ("" for null).
    static QString value(const DataGrid &grid, const QString &id, const QString &field)
    {
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.fieldValue(row, QStringLiteral("Id")).toString() == id) {
                // Reads the stored value, where cell() reads the formatted text. Null becomes an
                // empty string, which keeps a cell without an amount apart from one holding 0.
                const QVariant v = grid.fieldValue(row, field);
                return v.isNull() ? QString() : v.toString();
            }
        return QStringLiteral("<no row %1>").arg(id);
    }
    // Keeps the order of the grid, so the result checks both which rows exist and how they are
    // sorted, and an index in it is a row number.
    static QStringList ids(const DataGrid &grid)
    {
        QStringList list;
        for (int row = 0; row < grid.rowCount(); ++row)
            list.append(grid.fieldValue(row, QStringLiteral("Id")).toString());
        return list;
    }
};
