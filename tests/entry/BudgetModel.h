#pragma once

// The sequence test's own model of the entry window and of the three budget tables. It
// knows the window only by its rules: what a load must show for what is stored, how a
// typed amount or a changed detail line moves the figures, and what a save leaves stored.

#include "platform/data/Currency.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;

namespace budgetmodel {

/// The rows of CFB_BUDMAIN, CFB_BUDEXT and CFB_ORIEXT of unit 1, every column.
struct Tables
{
    struct Main { int year; QString org, pro; QVariant explain; };
    struct Ext { int year; QString org, pro, item; int num; Currency ask, money; QVariant explain, notes; QString ident; };
    struct Ori { int year; QString org, pro, item, ori; int num; Currency money; QString ident; };
    QList<Main> mains;
    QList<Ext> exts;
    QList<Ori> oris;

    static Tables read(Connection &connection);
    /// One sorted text per row, every column.
    QStringList texts() const;
};

/// The codes the amounts refer to.
struct Reference
{
    struct Project { QString id, parent; bool isClass = false, special = false; };
    struct Organisation { QString id; bool isClass = false; QString ownOrigin; int dept = 1; };
    QList<Project> projects;                  ///< in code order
    QList<Organisation> organisations;        ///< in code order
    QStringList items;                        ///< in code order
    QStringList origins;                      ///< in code order
    QStringList pivotalOrigins;
    QHash<int, QStringList> deptOperators;

    const Project *project(const QString &id) const;
    const Organisation *organisation(const QString &id) const;
};

/// What one load chose.
struct Choice
{
    QString org = QStringLiteral("."); ///< "." the whole unit
    int year = 0;
    bool ask = true, money = true;     ///< the kinds of one organisation
    int expendTo = 0;                  ///< for a group or the whole unit
};

/// Rights and settings in force at a load.
struct Rules
{
    bool noEdit = false, noAdmin = false, noOrigin = false;
    bool askAsBudget = false, dataLessAsk = false;
    int editYear = 0;
    QString operatorCode;
};

/// A detail line of a special project.
struct Line
{
    int num = 0;
    QString org, pro, item;
    Currency ask, money;
    QVariant explain, notes;
    QList<Currency> origins; ///< per source column
    QString loadedKey;       ///< "num|pro|item" at the load; empty for a line added since
};

/// A row's figures: LastYear, AskMoney, MoneyData, then Ask_n, Money_n per item column and
/// Ori_k per source column.
struct Figures
{
    Currency lastYear, ask, money;
    QList<Currency> asks, moneys, sources;
    bool operator==(const Figures &) const = default;
    QString text() const;
};

/// What the window holds after a load and the edits since.
struct Window
{
    bool loaded = false;
    bool summary = false, locked = false, readOnly = false, itemsLevel = true;
    Choice choice;
    Rules rules;
    QString org;   ///< empty for the whole unit
    QString own;   ///< the organisation's own source
    struct Column { QString org, item; };
    QList<Column> items;
    QStringList origins;
    QStringList rowIds;                        ///< "." first, then code order
    QHash<QString, Figures> own_;              ///< rows' own loaded figures (groups, summary rows)
    QHash<QString, Currency> lastYear;         ///< own last-year figure per row
    QHash<QString, QVariant> explain;          ///< ordinary rows
    QHash<QString, Figures> cells;             ///< ordinary rows of one organisation, as edited
    QList<Line> lines;
    /// What a save would write, as loaded: a difference from it is unsaved work.
    QString loadedImage;

    bool canSave() const { return loaded && !summary && !locked && !(rules.noEdit && rules.noAdmin); }
    /// Whether a save keeps the stored approved amounts and their shares (no "Admin", or a
    /// view of requested amounts).
    bool keepsApproval() const { return rules.noAdmin || !choice.money; }
    /// The expected figures of every row, groups rolled up.
    QHash<QString, Figures> figures(const Reference &ref) const;
    /// The ordinary rows' explanations and cells and the lines, as the save reads them.
    QString image() const;
    int itemIndex(const QString &item) const;
    int originIndex(const QString &origin) const;
};

/// What a load of \a choice must show when \a tables are stored.
Window load(const Reference &ref, const Tables &tables, const Choice &choice, const Rules &rules);
/// What \a tables become when \a window is saved.
Tables save(const Reference &ref, const Tables &tables, const Window &window);
/// The key of a stored line or sheet cell, as Line::loadedKey holds it.
inline QString lineKey(int num, const QString &pro, const QString &item)
{
    return QString::number(num) + QLatin1Char('|') + pro + QLatin1Char('|') + item;
}

} // namespace budgetmodel
