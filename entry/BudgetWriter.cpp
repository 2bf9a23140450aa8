#include "BudgetWriter.h"

#include "BudgetApproval.h"
#include "BudgetFingerprint.h"

#include "platform/data/SqlText.h"
#include "schema/TableStatistics.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <utility>

namespace {

// The columns each insert writes; a column left out keeps its DEFAULT (OutMoney), a null
// bound where the old one-row statements left a column without a default out (Explain,
// Notes), so the rows stored are the same.
const QStringList MainColumns{QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("Org_Id"),
                              QStringLiteral("Pro_Id"), QStringLiteral("OtherBudget"), QStringLiteral("OutMoney"),
                              QStringLiteral("Explain")};
const QStringList ExtColumns{QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("IsMonth"),
                             QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"),
                             QStringLiteral("Num"), QStringLiteral("AskMoney"), QStringLiteral("MoneyData"),
                             QStringLiteral("Explain"), QStringLiteral("Notes"), QStringLiteral("RowIdent")};
const QStringList OriColumns{QStringLiteral("Inc"), QStringLiteral("IsYear"), QStringLiteral("IsMonth"),
                             QStringLiteral("Org_Id"), QStringLiteral("Pro_Id"), QStringLiteral("Item_Id"),
                             QStringLiteral("Ori_Id"), QStringLiteral("Num"), QStringLiteral("MoneyData"),
                             QStringLiteral("RowIdent")};

// Rows per statement when the engine allows it. SQLite is as fast from 100 rows on; the
// large unit's save on PostgreSQL took 700 ms at 100 rows against 756 ms at 500, and from
// 2,000 rows on it slows down on both (save_bench SaveByStatementSize).
constexpr int DefaultRowsPerStatement = 100;

QVariant amount(Currency value)
{
    return QVariant::fromValue(value);
}

// "?, ?, ?" for \a ids, which join \a values in order.
QString marks(const QStringList &ids, QVariantList &values)
{
    for (const QString &id : ids)
        values.append(id);
    return QStringList(ids.size(), QStringLiteral("?")).join(QStringLiteral(", "));
}

// The terms every delete of the save shares.
BudgetStatement deleteHead(const QString &table, const BudgetImage &image, bool withMonth)
{
    BudgetStatement s{{QStringLiteral("DELETE FROM ") + table, QStringLiteral("WHERE Inc = ?"),
                       QStringLiteral("AND IsYear = ?")},
                      {image.inc, image.year}};
    if (withMonth)
        s.lines.append(QStringLiteral("AND IsMonth = 0"));
    s.lines.append(QStringLiteral("AND Org_Id = ?"));
    s.values.append(image.organiseId);
    return s;
}

QString specialProjects(const BudgetImage &image, QVariantList &values)
{
    values.append(image.inc);
    return QStringLiteral("Pro_Id IN (SELECT Id FROM CFB_PROJECT WHERE Inc = ? AND IsSpecial <> 0)");
}

QStringList rowIds(const BudgetImage &image)
{
    QStringList ids;
    ids.reserve(image.rows.size());
    for (const BudgetImage::SheetRow &row : image.rows)
        ids.append(row.projectId);
    return ids;
}

// The deletes replace only what the window loaded and writes back: the explanations of its
// ordinary project rows, those rows' amounts for the items that have columns, and the
// special projects' detail lines with their split over the sources that have columns.
// Projects the load left out, items and sources beyond the columns and a group project's
// own rows stay as they are. Every id is bound.
QList<BudgetStatement> deletes(const BudgetImage &image)
{
    QList<BudgetStatement> list;
    const QStringList ids = rowIds(image);
    const bool sheet = !ids.isEmpty() && !image.itemIds.isEmpty();
    const auto sheetCells = [&](QVariantList &values) {
        const QString projects = marks(ids, values);
        return QStringLiteral("(Pro_Id IN (%1) AND Item_Id IN (%2))").arg(projects, marks(image.itemIds, values));
    };
    if (!ids.isEmpty()) {
        BudgetStatement main = deleteHead(QStringLiteral("CFB_BUDMAIN"), image, false);
        main.lines << QStringLiteral("AND Pro_Id IN (") + marks(ids, main.values) + QLatin1Char(')');
        list.append(main);
    }

    BudgetStatement ext = deleteHead(QStringLiteral("CFB_BUDEXT"), image, true);
    if (sheet) {
        ext.lines << QStringLiteral("AND (") + sheetCells(ext.values);
        ext.lines << QStringLiteral("OR ") + specialProjects(image, ext.values) + QLatin1Char(')');
    } else {
        ext.lines << QStringLiteral("AND ") + specialProjects(image, ext.values);
    }
    list.append(ext);

    BudgetStatement ori = deleteHead(QStringLiteral("CFB_ORIEXT"), image, true);
    QStringList terms;
    if (sheet)
        terms << sheetCells(ori.values);
    if (image.splitsKept) {
        terms << specialProjects(image, ori.values); // every share of the lines is written back as stored
    } else if (!image.originIds.isEmpty()) {
        const QString special = specialProjects(image, ori.values);
        terms << QStringLiteral("(") + special + QStringLiteral(" AND Ori_Id IN (") + marks(image.originIds, ori.values)
                     + QStringLiteral("))");
    }
    if (!terms.isEmpty()) {
        ori.lines << QStringLiteral("AND (") + terms.join(QStringLiteral("\nOR ")) + QLatin1Char(')');
        list.append(ori);
    }
    return list;
}

// The inserts of a save, a table's rows gathered into statements of many rows. A statement
// is sent when it is full; progress counts the image's rows whose every table row was sent.
class InsertBatches
{
public:
    enum Table { Main, Ext, Ori };

