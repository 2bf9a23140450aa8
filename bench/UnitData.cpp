/*
 * Fills one unit of a budget database with generated rows that depend only on the shape, the unit
 * number and ThisYear, so repeated runs give the same data. writeUnit() loads the code tables
 * first and keeps their leaf codes in vectors; the budget tables are then built by indexing into
 * those vectors. Rows pass through a RowSink, which is either a multi-row INSERT on the caller's
 * connection or, when compiled in and the driver is PostgreSQL, a COPY on a second connection.
 * Each sink must be flushed before the next one is opened. The whole unit is one transaction, and
 * a failed sink or COPY session call ends the process through qFatal.
 */
#include "UnitData.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#ifdef TARNWICK_BENCH_COPY
#include <libpq-fe.h>
#endif

#include <cstdio>
#include <vector>

namespace bench {

// Small enough to load quickly: 4 organisation groups with 6 leaves each, 12 item sections, and 4
// projects under each project group. bigProjects is not set here, so it keeps the value UnitShape
// gives it.
UnitShape UnitShape::demo()
{
    UnitShape s;
    s.name = QStringLiteral("demo");
    s.topOrganisations = 2;
    s.groupsPerTop = 2;
    s.leafOrganisations = 24;
    s.itemClasses = 6;
    s.sectionsPerClass = 2;
    s.leafItems = 30;
    s.projectGroups = 3;
    s.leafProjects = 12;
    s.specialProjects = 3;
    s.sourceGroups = 3;
    s.sourcesPerGroup = 2;
    s.projectsPerOrganisation = 4;
    s.itemsPerOrganisation = 3;
    return s;
}

// Every organisation but the first gets 45 x 50 = 2250 budget lines a year. The first gets 156 x
// 64 + 4 x 4 = 10000, so a year holds 449 x 2250 + 10000 = 1020250 lines.
UnitShape UnitShape::large()
{
    UnitShape s;
    s.name = QStringLiteral("large");
    s.topOrganisations = 10;
    s.groupsPerTop = 4;
    s.leafOrganisations = 450;
    s.itemClasses = 10;
    s.sectionsPerClass = 4;
    s.leafItems = 250;
    s.projectGroups = 20;
    s.leafProjects = 180;
    s.specialProjects = 20;
    s.sourceGroups = 4;
    s.sourcesPerGroup = 7;
    s.projectsPerOrganisation = 45;
    s.itemsPerOrganisation = 50;
    // The big organisation takes projects specialProjects to specialProjects + bigProjects - 1,
    // here 20 to 175, so the sum must not exceed leafProjects (180). It also uses items 0 to 63,
    // so leafItems must be at least 64.
    s.bigProjects = 156;
    return s;
}

// Ten times the tops and the leaves of large(), so the tree keeps its proportions: 4500 leaves
// over 400 groups is still 11 or 12 per group. Later changes to large() carry over to everything
// not overridden here.
UnitShape UnitShape::huge()
{
    UnitShape s = large();
    s.name = QStringLiteral("huge");
    s.topOrganisations = 100;
    s.leafOrganisations = 4500;
    return s;
}

namespace {

// Where the generated rows go: one table at a time, in the writer's transaction.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // One call is one row; the values must match the sink's column list in number and order, as
    // neither implementation checks this.
    virtual void add(std::initializer_list<QVariant> values) = 0;
    /// Sends what is buffered; the table is complete after it.
    virtual void flush() = 0;
    // Dependable only after flush(): BulkInsert counts rows once their statement has run,
    // CopyInsert as soon as they are buffered.
    qint64 rows() const { return m_written; }

protected:
    qint64 m_written = 0;
};

// One INSERT of many rows at once, bound by position.
class BulkInsert : public RowSink
{
public:
    BulkInsert(Connection &connection, const QString &table, const QStringList &columns)
        : m_db(connection.database()), m_table(table), m_columns(columns)
    {
        // Caps a statement at 500 rows and at 30000 bound values. The 10 columns of CFB_BUDEXT
        // would allow 3000 rows, so 500 applies; the value limit takes over above 60 columns, for
        // example 300 rows at 100 columns.
        m_rowsPerStatement = 30000 / int(columns.size()) > 500 ? 500 : 30000 / int(columns.size());
        // The full-size statement is prepared once and reused for every complete batch; only the
        // remainder needs another one.
        m_full = prepared(m_rowsPerStatement);
    }

