/*
 * Checks how TableMaintenance brings a database up to date: missing tables in a fixed order, then
 * missing indexes, then planner statistics that lag behind the rows. The test host records the
 * statements and progress it is given, and the tests compare these records with the lists below
 * before asking the database itself. A host made with false starts without the module's tables;
 * one made with true has them already. Further tests cover the table list, foreign keys, column
 * defaults and exact statement text.
 */
#include "schema/ModuleIndexes.h"
#include "schema/ModuleTables.h"
#include "schema/TableStatistics.h"
#include "tests/support/TestHost.h"

#include "platform/data/DataError.h"

#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// A table comes after those it refers to: CFB_ORGANISE needs rows of CFB_FEND, CFB_DEPT and
// CFB_ORIGIN. Tests also rely on the positions, with CFB_ORGANISE as number 3 and CFB_BUDMAIN as
// number 6 counted from 0, so a table added in front of these shifts their expectations.
const QStringList creationOrder = {QStringLiteral("CFB_FEND"), QStringLiteral("CFB_DEPT"),
    QStringLiteral("CFB_ORIGIN"), QStringLiteral("CFB_ORGANISE"), QStringLiteral("CFB_PROJECT"),
    QStringLiteral("CFB_BUDITEM"), QStringLiteral("CFB_BUDMAIN"), QStringLiteral("CFB_BUDEXT"),
    QStringLiteral("CFB_ORIEXT"), QStringLiteral("CFB_BUDHIST"), QStringLiteral("CFB_BUDHISTROW")};

QString createdTable(const QString &statement)
{
    // The first line reads "CREATE TABLE CFB_FEND", and its third word is the name. For a CREATE
    // INDEX statement the same word is the index's name, which matches no table.
    return statement.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 2, 2);
}

// Keeps the order in which the statements ran and leaves out those that create no table, so a
// table created twice would appear twice.
QStringList createdTables(const QStringList &statements)
{
    QStringList tables;
    for (const QString &statement : statements)
        if (statement.startsWith(QLatin1String("CREATE TABLE ")))
            tables.append(createdTable(statement));
    return tables;
}

QStringList indexStatements(const QStringList &statements)
{
    QStringList out;
    for (const QString &statement : statements)
        if (statement.startsWith(QLatin1String("CREATE INDEX ")))
            out.append(statement);
    return out;
}

// Built from moduleIndexes itself, so a new index needs no change here.
QStringList allIndexStatements()
{
    QStringList out;
    for (const ModuleIndex &index : moduleIndexes())
        out.append(index.statement());
    return out;
}

// The negative first value announces eleven steps, one for each table; the steps are counted up,
// and 0 ends the display. A table added to creationOrder lengthens this list as well.
const QList<int> fullProgress = {-11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0};

} // namespace

TEST(TableMaintenance, CreatesAllInOrderOnAnEmptyDatabase)
{
    TestHost host(false);
    EXPECT_TRUE(TableMaintenance(host.hostObject()));
    EXPECT_EQ(createdTables(host.statements), creationOrder);
    EXPECT_EQ(host.progress, fullProgress);
    for (const QString &table : creationOrder)
        EXPECT_TRUE(host.connection().tableExists(table)) << table.toStdString();
    // The indexes follow the tables, in the order of their list.
    EXPECT_EQ(host.statements.mid(creationOrder.size()), allIndexStatements());
    for (const ModuleIndex &index : moduleIndexes())
        EXPECT_TRUE(host.connection().indexExists(index.name)) << index.name.toStdString();
}