    InsertBatches(QList<BudgetStatement> &out, int rowsPerStatement, int maxValues) : m_out(out)
    {
        const QStringList *columns[] = {&MainColumns, &ExtColumns, &OriColumns};
        const QString names[] = {QStringLiteral("CFB_BUDMAIN"), QStringLiteral("CFB_BUDEXT"), QStringLiteral("CFB_ORIEXT")};
        for (int t = 0; t < 3; ++t) {
            m_tables[t].name = names[t];
            m_tables[t].columns = columns[t];
            const int fit = std::max(1, maxValues / int(columns[t]->size()));
            m_tables[t].most = rowsPerStatement > 0 ? std::min(rowsPerStatement, fit) : std::min(DefaultRowsPerStatement, fit);
        }
    }

    /// Adds one table row of the image's row being written (its values in the columns' order).
    void add(Table table, std::initializer_list<QVariant> values)
    {
        Pending &p = m_tables[table];
        if (p.rows == 0) {
            p.firstImageRow = m_imageRows;
            p.values.reserve(qsizetype(p.most) * p.columns->size());
        }
        for (const QVariant &value : values)
            p.values.append(value);
        if (++p.rows == p.most)
            send(p);
    }
    /// Every table row of the image's current row was added.
    void imageRowDone() { ++m_imageRows; }
    /// Sends what is left; every image row counts as done.
    void finish()
    {
        for (Pending &p : m_tables)
            if (p.rows > 0)
                send(p);
    }

private:
    struct Pending
    {
        QString name;
        const QStringList *columns = nullptr;
        int most = 1;
        QVariantList values;
        int rows = 0;
        int firstImageRow = 0;
    };

    void send(Pending &p)
    {
        BudgetStatement s{{sqlInsertRows(p.name, *p.columns, p.rows)}, std::move(p.values)};
        p.values = {};
        p.rows = 0;
        int done = m_imageRows;
        for (const Pending &other : m_tables)
            if (other.rows > 0)
                done = std::min(done, other.firstImageRow);
        if (done > m_reported) {
            s.rowsDone = done;
            m_reported = done;
        }
        m_out.append(std::move(s));
    }