    void add(std::initializer_list<QVariant> values) override
    {
        // Values are kept flat, row after row, which is the order of the placeholders in the
        // statement.
        for (const QVariant &v : values)
            m_pending.push_back(v);
        // The test is for equality, so it relies on each row adding exactly one value per column;
        // a row of another width could step over the limit and the batch would never be sent.
        if (qsizetype(m_pending.size()) == qsizetype(m_rowsPerStatement) * m_columns.size())
            run(*m_full, m_rowsPerStatement);
    }
    void flush() override
    {
        const int rows = int(m_pending.size() / size_t(m_columns.size()));
        // Happens when the row count is zero or an exact multiple of the batch size; an INSERT
        // with an empty VALUES list would not be valid SQL.
        if (rows == 0)
            return;
        // The number of placeholders is fixed at prepare time, so the last rows need a statement
        // of their own: 1200 rows run as 500, 500 and a tail of 200.
        std::unique_ptr<QSqlQuery> tail = prepared(rows);
        run(*tail, rows);
    }

private:
    std::unique_ptr<QSqlQuery> prepared(int rows)
    {
        // Three columns give "(?,?,?)". At least one column is required, since the repeat count is
        // the number of columns less one.
        QString one = QStringLiteral("(?") + QStringLiteral(",?").repeated(m_columns.size() - 1) + QLatin1Char(')');
        QStringList all(rows, one);
        auto q = std::make_unique<QSqlQuery>(m_db);
        if (!q->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(m_table, m_columns.join(QLatin1Char(',')), all.join(QLatin1Char(',')))))
            qFatal("prepare failed: %s", qPrintable(q->lastError().text()));
        return q;
    }
    // The pending values must fill exactly the given number of rows in the statement. Binding
    // overwrites the values of the previous run, which is what lets m_full be used again.
    void run(QSqlQuery &q, int rows)
    {
        for (qsizetype i = 0; i < qsizetype(m_pending.size()); ++i)
            q.bindValue(int(i), m_pending[size_t(i)]);
        if (!q.exec())
            qFatal("insert into %s failed: %s", qPrintable(m_table), qPrintable(q.lastError().text()));
        m_pending.clear();
        m_written += rows;
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement = 0;
    std::unique_ptr<QSqlQuery> m_full;
    std::vector<QVariant> m_pending;
};

#ifdef TARNWICK_BENCH_COPY
// PostgreSQL's COPY on a libpq connection of its own, in one transaction for the unit.
class CopySession
{
public:
    explicit CopySession(const QString &connectionString)
    {
        // The schema parameter is this program's own and libpq rejects URI parameters it does not
        // know, so it is taken out of the URL and applied through search_path instead.
        QUrl url(connectionString);
        QUrlQuery query(url);
        const QString schema = query.queryItemValue(QStringLiteral("schema"));
        query.removeAllQueryItems(QStringLiteral("schema"));
        url.setQuery(query);
        m_conn = PQconnectdb(url.toString().toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            qFatal("COPY connection failed: %s", PQerrorMessage(m_conn));
        if (!schema.isEmpty())
            exec(QStringLiteral("SET search_path TO ") + schema);
        // Everything sent afterwards, including the dropping of constraints, belongs to this
        // transaction and is undone together if commit() is never reached.
        exec(QStringLiteral("BEGIN"));
    }
    // Closing without a commit makes the server roll the open transaction back.
    ~CopySession() { PQfinish(m_conn); }
    void commit() { exec(QStringLiteral("COMMIT")); }

    // Checking each row's foreign keys was most of the load (the large unit: 50 s). The
    // keys of \a tables are dropped for the load and added back before the commit: each is
    // then validated in one pass, and the schema ends as it began.
    void deferForeignKeys(const QStringList &tables)
    {
        QStringList names;
        // PostgreSQL folds unquoted identifiers to lower case, so the catalogue holds "cfb_budext"
        // where the callers write "CFB_BUDEXT".
        for (const QString &t : tables)
            names << QLatin1Char('\'') + t.toLower() + QLatin1Char('\'');
        // Runs PQexec directly because exec() accepts only statements that return no rows.
        // pg_get_constraintdef gives the full clause, enough to recreate the key later.
        PGresult *r = PQexec(m_conn, QStringLiteral("SELECT t.relname, c.conname, pg_get_constraintdef(c.oid) FROM pg_constraint c "
                                                    "JOIN pg_class t ON t.oid = c.conrelid WHERE c.contype = 'f' AND "
                                                    "t.relnamespace = current_schema()::regnamespace AND t.relname IN (%1)")
                                         .arg(names.join(QLatin1Char(',')))
                                         .toUtf8()
                                         .constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("reading the foreign keys failed: %s", PQerrorMessage(m_conn));
        // The strings are copied out, since PQgetvalue points into the result that PQclear frees.
        for (int row = 0; row < PQntuples(r); ++row)
            m_keys.push_back({QString::fromUtf8(PQgetvalue(r, row, 0)), QString::fromUtf8(PQgetvalue(r, row, 1)),
                              QString::fromUtf8(PQgetvalue(r, row, 2))});
        PQclear(r);
        for (const ForeignKey &k : m_keys)
            exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(k.table, k.name));
    }
    // Call after the last COPY has been flushed and before commit(). ADD CONSTRAINT checks the
    // rows already in the table, so a dangling reference in the generated data surfaces here and
    // not at the row that caused it.
    void restoreForeignKeys()
    {
        for (const ForeignKey &k : m_keys)
            exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3").arg(k.table, k.name, k.definition));
        m_keys.clear();
    }
    void exec(const QString &statement)
    {
        PGresult *r = PQexec(m_conn, statement.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        // The result can be freed before the error is reported, because PQerrorMessage reads from
        // the connection.
        PQclear(r);
        if (status != PGRES_COMMAND_OK)
            qFatal("%s failed: %s", qPrintable(statement), PQerrorMessage(m_conn));
    }
    PGconn *connection() const { return m_conn; }

private:
    // What is needed to drop a key and to add it back word for word.
    struct ForeignKey
    {
        QString table, name, definition;
    };
    PGconn *m_conn = nullptr;
    std::vector<ForeignKey> m_keys;
};

// Streams rows in COPY's text format. The constructor puts the shared connection into COPY mode,
// and it stays there until flush(); no other statement may run on it in between, so only one
// CopyInsert can be active per session.
class CopyInsert : public RowSink
{
public:
    CopyInsert(CopySession &session, const QString &table, const QStringList &columns) : m_conn(session.connection())
    {
        PGresult *r = PQexec(m_conn, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(','))).toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        if (status != PGRES_COPY_IN)
            qFatal("COPY %s failed: %s", qPrintable(table), PQerrorMessage(m_conn));
    }
    void add(std::initializer_list<QVariant> values) override
    {
        bool first = true;
        for (const QVariant &v : values) {
            if (!first)
                m_buffer += '\t';
            first = false;
            // Nulls must be caught first: COPY reads \N as NULL, while an empty field would be an
            // empty string.
            if (v.isNull()) {
                m_buffer += "\\N";
            } else if (v.metaType().id() == QMetaType::QString) {
                QByteArray text = v.toString().toUtf8();
                // The backslash goes first, otherwise the backslashes added for tab and line
                // breaks would be doubled. Unescaped, a tab would start a new column and a line
                // feed a new row.
                text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
                m_buffer += text;
            } else {
                // Anything that is not a string is written as a whole number, so a fractional
                // value would lose its fraction.
                m_buffer += QByteArray::number(v.toLongLong());
            }
        }
        m_buffer += '\n';
        ++m_written;
        // Sends in pieces of about 1 MiB, which bounds the memory used however large the table is.
        if (m_buffer.size() > (1 << 20))
            send();
    }
    // Ends the COPY, so it may be called only once per object and no row can be added afterwards.
    void flush() override
    {
        send();
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            qFatal("COPY end failed: %s", PQerrorMessage(m_conn));
        PGresult *r = PQgetResult(m_conn);
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        // libpq accepts the next command only once PQgetResult has returned null, so the remaining
        // results are drained even though the first one holds the status.
        while ((r = PQgetResult(m_conn)))
            PQclear(r);
        if (status != PGRES_COMMAND_OK)
            qFatal("COPY failed: %s", PQerrorMessage(m_conn));
    }

private:
    void send()
    {
        if (!m_buffer.isEmpty() && PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) != 1)
            qFatal("COPY data failed: %s", PQerrorMessage(m_conn));
        m_buffer.clear();
    }