TEST(TableMaintenance, AddsMissingIndexesToExistingTablesWithoutTouchingThem)
{
    TestHost host(true);
    // Column names in table order, read before and after the run to show that the table kept its
    // shape.
    const auto columns = [&host](const QString &table) {
        QStringList names;
        const QSqlRecord record = host.connection().database().record(table);
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i).toLower();
        return names;
    };
    // A database made before the indexes existed: the tables hold rows, two indexes are missing.
    host.db().exec(QStringLiteral("DROP INDEX IX_CFB_BUDITEM_PARENT"));
    host.db().exec(QStringLiteral("DROP INDEX IX_CFB_BUDEXT_ITEM"));
    // A row to lose: if the table were rebuilt instead of only indexed, the count of 1 below would
    // fail.
    host.db().exec(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, '2.', '2', '.', '支出', 0)"));
    const QStringList before = columns(QStringLiteral("CFB_BUDITEM"));
    EXPECT_TRUE(TableMaintenance(host.hostObject()));
    EXPECT_TRUE(createdTables(host.statements).isEmpty());
    // Exactly the two that were dropped. The statements are written out here, so the columns of
    // these indexes and their order are fixed by the test.
    EXPECT_EQ(indexStatements(host.statements),
              (QStringList{QStringLiteral("CREATE INDEX IX_CFB_BUDITEM_PARENT ON CFB_BUDITEM (Inc, Parent, Id)"),
                           QStringLiteral("CREATE INDEX IX_CFB_BUDEXT_ITEM ON CFB_BUDEXT (Inc, Item_Id)")}));
    EXPECT_TRUE(host.connection().indexExists(QStringLiteral("IX_CFB_BUDITEM_PARENT")));
    EXPECT_EQ(columns(QStringLiteral("CFB_BUDITEM")), before);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM")), 1);
    // Run again: everything is there, nothing runs.
    host.statements.clear();
    // The host's record was emptied just before, since it goes on growing from run to run.
    EXPECT_TRUE(TableMaintenance(host.hostObject()));
    EXPECT_TRUE(host.statements.isEmpty());
}

TEST(TableMaintenance, CreatesOnlyTheMissingOnes)
{
    TestHost host(true);
    host.db().exec(QStringLiteral("DROP TABLE CFB_ORIEXT"));
    EXPECT_TRUE(TableMaintenance(host.hostObject()));
    // Dropping the table took its indexes along, and those are made again too; createdTables
    // leaves their statements out.
    EXPECT_EQ(createdTables(host.statements), QStringList{QStringLiteral("CFB_ORIEXT")});
}

TEST(TableMaintenance, ADatabaseMadeBeforeTheHistoryGainsItsTablesAndIndexes)
{
    TestHost host(true);
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, 'f')"));
    // Dropped in the reverse of their creation order, so a table that refers to an earlier one
    // goes first.
    host.db().exec(QStringLiteral("DROP TABLE CFB_BUDHISTROW"));
    host.db().exec(QStringLiteral("DROP TABLE CFB_BUDHIST"));
    host.statements.clear();
    EXPECT_TRUE(TableMaintenance(host.hostObject()));
    EXPECT_EQ(createdTables(host.statements), (QStringList{QStringLiteral("CFB_BUDHIST"), QStringLiteral("CFB_BUDHISTROW")}));
    // Counted from the module's own lists, so the number follows when one of these tables gains an
    // index.
    EXPECT_EQ(indexStatements(host.statements).size(),
              moduleIndexesOf(QStringLiteral("CFB_BUDHIST")).size() + moduleIndexesOf(QStringLiteral("CFB_BUDHISTROW")).size());
    EXPECT_TRUE(host.connection().indexExists(QStringLiteral("IX_CFB_BUDHISTROW_VER")));
    // The row written before the run is still there, so the older tables were left alone.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_FEND")), 1);
}

TEST(TableMaintenance, AFailureStopsTheRestAndKeepsTheEarlierTables)
{
    TestHost host(false);
    // Only the fourth statement matches; no index or other table carries this name.
    host.failStatement = [](const QString &statement) { return createdTable(statement) == u"CFB_ORGANISE"; };
    EXPECT_FALSE(TableMaintenance(host.hostObject()));
    // Four statements are recorded but three tables exist: the host notes the failing one before
    // it refuses it.
    EXPECT_EQ(createdTables(host.statements), creationOrder.mid(0, 4));
    EXPECT_TRUE(indexStatements(host.statements).isEmpty()); // nothing more is attempted
    // The steps are still counted to eleven and closed with 0, although nothing is attempted after
    // the failure.
    EXPECT_EQ(host.progress, fullProgress);
    for (int i = 0; i < creationOrder.size(); ++i)
        EXPECT_EQ(host.connection().tableExists(creationOrder[i]), i < 3) << creationOrder[i].toStdString();
}