    QList<BudgetStatement> &m_out;
    Pending m_tables[3];
    int m_imageRows = 0;
    int m_reported = 0;
};

// A detail line's split over sources without a column stays; once the line itself is gone
// (deleted, or its number, project or item changed) that split belongs to nothing.
BudgetStatement orphanedSplits(const BudgetImage &image)
{
    BudgetStatement s = deleteHead(QStringLiteral("CFB_ORIEXT"), image, true);
    s.lines << QStringLiteral("AND ") + specialProjects(image, s.values);
    if (!image.originIds.isEmpty())
        s.lines << QStringLiteral("AND Ori_Id NOT IN (") + marks(image.originIds, s.values) + QLatin1Char(')');
    s.lines << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM CFB_BUDEXT E")
            << QStringLiteral("WHERE E.Inc = CFB_ORIEXT.Inc AND E.IsYear = CFB_ORIEXT.IsYear AND E.IsMonth = 0")
            << QStringLiteral("AND E.Org_Id = CFB_ORIEXT.Org_Id AND E.Pro_Id = CFB_ORIEXT.Pro_Id")
            << QStringLiteral("AND E.Item_Id = CFB_ORIEXT.Item_Id AND E.Num = CFB_ORIEXT.Num)");
    return s;
}

// The rows a save writes: each sheet row's amount pairs, each line with its sources.
qint64 writtenRows(const BudgetImage &image)
{
    qint64 rows = qint64(image.rows.size()) * image.itemIds.size();
    for (const BudgetImage::Line &line : image.lines)
        rows += 1 + line.origins.size();
    return rows;
}

// After the commit: a failure here leaves the plans slower, never the save undone.
void refreshAfterLargeSave(Connection &connection, const BudgetImage &image)
{
    try {
        noteWrite(connection, writtenRows(image));
    } catch (const DataError &) {
    }
}

} // namespace

BudgetWriter::BudgetWriter(QString connectionString) : m_connectionString(std::move(connectionString)) {}

QList<BudgetStatement> BudgetWriter::statements(const BudgetImage &image, const Connection &connection,
                                                int rowsPerStatement)
{
    QList<BudgetStatement> list = deletes(image);
    const QVariant inc = image.inc;
    const QVariant year = image.year;
    const QVariant org = image.organiseId;
    const QVariant zero = 0;
    InsertBatches batches(list, rowsPerStatement, connection.maxBoundValues());

    const QVariant sheetIdent = image.organiseId + QStringLiteral("|0");
    for (const BudgetImage::SheetRow &row : image.rows) {
        const QVariant pro = row.projectId;
        if (!row.explain.isNull())
            batches.add(InsertBatches::Main, {inc, year, org, pro, zero, zero, row.explain});
        for (int n = 0; n < image.itemIds.size(); ++n) {
            const Currency ask = row.ask.value(n);
            const Currency money = row.money.value(n);
            const QList<BudgetImage::Split> kept = image.splitsKept ? row.keptSplits.value(n) : QList<BudgetImage::Split>();
            const bool written = !ask.isZero() || !money.isZero();
            if (!written && kept.isEmpty())
                continue;
            const QVariant item = image.itemIds[n];
            if (written)
                batches.add(InsertBatches::Ext,
                            {inc, year, zero, org, pro, item, zero, amount(ask), amount(money), QVariant(), QVariant(), sheetIdent});
            const QList<BudgetImage::Split> shares
                = kept.isEmpty() ? QList<BudgetImage::Split>{{image.ownOriginId, money}} : kept;
            for (const BudgetImage::Split &share : shares)
                batches.add(InsertBatches::Ori, {inc, year, zero, org, pro, item, share.originId, zero, amount(share.money), sheetIdent});
        }
        batches.imageRowDone();
    }

    for (const BudgetImage::Line &line : image.lines) {
        const QVariant num = line.num;
        const QVariant pro = line.projectId;
        const QVariant item = line.itemId;
        const QVariant ident = image.organiseId + QLatin1Char('|') + QString::number(line.num);
        batches.add(InsertBatches::Ext,
                    {inc, year, zero, org, pro, item, num, amount(line.ask), amount(line.money), line.explain, line.notes, ident});
        QList<BudgetImage::Split> shares = line.keptSplits;
        if (!image.splitsKept) {
            shares.clear();
            for (int n = 0; n < image.originIds.size(); ++n)
                if (!line.origins.value(n).isZero())
                    shares.append({image.originIds[n], line.origins.value(n)});
        }
        for (const BudgetImage::Split &share : shares)
            batches.add(InsertBatches::Ori, {inc, year, zero, org, pro, item, share.originId, num, amount(share.money), ident});
        batches.imageRowDone();
    }
    batches.finish();
    list.append(orphanedSplits(image));
    list.last().rowsDone = int(image.rows.size() + image.lines.size());
    return list;
}

