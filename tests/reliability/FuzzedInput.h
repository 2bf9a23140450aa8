#pragma once

// Fuzzed input, from a fixed seed, typed (or pasted) into the real windows: codes and names
// with quotes, %, _, \, control characters and 10,000-character texts, amounts with commas,
// exponents and 30 digits, settings that hold SQL. No statement changes meaning, every
// refused entry says why, and nothing stored is altered but what was typed. What the
// Fuzzed*Test files share: the texts, the checks and the fixture.

#include "tests/reliability/EntryPicker.h"
#include "tests/reliability/StatementLog.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/Figures.h"
#include "tests/support/GridDriver.h"

#include "codes/BudgetDepts.h"
#include "codes/BudgetItems.h"
#include "codes/OrganiseOpens.h"
#include "codes/Organises.h"
#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "settings/BusgetSets.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>

#include <random>


// Every fuzzed text begins with this mark: found in a statement outside a quoted literal,
// the text has escaped its literal and changed what the statement does.
inline const QString Mark = QStringLiteral("ZQX");

// Why a statement was changed by typed text: the mark outside a literal, or a typed
// LIKE pattern without an escape clause (its % and _ would match what they stand for).
inline QString changedMeaning(const QString &statement)
{
    QString outside;
    bool quoted = false;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == u'\'') {
            quoted = !quoted; // '' inside a literal toggles twice
            outside += QLatin1Char('\'');
        } else if (!quoted) {
            outside += c;
        }
    }
    if (outside.contains(Mark))
        return QStringLiteral("typed text outside its literal");
    static const QRegularExpression like(QStringLiteral("LIKE\\s*'[^']*") + Mark, QRegularExpression::CaseInsensitiveOption);
    if (like.match(statement).hasMatch() && !statement.contains(QLatin1String("ESCAPE"), Qt::CaseInsensitive))
        return QStringLiteral("typed text as a LIKE pattern without an escape");
    return QString();
}

class Fuzz
{
public:
    explicit Fuzz(unsigned seed) : m_random(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    /// A code or a name: the mark, then pieces that quote, escape, match or control.
    QString text()
    {
        static const QStringList pieces = {
            QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"),
            QStringLiteral("\\'"), QStringLiteral("\""), QStringLiteral(";"), QStringLiteral("--"), QStringLiteral("/*"),
            QStringLiteral(" OR 1=1"), QStringLiteral("'); DELETE FROM CFB_DEPT; --"), QStringLiteral("' OR Inc = 1 --"),
            QStringLiteral("教育"), QStringLiteral("\U00020000"), QStringLiteral("\x01"), QStringLiteral("\x1f"),
            QStringLiteral("\x7f"), QStringLiteral("\u200b"), QStringLiteral(" "), QStringLiteral("A"), QStringLiteral("9"),
            QStringLiteral("."), QStringLiteral(":Inc"), QStringLiteral("?"), QStringLiteral("$1")};
        QString t = Mark;
        if (below(40) == 0) {
            while (t.size() < 10000)
                t += pieces.at(below(int(pieces.size())));
            return t.left(10000);
        }
        for (int count = 1 + below(6); count > 0; --count)
            t += pieces.at(below(int(pieces.size())));
        return t;
    }

    /// An amount as an operator might type it.
    QString amount()
    {
        const QString digits = QString::number(1 + below(999999));
        switch (below(12)) {
        case 0: return digits;
        case 1: return digits + QStringLiteral(".") + QString::number(below(10000)).rightJustified(4, QLatin1Char('0'));
        case 2: return QStringLiteral("-") + digits + QStringLiteral(".5");
        case 3: return QStringLiteral("1,") + digits.rightJustified(3, QLatin1Char('0')).left(3) + QStringLiteral(".25");
        case 4: return digits + QStringLiteral("e") + QString::number(below(20) - 5);
        case 5: return QString(30, QLatin1Char('9'));
        case 6: return QStringLiteral("123456789012345678901234567890.12");
        case 7: return digits + QStringLiteral(".123456");
        case 8: return Mark + QStringLiteral("' OR 1=1 --");
        case 9: return QStringLiteral("１２３");
        case 10: return QStringLiteral(" ") + digits + QStringLiteral(" ");
        default: return QStringLiteral("0.0001");
        }
    }

private:
    std::mt19937 m_random;
};

// Whether a text is read as an amount without doubt: digits, a point and up to four places.
inline bool plainAmount(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^-?\\d{1,14}(\\.\\d{1,4})?$"));
    return plain.match(text.trimmed()).hasMatch();
}

// Types a text into the current cell as the operator does; what a keyboard cannot type
// (control characters) is pasted from the clipboard, as from another program.
inline void typeText(GridDriver &grid, const QString &text)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    if (!text.contains(control) && text.size() < 200) {
        grid.type(text);
        return;
    }
    if (!grid.editing())
        grid.key(Qt::Key_F2); // opens the cell's editor
    grid.key(Qt::Key_A, Qt::ControlModifier); // the paste replaces what the cell held
    QGuiApplication::clipboard()->setText(text);
    grid.key(Qt::Key_V, Qt::ControlModifier);
}