TEST(TableMaintenance, ADatabaseRefusalIsReportedByTheHostAndStopsTheRest)
{
    // The host misses a table that is there, so the module tries to create it and the
    // database refuses.
    TestHost host(false);
    host.db().exec(QStringLiteral("CREATE TABLE CFB_ORGANISE (X INTEGER)"));
    // Makes the host deny a table that the line above created, so the module goes on to create it
    // a second time.
    host.hiddenTables.insert(QStringLiteral("CFB_ORGANISE"));
    EXPECT_FALSE(TableMaintenance(host.hostObject()));
    EXPECT_EQ(createdTables(host.statements), creationOrder.mid(0, 4));
    // The database's refusal reaches the user once, through the host, and comes back to the caller
    // as false.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_FALSE(host.messages.first().text.isEmpty());
    // One table from before the failure and one from after it: the first stays, the second is
    // never made.
    EXPECT_TRUE(host.connection().tableExists(QStringLiteral("CFB_ORIGIN")));
    EXPECT_FALSE(host.connection().tableExists(QStringLiteral("CFB_PROJECT")));
}

TEST(TableMaintenance, ABadConnectionStringGivesFalseAndEndsTheProgress)
{
    TestHost host(false);
    THostObject *object = host.hostObject();
    // The unary plus turns the lambda into a plain function pointer, which assign takes together
    // with a context pointer; none is needed here.
    object->GetConnectionString.assign(nullptr, +[](void *) { return QStringLiteral("nonsense:nothing"); });
    // Starts as true, so the false checked below can only come from the call.
    bool result = true;
    EXPECT_NO_THROW(result = TableMaintenance(object));
    EXPECT_FALSE(result);
    ASSERT_FALSE(host.progress.isEmpty());
    // Only the two ends are fixed: the display is opened with -11 and must be closed with 0 even
    // when no connection can be made.
    EXPECT_EQ(host.progress.first(), -11);
    EXPECT_EQ(host.progress.last(), 0);
    EXPECT_FALSE(host.connection().tableExists(QStringLiteral("CFB_FEND")));
}

TEST(TableMaintenance, StatementsLineForLine)
{
    TestHost host(false);
    ASSERT_TRUE(TableMaintenance(host.hostObject()));
    // The type names are asked from the connection, because SQLite and PostgreSQL use different
    // ones; the rest of the expected text is the same for both.
    const QString s = host.connection().fieldTypeName(FieldType::SmallInt);
    const QString c = host.connection().fieldTypeName(FieldType::Currency);
    EXPECT_EQ(host.statements.at(0),
              QStringLiteral("CREATE TABLE CFB_FEND\n(Inc Int NOT NULL REFERENCES SYS_INC ( Inc )\n,Id ") + s
                  + QStringLiteral(" NOT NULL\n,Caption Varchar(64) NOT NULL\n,CONSTRAINT PK_CFB_FEND PRIMARY KEY (Inc, Id))"));
    EXPECT_EQ(host.statements.at(6).split(QLatin1Char('\n')).mid(5, 2),
              (QStringList{QStringLiteral(",OtherBudget ") + c + QStringLiteral(" DEFAULT 0"),
                           QStringLiteral(",OutMoney ") + c + QStringLiteral(" DEFAULT 0")}));
}

TEST(ModuleTableList, NamesTheNineInOrder)
{
    QStringList names;
    auto record = +[](void *context, const char *table) {
        // The callback has no captures, so the list travels as the context pointer and is cast
        // back here. fromUtf8 copies the name, which therefore need not outlive the call.
        static_cast<QStringList *>(context)->append(QString::fromUtf8(table));
    };
    ModuleTableList(TTableListCallback{record, &names});
    EXPECT_EQ(names, creationOrder);
}

TEST(ModuleTables, ForeignKeysRefuseAnOrganisationWithoutItsDepartment)
{
    TestHost host(true);
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '财政拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id)"
                                  " VALUES (1, '1.', '1', '一中', '.', 1, 1, '1.')"));
    // Department 9 does not exist, while the other references in the row do, so the refusal can
    // only come from Dept_Id.
    EXPECT_THROW(host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id)"
                                               " VALUES (1, '2.', '2', '二中', '.', 1, 9, '1.')")),
                 DataError);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORGANISE")), 1);
    // And a unit that the host does not know is refused where the table references SYS_INC.
    EXPECT_THROW(host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (7, 1, 'x')")), DataError);
}