    PGconn *m_conn;
    QByteArray m_buffer;
};
#endif

// Pads to a minimum width and never cuts: 7 becomes "07", but 100 stays "100", which the hundredth
// top organisation of huge() relies on.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString three(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// A level below \a groups parents: child \a j goes under parent j % groups, as its
// (j / groups + 1)-th child.
struct Leaf
{
    // parent counts from 0 to index a vector, own from 1 to build a code.
    int parent, own;
};
// With 4 groups, child 5 gives {1, 2}: the second child of the second parent. Parents fill evenly,
// differing by at most one child; groups must not be zero.
Leaf spread(int j, int groups) { return {j % groups, j / groups + 1}; }

} // namespace

// The shape needs at least one source leaf and one leaf organisation, and a parent level wherever
// there are leaves. Nothing is deleted first, so existing rows of the same inc are not replaced.
UnitFacts writeUnit(Connection &connection, int inc, const UnitShape &s)
{
    UnitFacts facts;
    // Shared by the four code tables, which append their own columns. Id is the full path, Item
    // its last segment and Parent the parent's Id, or "." at the top: "01.02." has Item "02" and
    // Parent "01.".
    const QStringList codeColumns = {QStringLiteral("Inc"), QStringLiteral("Id"), QStringLiteral("Item"),
                                     QStringLiteral("Parent"), QStringLiteral("Name")};
#ifdef TARNWICK_BENCH_COPY
    // Stays null for other drivers, and that null is what sink, exec and the final commit use to
    // choose their path.
    std::unique_ptr<CopySession> copy;
    if (connection.driver() == Connection::Driver::PostgreSQL) {
        copy = std::make_unique<CopySession>(connection.connectionString());
        copy->deferForeignKeys({QStringLiteral("CFB_BUDEXT"), QStringLiteral("CFB_ORIEXT"), QStringLiteral("CFB_BUDMAIN")});
    }
    const auto sink = [&](const QString &table, const QStringList &columns) -> std::unique_ptr<RowSink> {
        if (copy)
            return std::make_unique<CopyInsert>(*copy, table, columns);
        return std::make_unique<BulkInsert>(connection, table, columns);
    };
    const auto exec = [&](const QString &statement) {
        if (copy)
            copy->exec(statement);
        else
            connection.execute(statement);
    };
    // With COPY the session has already begun its own transaction, and the caller's connection
    // takes no part in the load.
    if (!copy)
        connection.beginTransaction();
#else
    const auto sink = [&](const QString &table, const QStringList &columns) -> std::unique_ptr<RowSink> {
        return std::make_unique<BulkInsert>(connection, table, columns);
    };
    const auto exec = [&](const QString &statement) { connection.execute(statement); };
    connection.beginTransaction();
#endif
    // Both rows get Id 1, the value every organisation below carries in Fend_Id and Dept_Id.
    exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, 1, '全额拨款')").arg(inc));
    exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, 1, '预算科')").arg(inc));

    // Funding sources: groups "0G.", leaves "0G.LL."; the first leaf is pivotal.
    std::vector<QString> sourceLeaves;
    {
        auto ins = sink(QStringLiteral("CFB_ORIGIN"), codeColumns + QStringList{QStringLiteral("IsClass"), QStringLiteral("IsPivotal")});
        for (int g = 1; g <= s.sourceGroups; ++g) {
            const QString group = two(g) + QLatin1Char('.');
            ins->add({inc, group, two(g), QStringLiteral("."), QStringLiteral("资金来源%1").arg(g), 1, 0});
            for (int l = 1; l <= s.sourcesPerGroup; ++l) {
                const QString id = group + two(l) + QLatin1Char('.');
                sourceLeaves.push_back(id);
                ins->add({inc, id, two(l), group, QStringLiteral("来源%1").arg(id), 0, g == 1 && l == 1 ? 1 : 0});
            }
        }
        ins->flush();
    }

    // Items: 类 "2CC.", 款 "2CC.SS.", 项 "2CC.SS.LL.".
    std::vector<QString> itemLeaves;
    {
        auto ins = sink(QStringLiteral("CFB_BUDITEM"), codeColumns + QStringList{QStringLiteral("IsIn"), QStringLiteral("IsClass")});
        std::vector<QString> sections;
        // Sections are collected across all classes before any leaf is made, so that spread() can
        // deal the leaves over the whole level.
        for (int c = 1; c <= s.itemClasses; ++c) {
            const QString cls = QStringLiteral("2%1.").arg(two(c));
            ins->add({inc, cls, QStringLiteral("2") + two(c), QStringLiteral("."), QStringLiteral("支出类%1").arg(c), 0, 1});
            for (int k = 1; k <= s.sectionsPerClass; ++k) {
                sections.push_back(cls + two(k) + QLatin1Char('.'));
                ins->add({inc, sections.back(), two(k), cls, QStringLiteral("支出款%1").arg(sections.back()), 0, 1});
            }
        }
        for (int j = 0; j < s.leafItems; ++j) {
            // In the demo shape, with 12 sections, leaf 12 comes back to section 0 as its second
            // child: "201.01.02.".
            const Leaf leaf = spread(j, int(sections.size()));
            const QString id = sections[size_t(leaf.parent)] + two(leaf.own) + QLatin1Char('.');
            itemLeaves.push_back(id);
            ins->add({inc, id, two(leaf.own), sections[size_t(leaf.parent)], QStringLiteral("支出项%1").arg(id), 0, 0});
        }
        ins->flush();
    }

    // Projects: groups "GG.", leaves "GG.LLL."; the first leaves are special.
    std::vector<QString> projectLeaves;
    // Runs parallel to projectLeaves: the same index means the same project in both.
    std::vector<bool> special;
    {
        auto ins = sink(QStringLiteral("CFB_PROJECT"), codeColumns + QStringList{QStringLiteral("IsClass"), QStringLiteral("IsSpecial")});
        for (int g = 1; g <= s.projectGroups; ++g)
            ins->add({inc, two(g) + QLatin1Char('.'), two(g), QStringLiteral("."), QStringLiteral("项目类%1").arg(g), 1, 0});
        for (int j = 0; j < s.leafProjects; ++j) {
            // Group codes start at 1, hence parent + 1 below. With 3 groups, leaf 3 is "01.002.".
            const Leaf leaf = spread(j, s.projectGroups);
            const QString group = two(leaf.parent + 1) + QLatin1Char('.');
            const QString id = group + three(leaf.own) + QLatin1Char('.');
            projectLeaves.push_back(id);
            // Leaves are dealt round the groups, so the demo's three special projects are the
            // first leaf of groups 01, 02 and 03, not three from one group.
            special.push_back(j < s.specialProjects);
            ins->add({inc, id, three(leaf.own), group, QStringLiteral("项目%1").arg(id), 0, j < s.specialProjects ? 1 : 0});
        }
        ins->flush();
    }

    // Organisations: "TT.", "TT.G.", "TT.G.LLL."; each leaf has a source of its own.
    std::vector<QString> orgLeaves;
    // Parallel to orgLeaves; read again in the CFB_ORIEXT pass so that the split uses the same
    // source as the organisation's own row.
    std::vector<QString> ownSource;
    {
        auto ins = sink(QStringLiteral("CFB_ORGANISE"),
                        codeColumns + QStringList{QStringLiteral("IsClass"), QStringLiteral("Fend_Id"), QStringLiteral("Dept_Id"),
                                                  QStringLiteral("Ori_Id")});
        std::vector<QString> groups;
        for (int t = 1; t <= s.topOrganisations; ++t) {
            const QString top = two(t) + QLatin1Char('.');
            ins->add({inc, top, two(t), QStringLiteral("."), QStringLiteral("主管部门%1").arg(t), 1, 1, 1, sourceLeaves[0]});
            for (int g = 1; g <= s.groupsPerTop; ++g) {
                groups.push_back(top + QString::number(g) + QLatin1Char('.'));
                ins->add({inc, groups.back(), QString::number(g), top, QStringLiteral("部门%1").arg(groups.back()), 1, 1, 1,
                      sourceLeaves[0]});
            }
        }
        for (int j = 0; j < s.leafOrganisations; ++j) {
            const Leaf leaf = spread(j, int(groups.size()));
            const QString id = groups[size_t(leaf.parent)] + three(leaf.own) + QLatin1Char('.');
            orgLeaves.push_back(id);
            // Sources are handed out in turn and start over: with the 28 source leaves of large(),
            // organisation 28 gets the first source again.
            ownSource.push_back(sourceLeaves[size_t(j) % sourceLeaves.size()]);
            ins->add({inc, id, three(leaf.own), groups[size_t(leaf.parent)], QStringLiteral("预算单位%1").arg(id), 0, 1, 1,
                      ownSource.back()});
        }
        ins->flush();
    }

    // Budget lines and their split: one CFB_ORIEXT row per CFB_BUDEXT row.
    {
        const QStringList extColumns = {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Org_Id"),
                                        QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"), QStringLiteral("Num"),
                                        QStringLiteral("AskMoney"), QStringLiteral("MoneyData"), QStringLiteral("Explain"),
                                        QStringLiteral("RowIdent")};
        const QStringList oriColumns = {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Num"),
                                        QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"),
                                        QStringLiteral("Ori_Id"), QStringLiteral("MoneyData"), QStringLiteral("RowIdent")};
        const QStringList mainColumns = {QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Org_Id"),
                                         QStringLiteral("Pro_Id"), QStringLiteral("Explain")};
        // A typed null, so a bound INSERT still knows the column holds text and COPY writes it as
        // \N.
        const QVariant noText(QMetaType::fromType<QString>());
        // One pass per table: COPY takes one table at a time.
        for (int pass = 0; pass < 3; ++pass) {
            const std::unique_ptr<RowSink> out = pass == 0 ? sink(QStringLiteral("CFB_BUDEXT"), extColumns)
                                                 : pass == 1 ? sink(QStringLiteral("CFB_ORIEXT"), oriColumns)
                                                             : sink(QStringLiteral("CFB_BUDMAIN"), mainColumns);
            for (int year : {ThisYear - 1, ThisYear}) {
                for (int o = 0; o < s.leafOrganisations; ++o) {
                    const QString &org = orgLeaves[size_t(o)];
                    // Only the first organisation is ever big, and only when the shape asks for
                    // it.
                    const bool big = o == 0 && s.bigProjects > 0;
                    std::vector<int> projects, items;
                    if (big) {
                        for (int p = s.specialProjects; p < s.specialProjects + s.bigProjects; ++p)
                            projects.push_back(p);
                        for (int i = 0; i < 64; ++i)
                            items.push_back(i);
                    } else {
                        // Each organisation takes a run of consecutive projects, shifted by 7 from
                        // the previous one and wrapping round. In the demo shape organisation 1
                        // gets projects 7 to 10 and organisation 2 gets 2 to 5. No project repeats
                        // as long as projectsPerOrganisation does not exceed leafProjects; the
                        // items below follow the same rule with a shift of 11.
                        for (int k = 0; k < s.projectsPerOrganisation; ++k)
                            projects.push_back((o * 7 + k) % s.leafProjects);
                        for (int k = 0; k < s.itemsPerOrganisation; ++k)
                            items.push_back((o * 11 + k) % s.leafItems);
                    }
                    // Writes one budget line, or its split, according to the pass. The amounts
                    // come from the indexes and the year alone, so both passes arrive at the same
                    // money for the same line.
                    const auto line = [&](int p, int i, int num) {
                        // Lies between 1000 and 900900 in steps of 100.
                        const qint64 ask = 1000 + qint64((o * 31 + p * 17 + i * 13 + year) % 9000) * 100;
                        // Takes off 0 to 600, so money stays positive and never exceeds ask:
                        // project 20 with item 3 gives 23 % 7 = 2, hence 200 less.
                        const qint64 money = ask - qint64((p + i) % 7) * 100;
                        const QString rowIdent = org + QLatin1Char('|') + QString::number(num);
                        const QString &pro = projectLeaves[size_t(p)];
                        const QString &item = itemLeaves[size_t(i)];
                        if (pass == 0)
                            out->add({inc, year, org, pro, item, num, ask, money,
                                      num > 0 ? QVariant(QStringLiteral("明细%1").arg(num)) : noText, rowIdent});
                        else if (pass == 1)
                            out->add({inc, year, num, org, pro, item, ownSource[size_t(o)], money, rowIdent});
                        // Counted in one pass and one year only, otherwise each line would be
                        // counted several times.
                        if (pass == 0 && year == ThisYear && o == 0)
                            ++facts.bigCells;
                    };
                    for (int p : projects) {
                        // CFB_BUDMAIN has one row per project, not per item, so it is written
                        // here; line() adds nothing in this pass.
                        if (pass == 2)
                            out->add({inc, year, org, projectLeaves[size_t(p)], QStringLiteral("说明%1").arg(p)});
                        // A special project's lines are numbered 1 and carry a detail text, the
                        // others 0 with a null text.
                        for (int i : items)
                            line(p, i, special[size_t(p)] ? 1 : 0);
                    }
                    if (big) // four special projects with four detail lines each
                        for (int p = 0; p < 4 && p < s.specialProjects; ++p) {
                            // These projects lie below specialProjects, where the big
                            // organisation's ordinary range starts, so no project gets a second
                            // row.
                            if (pass == 2)
                                out->add({inc, year, org, projectLeaves[size_t(p)], QStringLiteral("说明%1").arg(p)});
                            for (int num = 1; num <= 4; ++num)
                                line(p, num, num);
                        }
                }
            }
            out->flush();
            if (pass == 0)
                facts.budgetLinesPerYear = out->rows() / 2;
        }
    }
#ifdef TARNWICK_BENCH_COPY
    if (copy) {
        // The keys go back while the transaction is still open, so a failed check ends the process
        // with nothing committed.
        copy->restoreForeignKeys();
        copy->commit();
    } else
        connection.commit();
#else
    connection.commit();
#endif
    // The second organisation, because the first may be the big one; with a single leaf there is
    // no choice.
    facts.typicalOrganisation = orgLeaves.size() > 1 ? orgLeaves[1] : orgLeaves[0];
    facts.bigOrganisation = s.bigProjects > 0 ? orgLeaves[0] : QString();
    // line() counts the first organisation whether it is big or not, so the count is cleared when
    // the shape has no big one.
    if (s.bigProjects == 0)
        facts.bigCells = 0;
    return facts;
}

} // namespace bench
