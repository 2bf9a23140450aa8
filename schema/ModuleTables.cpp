/*
 * Creates and upgrades the module's part of the database: whatever tables and indexes are absent
 * are added, and what exists is left as it stands. One list of names drives both exported
 * functions, and its order matters because later tables refer to earlier ones. For each absent
 * table, the maintenance run asks for the statement lines, with the host's own type names filled
 * in, and has the host execute them. Indexes come next, then the planner's statistics, so each
 * stage finds the previous one complete. A failed statement stops the later stages.
 */
#include "ModuleTables.h"
#include "TableStatistics.h"

#include "ModuleIndexes.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include "platform/data/Query.h"

#include <QThread>

#include <memory>

QStringList moduleTableNames()
{
    // CFB_ORGANISE refers to CFB_FEND, CFB_DEPT and CFB_ORIGIN, and the three amount tables refer
    // to CFB_ORGANISE, CFB_PROJECT and CFB_BUDITEM, so a new table must stand after those it
    // references. The two history tables have no foreign keys. A name added here also needs a
    // branch in moduleTableStatement, or its statement would be empty.
    return {QStringLiteral("CFB_FEND"), QStringLiteral("CFB_DEPT"), QStringLiteral("CFB_ORIGIN"),
            QStringLiteral("CFB_ORGANISE"), QStringLiteral("CFB_PROJECT"), QStringLiteral("CFB_BUDITEM"),
            QStringLiteral("CFB_BUDMAIN"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("CFB_ORIEXT"),
            QStringLiteral("CFB_BUDHIST"), QStringLiteral("CFB_BUDHISTROW")};
}

// Matches the name exactly, case included, and returns the statement in pieces that the caller
// adds to one query in order. Editing a column here affects only databases where the table is
// still absent, since TableMaintenance never alters an existing table.
QStringList moduleTableStatement(const QString &table, const ModuleColumnTypes &types)
{
    const QString &b = types.boolean, &s = types.smallInt, &w = types.word, &c = types.currency;
    auto l = [](const char *text) { return QString::fromUtf8(text); };
    // Puts the host's type between two literals, which must bring their own spaces: ",Id ", a type
    // of SMALLINT and " NOT NULL" give ",Id SMALLINT NOT NULL". An empty tail leaves the column
    // nullable and without a default.
    auto typed = [](const char *head, const QString &type, const char *tail) {
        return QString::fromUtf8(head) + type + QString::fromUtf8(tail);
    };

    // In each branch the second piece opens the column list, later columns and constraints bring
    // their own leading comma, and the last piece closes both its key and the table, hence the
    // double bracket.
    if (table == u"CFB_FEND")
        return {l("CREATE TABLE CFB_FEND"), l("(Inc Int NOT NULL REFERENCES SYS_INC ( Inc )"),
                typed(",Id ", s, " NOT NULL"), l(",Caption Varchar(64) NOT NULL"),
                l(",CONSTRAINT PK_CFB_FEND PRIMARY KEY (Inc, Id))")};
    if (table == u"CFB_DEPT")
        return {l("CREATE TABLE CFB_DEPT"), l("(Inc Int NOT NULL REFERENCES SYS_INC ( Inc )"),
                typed(",Id ", s, " NOT NULL"), l(",Caption Varchar(64) NOT NULL"),
                l(",Operators Varchar(250)"), l(",CONSTRAINT PK_CFB_DEPT PRIMARY KEY (Inc, Id))")};
    // Parent is no foreign key, here or in the other tree tables, so the database neither demands
    // that a parent exists nor stops its deletion while children remain.
    if (table == u"CFB_ORIGIN")
        return {l("CREATE TABLE CFB_ORIGIN"), l("(Inc Int NOT NULL REFERENCES SYS_INC ( Inc )"),
                l(",Id Varchar(32) NOT NULL"), l(",Item Varchar(8) NOT NULL"),
                l(",Parent Varchar(32) NOT NULL"), l(",Name Varchar(64) NOT NULL"),
                typed(",IsClass ", b, " DEFAULT 0"), typed(",IsPivotal ", b, " DEFAULT 0"),
                l(",CONSTRAINT PK_CFB_ORIGIN PRIMARY KEY (Inc, Id))")};
    // Inc is part of each foreign key, so an organisation can refer only to rows of its own Inc.
    // It has no direct reference to SYS_INC; the referenced tables carry that one.
    if (table == u"CFB_ORGANISE")
        return {l("CREATE TABLE CFB_ORGANISE"), l("(Inc Int NOT NULL"), l(",Id Varchar(32) NOT NULL"),
                l(",Item Varchar(8)"), l(",Name Varchar(64) NOT NULL"), l(",Parent Varchar(32) NOT NULL"),
                typed(",IsClass ", b, " DEFAULT 0"), typed(",IsDept ", b, " DEFAULT 0"),
                typed(",Fend_Id ", s, " NOT NULL"), typed(",Dept_Id ", s, " NOT NULL"),
                l(",Ori_Id Varchar(32) NOT NULL"), l(",CONSTRAINT PK_CFB_ORGANISE PRIMARY KEY (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_ORG_FEND"), l("FOREIGN KEY (Inc, Fend_Id)"), l("REFERENCES CFB_FEND (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_ORG_DEPT"), l("FOREIGN KEY (Inc, Dept_Id)"), l("REFERENCES CFB_DEPT (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_ORG_ORI"), l("FOREIGN KEY (Inc, Ori_Id)"), l("REFERENCES CFB_ORIGIN (Inc, Id))")};
    // Fend_Id has no foreign key here, unlike in CFB_ORGANISE, so its default of 0 needs no
    // matching row in CFB_FEND. Parent may be null, which the other tree tables forbid.
    if (table == u"CFB_PROJECT")
        return {l("CREATE TABLE CFB_PROJECT"), l("(Inc Int NOT NULL REFERENCES SYS_INC ( Inc )"),
                l(",Id Varchar(32) NOT NULL"), l(",Item Varchar(8)"), l(",Code Varchar(16)"),
                l(",Parent Varchar(32)"), l(",Name Varchar(64) NOT NULL"),
                typed(",IsClass ", b, " DEFAULT 0"), typed(",IsNoAdd ", b, " DEFAULT 0"),
                typed(",IsDept ", b, " DEFAULT 0"), typed(",IsNoDept ", b, " DEFAULT 0"),
                typed(",IsSpecial ", b, " DEFAULT 0"), typed(",Fend_Id ", s, " DEFAULT 0"),
                l(",CONSTRAINT PK_CFB_PROJECT PRIMARY KEY (Inc, Id))")};
    if (table == u"CFB_BUDITEM")
        return {l("CREATE TABLE CFB_BUDITEM"), l("(Inc Int NOT NULL REFERENCES SYS_INC ( Inc )"),
                l(",Id Varchar(32) NOT NULL"), l(",Item Varchar(8) NOT NULL"), l(",Code Varchar(16)"),
                l(",Parent Varchar(32) NOT NULL"), l(",Name Varchar(64) NOT NULL"),
                typed(",IsIn ", b, " NOT NULL"), typed(",IsClass ", b, " DEFAULT 0"),
                typed(",IsNoAdd ", b, " DEFAULT 0"), l(",CONSTRAINT PK_CFB_BUDITEM PRIMARY KEY (Inc, Id))")};
    // The primary key allows one row per year, organisation and project.
    if (table == u"CFB_BUDMAIN")
        return {l("CREATE TABLE CFB_BUDMAIN"), l("(Inc Int NOT NULL"), typed(",IsYear ", s, " NOT NULL"),
                l(",Org_Id Varchar(32) NOT NULL"), l(",Pro_Id Varchar(32) NOT NULL"),
                typed(",OtherBudget ", c, " DEFAULT 0"), typed(",OutMoney ", c, " DEFAULT 0"),
                l(",Explain Varchar(250)"), l(",CONSTRAINT PK_CFB_MAIN"),
                l("PRIMARY KEY (Inc, IsYear, Org_Id, Pro_Id)"),
                l(",CONSTRAINT FK_CFB_MAIN_ORG"), l("FOREIGN KEY (Inc, Org_Id)"), l("REFERENCES CFB_ORGANISE (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_MAIN_PRO"), l("FOREIGN KEY (Inc, Pro_Id)"), l("REFERENCES CFB_PROJECT (Inc, Id))")};
    // No primary or unique key: several rows may share the same year, organisation, project and
    // item, so a repeated insert adds a row instead of failing. MoneyData has no default and must
    // be given, while AskMoney and OutMoney fall back to 0.
    if (table == u"CFB_BUDEXT")
        return {l("CREATE TABLE CFB_BUDEXT"), l("(Inc Int NOT NULL"), typed(",IsYear ", s, " NOT NULL"),
                typed(",IsMonth ", w, " DEFAULT 0"), l(",Org_Id Varchar(32) NOT NULL"),
                l(",Pro_Id Varchar(32) NOT NULL"), l(",Item_Id Varchar(32) NOT NULL"), l(",Num Int DEFAULT 0"),
                typed(",AskMoney ", c, " DEFAULT 0"), typed(",MoneyData ", c, " NOT NULL"),
                typed(",OutMoney ", c, " DEFAULT 0"), l(",Explain Varchar(64)"), l(",Notes Varchar(250)"),
                l(",RowIdent Varchar(40)"),
                l(",CONSTRAINT FK_CFB_EXT_ORG"), l("FOREIGN KEY (Inc, Org_Id)"), l("REFERENCES CFB_ORGANISE (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_EXT_PROJ"), l("FOREIGN KEY (Inc, Pro_Id)"), l("REFERENCES CFB_PROJECT (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_EXT_ITEM"), l("FOREIGN KEY (Inc, Item_Id)"), l("REFERENCES CFB_BUDITEM (Inc, Id))")};
    if (table == u"CFB_ORIEXT")
        return {l("CREATE TABLE CFB_ORIEXT"), l("(Inc Int NOT NULL"), typed(",IsYear ", s, " NOT NULL"),
                typed(",IsMonth ", w, " DEFAULT 0"), l(",Num Int DEFAULT 0"), l(",Org_Id Varchar(32) NOT NULL"),
                l(",Pro_Id Varchar(32) NOT NULL"), l(",Item_Id Varchar(32) NOT NULL"),
                l(",Ori_Id Varchar(32) NOT NULL"), typed(",MoneyData ", c, " DEFAULT 0"),
                typed(",OutMoney ", c, " DEFAULT 0"), l(",RowIdent Varchar(40)"),
                l(",CONSTRAINT FK_CFB_ID_ORG"), l("FOREIGN KEY (Inc, Org_Id)"), l("REFERENCES CFB_ORGANISE (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_ID_PROJ"), l("FOREIGN KEY (Inc, Pro_Id)"), l("REFERENCES CFB_PROJECT (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_ID_ITEM"), l("FOREIGN KEY (Inc, Item_Id)"), l("REFERENCES CFB_BUDITEM (Inc, Id)"),
                l(",CONSTRAINT FK_CFB_ID_ORI"), l("FOREIGN KEY (Inc, Ori_Id)"), l("REFERENCES CFB_ORIGIN (Inc, Id))")};
    // The history of saves refers to no code table: it keeps what was stored even after an
    // organisation, project, item or source is deleted, and never blocks such a delete.
    if (table == u"CFB_BUDHIST")
        return {l("CREATE TABLE CFB_BUDHIST"), l("(Inc Int NOT NULL"), typed(",IsYear ", s, " NOT NULL"),
                l(",Org_Id Varchar(32) NOT NULL"), l(",Version Int NOT NULL"), l(",Operator Varchar(16) NOT NULL"),
                l(",SavedAt Varchar(24) NOT NULL"), typed(",Kind ", s, " NOT NULL"), l(",FromVersion Int"),
                typed(",AskBefore ", c, " DEFAULT 0"), typed(",MoneyBefore ", c, " DEFAULT 0"),
                typed(",AskAfter ", c, " DEFAULT 0"), typed(",MoneyAfter ", c, " DEFAULT 0"),
                l(",Note Varchar(250)"), l(",CONSTRAINT PK_CFB_BUDHIST PRIMARY KEY (Inc, IsYear, Org_Id, Version))")};
    // The columns are the union of those of CFB_BUDMAIN, CFB_BUDEXT and CFB_ORIEXT, so those that
    // not all three share are nullable and have no default. Explain takes the widest length, 250,
    // as CFB_BUDEXT allows only 64. Nothing ties the rows to CFB_BUDHIST, so deleting a version
    // there does not remove them.
    if (table == u"CFB_BUDHISTROW")
        return {l("CREATE TABLE CFB_BUDHISTROW"), l("(Inc Int NOT NULL"), typed(",IsYear ", s, " NOT NULL"),
                l(",Org_Id Varchar(32) NOT NULL"), l(",Version Int NOT NULL"), typed(",Tab ", s, " NOT NULL"),
                typed(",IsMonth ", w, ""), l(",Num Int"), l(",Pro_Id Varchar(32) NOT NULL"), l(",Item_Id Varchar(32)"),
                l(",Ori_Id Varchar(32)"), typed(",OtherBudget ", c, ""), typed(",AskMoney ", c, ""),
                typed(",MoneyData ", c, ""), typed(",OutMoney ", c, ""), l(",Explain Varchar(250)"),
                l(",Notes Varchar(250)"), l(",RowIdent Varchar(40))")};
    return {};
}

// Can be run again at any time: existence is checked before each create. Nothing here undoes
// earlier creates after a failure, so a later run carries on from the tables and indexes already
// made.
bool TableMaintenance(THostObject *host)
{
    const QStringList tables = moduleTableNames();
    bool success = true;
    int step = 0;
    // The negative count, -11 for the eleven tables, precedes the steps 1 to 11; the final 0 ends
    // the display.
    host->SetProgress(nullptr, -int(tables.size()));

    // Nothing may be thrown across the C export: a connection string that cannot be opened
    // (or any other error) gives false, and the progress display ends all the same.
    try {
        ModuleColumnTypes types;
        types.boolean = host->GetFieldTypeName(FieldType::Boolean);
        types.smallInt = host->GetFieldTypeName(FieldType::SmallInt);
        types.word = host->GetFieldTypeName(FieldType::Word);
        types.currency = host->GetFieldTypeName(FieldType::Currency);
        host->GetFieldTypeName(FieldType::Memo); // asked for, not used by any table

        auto query = std::make_unique<Query>(host);
        query->setConnectionString(host->GetConnectionString());
        // The statements are complete text without parameters, so none need be looked for in them.
        query->setParamCheck(false);

        bool changed = false;
        for (const QString &table : tables) {
            // Testing success first keeps a later create from overwriting an earlier failure with
            // true.
            if (success && !host->TableExists(table)) {
                // One query object serves all the statements; without clearing, the new lines
                // would follow the previous statement.
                query->clearSql();
                for (const QString &line : moduleTableStatement(table, types))
                    query->addSql(line);
                success = host->OpenQuery(query.get());
                changed = true;
            }
            // Counted for tables that exist or are skipped after a failure too, so the progress
            // reaches its end.
            host->SetProgress(nullptr, ++step);
        }

        // The indexes the statements need, on new tables and on a database made without them.
        for (const ModuleIndex &index : moduleIndexes()) {
            if (!success)
                break;
            const Connection &c = *query->connection();
            // An index is recognised by name alone: new columns under an old name would not reach
            // a database that already has it.
            if (c.tableExists(index.table) && !c.indexExists(index.name)) {
                query->clearSql();
                query->addSql(index.statement());
                success = host->OpenQuery(query.get());
                changed = true;
            }
        }
        // New tables or indexes, or statistics missing or far behind the rows: the planner
        // needs them before the first report.
        try {
            // After a create the refresh runs without asking whether statistics are stale.
            // Otherwise, on SQLite, an amount table counts as stale above twice its known rows
            // plus 5000: with 3000 known, from 11001. All the module's tables are refreshed, not
            // just the amount tables.
            if (success && (changed || statisticsStale(*query->connection())))
                refreshStatistics(*query->connection(), tables);
        } catch (const DataError &) {
            // Without statistics the plans are slower, not wrong: a read-only file still opens.
        }
    } catch (...) {
        success = false;
    }

    QThread::msleep(10);
    host->SetProgress(nullptr, 0);
    return success;
}

void ModuleTableList(TTableListCallback callback)
{
    // The UTF-8 text is a temporary that lives only until the callback returns, so a receiver that
    // keeps the name must copy it.
    for (const QString &table : moduleTableNames())
        callback(table.toUtf8().constData());
}