TEST(ModuleTables, DefaultsAndCurrencyColumns)
{
    TestHost host(true);
    host.db().exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Name) VALUES (1, '1.', '1', '基本支出')"));
    // In SQL a NULL in any of the three would make the whole sum NULL, so a result of 0 shows that
    // each column was filled by its default.
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT IsSpecial + IsClass + Fend_Id FROM CFB_PROJECT")), QStringLiteral("0"));
}

namespace {

// Budget lines 1 .. rows of one organisation, project and item.
void writeLines(TestHost &host, int rows)
{
    // One row in each table that a budget line refers to, directly or through its organisation;
    // the foreign keys need them first.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '财政拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id)"
                                  " VALUES (1, '1.', '1', '一中', '.', 1, 1, '1.')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Name) VALUES (1, '1.', '1', '基本支出')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, '2.', '2', '.', '支出', 0)"));
    // The recursive query counts from 1 to rows inside the database, so 8000 lines take one
    // statement. The counter serves as Num, which keeps the lines apart, and as MoneyData.
    host.db().exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, Num, MoneyData)"
                                  " WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1)"
                                  " SELECT 1, 2025, '1.', '1.', '2.', i, i FROM s").arg(rows));
}

// The rows the planner believes CFB_BUDEXT holds; -1 when it has no statistics.
qint64 plannedRows(TestHost &host)
{
    // PostgreSQL folds unquoted names to lower case, hence cfb_budext here. The condition on the
    // schema keeps out a table of the same name elsewhere in the database.
    if (host.connection().driver() == Connection::Driver::PostgreSQL)
        return qint64(host.db().scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE relname = 'cfb_budext'"
                                                      " AND relnamespace = current_schema()::regnamespace")).toDouble());
    // SQLite creates sqlite_stat1 with the first ANALYZE; before that, selecting from it would be
    // an error.
    if (!host.connection().tableExists(QStringLiteral("sqlite_stat1")))
        return -1;
    const QString stat = host.db().scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'CFB_BUDEXT'"
                                                         " AND idx = 'IX_CFB_BUDEXT_CELL'"));
    // The text starts with the number of rows in the index, followed by averages for its leading
    // columns, so the first word is the figure wanted.
    return stat.isEmpty() ? -1 : stat.section(QLatin1Char(' '), 0, 0).toLongLong();
}

} // namespace

TEST(TableStatistics, GatheredWhenMaintenanceAddsIndexesToFilledTables)
{
    TestHost host(true);
    writeLines(host, 8000);
    // Gives maintenance an index to add, which is the occasion for gathering statistics on the
    // filled table.
    host.db().exec(QStringLiteral("DROP INDEX IX_CFB_BUDEXT_ITEM"));
    ASSERT_TRUE(TableMaintenance(host.hostObject()));
    // Asks for more than half of the 8000 and not for the exact number, because PostgreSQL's
    // figure is an estimate.
    EXPECT_GT(plannedRows(host), 4000);
    // PostgreSQL's pages are marked all-visible too, so that index-only scans need no heap.
    if (host.connection().driver() == Connection::Driver::PostgreSQL)
        EXPECT_GT(host.db().scalar(QStringLiteral("SELECT relallvisible FROM pg_class WHERE relname = 'cfb_budext'"
                                                  " AND relnamespace = current_schema()::regnamespace")).toInt(), 0);
}

TEST(TableStatistics, SQLiteRefreshesStatisticsFarBehindTheRows)
{
    // Analysed while empty, then filled by a program that never analyses: the next start
    // catches up, and a start after that finds nothing to do.
    TestHost host(true);
    if (host.connection().driver() != Connection::Driver::SQLite)
        GTEST_SKIP() << "autovacuum keeps PostgreSQL's statistics";
    // Holds both for -1, no statistics at all, and for 0, statistics of an empty table.
    EXPECT_LT(plannedRows(host), 1);
    writeLines(host, 8000);
    EXPECT_TRUE(statisticsStale(host.connection()));
    // All tables and indexes are there already, so the refresh can only come from the statistics
    // being stale.
    ASSERT_TRUE(TableMaintenance(host.hostObject()));
    EXPECT_GT(plannedRows(host), 4000);
    // The same test that asked for the refresh is now satisfied, so the next start does not
    // analyse again.
    EXPECT_FALSE(statisticsStale(host.connection()));
}