QString BudgetWriter::lockStatement(const BudgetImage &image)
{
    return lockStatement(image.inc, image.year, image.organiseId);
}

QString BudgetWriter::lockStatement(int inc, int year, const QString &organiseId)
{
    // One key per unit, year and organisation; a collision only makes two saves wait for
    // each other.
    const QByteArray name = QStringLiteral("tarnwick budget|%1|%2|%3").arg(inc).arg(year).arg(organiseId).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256);
    const qint64 key = qFromBigEndian<qint64>(digest.constData());
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(key);
}

void BudgetWriter::execute(Connection &connection, const QString &statement)
{
    if (beforeStatement)
        beforeStatement(statement);
    connection.execute(statement);
}

QByteArray BudgetWriter::fingerprint(Connection &connection, const BudgetImage &image)
{
    BudgetFingerprint print;
    for (const QStringList &lines : BudgetFingerprint::statements(image.inc, image.year, image.organiseId, connection.driver())) {
        Query query;
        query.setConnection(&connection);
        query.setSql(lines);
        if (beforeStatement)
            beforeStatement(query.sqlText());
        query.open();
        print.addRows(query);
    }
    return print.result();
}

BudgetWriter::Result BudgetWriter::save(const BudgetImage &image, const QByteArray &loadedFingerprint)
{
    Result result;
    std::unique_ptr<Connection> connection;
    try {
        connection = Connection::open(m_connectionString);
    } catch (const DataError &error) {
        result.error = refusalText(error);
        return result;
    }

    QList<BudgetStatement> list = keepApproval ? QList<BudgetStatement>() : statements(image, *connection, rowsPerStatement);
    QByteArray expected = loadedFingerprint;
    try {
        for (;;) {
            if (beforeStatement)
                beforeStatement(QStringLiteral("BEGIN"));
            connection->beginTransaction();
            if (connection->driver() == Connection::Driver::PostgreSQL)
                execute(*connection, lockStatement(image));
            const QByteArray stored = fingerprint(*connection, image);
            if (expected.isEmpty() || stored != expected) {
                // Never hold the lock while the operator thinks.
                connection->rollback();
                if (!confirmReplace || !confirmReplace()) {
                    result.status = Status::Declined;
                    return result;
                }
                expected = stored;
                continue;
            }
            break;
        }
        if (keepApproval) {
            // What is approved is read under the lock, so an approval saved a moment ago stays.
            BudgetImage kept = image;
            result.error = keepStoredApproval(*connection, kept, beforeStatement);
            if (!result.error.isEmpty()) {
                connection->rollback();
                result.status = Status::Failed;
                return result;
            }
            list = statements(kept, *connection, rowsPerStatement);
        }

        const auto write = [&] {
            for (const BudgetStatement &statement : list) {
                const QString text = statement.text();
                if (beforeStatement)
                    beforeStatement(text);
                connection->execute(text, statement.values);
                if (statement.rowsDone > 0 && onProgress)
                    onProgress(statement.rowsDone);
            }
        };
        if (keepHistory)
            result.version = recordBudgetHistory(
                *connection, {image.inc, image.year, image.organiseId, operatorCode, kind, fromVersion, QString()}, write,
                beforeStatement);
        else
            write();
        result.fingerprint = fingerprint(*connection, image);
        if (beforeStatement)
            beforeStatement(QStringLiteral("COMMIT"));
        connection->commit();
        result.status = Status::Saved;
        refreshAfterLargeSave(*connection, image);
    } catch (const DataError &error) {
        try {
            connection->rollback();
        } catch (const DataError &) {
            // The connection is gone; the database drops the transaction itself.
        }
        result.status = Status::Failed;
        result.error = refusalText(error);
    }
    return result;
}