// What a cell keeps of a text: its editor takes no more characters than the column holds,
// as the operator sees while typing or pasting.
inline QString kept(const QString &text, int columnSize)
{
    // A character of two UTF-16 units that does not fit whole is left out whole.
    return text.size() > columnSize && text.at(columnSize - 1).isHighSurrogate() ? text.left(columnSize - 1)
                                                                                  : text.left(columnSize);
}

class FuzzedInput : public ReportFixture
{
protected:
    StatementLog statements;
    QStringList failures;
    int cases = 0;
    int storedCases = 0, refusedCases = 0; // where a case may go either way

    void SetUp() override
    {
        referenceData();
        budgets();
        host.inc = 2;
        referenceData();
        budgets();
        host.inc = 1;
        exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = '001'"));
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2025"));
    }

    void fail(const QString &what) { failures << QStringLiteral("case %1: %2").arg(cases).arg(what.left(300)); }

    /// Checks the statements of the last case.
    void checkStatements()
    {
        for (const StatementLog::Entry &s : statements.take()) {
            const QString why = changedMeaning(s.text);
            if (!why.isEmpty())
                fail(why + QStringLiteral(": ") + s.text);
        }
    }

    /// Whether the operator was told something since \a messages and \a status.
    bool told(qsizetype messages, qsizetype status) const
    {
        for (qsizetype i = messages; i < host.messages.size(); ++i)
            if (!host.messages[i].text.trimmed().isEmpty())
                return true;
        for (qsizetype i = status; i < host.statusTexts.size(); ++i)
            if (!host.statusTexts[i].trimmed().isEmpty())
                return true;
        return false;
    }

    QStringList rows(const QString &table, const QString &where)
    {
        QStringList list;
        Query query;
        query.setConnection(&host.connection());
        query.addSql(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where));
        query.open();
        for (query.first(); !query.eof(); query.next()) {
            QStringList cells;
            for (int i = 0; i < query.fieldCount(); ++i)
                cells << query.field(i).asString();
            list << cells.join(QLatin1Char('|'));
        }
        list.sort();
        return list;
    }

    void report(const char *window)
    {
        if (storedCases + refusedCases > 0) {
            // Both ways were tried: a check that refuses everything proves nothing.
            EXPECT_GT(storedCases, 0);
            EXPECT_GT(refusedCases, 0);
        }
        printFigure(std::string("fuzzed cases tried, ") + window, cases);
        printFigure(std::string("fuzzed cases failed, ") + window, failures.size());
        EXPECT_TRUE(failures.isEmpty()) << failures.mid(0, 20).join(QLatin1Char('\n')).toStdString();
    }
};
