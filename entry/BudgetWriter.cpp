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

QString number(qint64 value)
{
    return QString::number(value);
}

QString quotedList(const QStringList &ids)
{
    QStringList quoted;
    quoted.reserve(ids.size());
    for (const QString &id : ids)
        quoted.append(sqlQuoted(id));
    return quoted.join(QStringLiteral(", "));
}

// The terms every delete of the save shares.
QStringList deleteHead(const QString &table, const BudgetImage &image, bool withMonth)
{
    QStringList lines{QStringLiteral("DELETE FROM ") + table, QStringLiteral("WHERE Inc = ") + number(image.inc),
                      QStringLiteral("AND IsYear = ") + number(image.year)};
    if (withMonth)
        lines.append(QStringLiteral("AND IsMonth = 0"));
    lines.append(QStringLiteral("AND Org_Id = ") + sqlQuoted(image.organiseId));
    return lines;
}

QString specialProjects(const BudgetImage &image)
{
    return QStringLiteral("Pro_Id IN (SELECT Id FROM CFB_PROJECT WHERE Inc = %1 AND IsSpecial <> 0)").arg(image.inc);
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
// own rows stay as they are.
QList<BudgetStatement> deletes(const BudgetImage &image)
{
    QList<BudgetStatement> list;
    const QStringList ids = rowIds(image);
    const bool sheet = !ids.isEmpty() && !image.itemIds.isEmpty();
    const QString sheetCells = QStringLiteral("(Pro_Id IN (%1) AND Item_Id IN (%2))")
                                   .arg(quotedList(ids), quotedList(image.itemIds));
    if (!ids.isEmpty())
        list.append(BudgetStatement{deleteHead(QStringLiteral("CFB_BUDMAIN"), image, false)
                         << QStringLiteral("AND Pro_Id IN (") + quotedList(ids) + QLatin1Char(')')});

    QStringList ext = deleteHead(QStringLiteral("CFB_BUDEXT"), image, true);
    if (sheet)
        ext << QStringLiteral("AND (") + sheetCells << QStringLiteral("OR ") + specialProjects(image) + QLatin1Char(')');
    else
        ext << QStringLiteral("AND ") + specialProjects(image);
    list.append(BudgetStatement{ext});

    QStringList ori = deleteHead(QStringLiteral("CFB_ORIEXT"), image, true);
    QStringList terms;
    if (sheet)
        terms << sheetCells;
    if (image.splitsKept)
        terms << specialProjects(image); // every share of the lines is written back as stored
    else if (!image.originIds.isEmpty())
        terms << QStringLiteral("(") + specialProjects(image) + QStringLiteral(" AND Ori_Id IN (")
                     + quotedList(image.originIds) + QStringLiteral("))");
    if (!terms.isEmpty()) {
        ori << QStringLiteral("AND (") + terms.join(QStringLiteral("\nOR ")) + QLatin1Char(')');
        list.append(BudgetStatement{ori});
    }
    return list;
}

// A detail line's split over sources without a column stays; once the line itself is gone
// (deleted, or its number, project or item changed) that split belongs to nothing.
BudgetStatement orphanedSplits(const BudgetImage &image)
{
    QStringList lines = deleteHead(QStringLiteral("CFB_ORIEXT"), image, true);
    lines << QStringLiteral("AND ") + specialProjects(image);
    if (!image.originIds.isEmpty())
        lines << QStringLiteral("AND Ori_Id NOT IN (") + quotedList(image.originIds) + QLatin1Char(')');
    lines << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM CFB_BUDEXT E")
          << QStringLiteral("WHERE E.Inc = CFB_ORIEXT.Inc AND E.IsYear = CFB_ORIEXT.IsYear AND E.IsMonth = 0")
          << QStringLiteral("AND E.Org_Id = CFB_ORIEXT.Org_Id AND E.Pro_Id = CFB_ORIEXT.Pro_Id")
          << QStringLiteral("AND E.Item_Id = CFB_ORIEXT.Item_Id AND E.Num = CFB_ORIEXT.Num)");
    return {lines};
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

QList<BudgetStatement> BudgetWriter::statements(const BudgetImage &image, const Connection &connection)
{
    const auto amount = [&](Currency value) { return connection.literal(value); };
    QList<BudgetStatement> list = deletes(image);
    const QString inc = number(image.inc);
    const QString year = number(image.year);
    const QString org = image.organiseId;
    const QString orgQuoted = sqlQuoted(org);
    int done = 0;

    for (const BudgetImage::SheetRow &row : image.rows) {
        const QString pro = sqlQuoted(row.projectId);
        if (!row.explain.isNull())
            list.append(BudgetStatement{{QStringLiteral("INSERT INTO CFB_BUDMAIN"),
                          QStringLiteral("(Inc, IsYear, Org_Id, Pro_Id, OtherBudget, OutMoney, Explain)"),
                          QStringLiteral("VALUES (") + inc + QStringLiteral(", ") + year + QStringLiteral(", ") + orgQuoted
                              + QStringLiteral(", ") + pro + QStringLiteral(", 0, 0, :Explain)")},
                         {{QStringLiteral("Explain"), row.explain}}});
        for (int n = 0; n < image.itemIds.size(); ++n) {
            const Currency ask = row.ask.value(n);
            const Currency money = row.money.value(n);
            const QList<BudgetImage::Split> kept = image.splitsKept ? row.keptSplits.value(n) : QList<BudgetImage::Split>();
            const bool written = !ask.isZero() || !money.isZero();
            if (!written && kept.isEmpty())
                continue;
            const QString cell = inc + QStringLiteral(", ") + year + QStringLiteral(", 0, ") + orgQuoted
                                 + QStringLiteral(", ") + pro + QStringLiteral(", ") + sqlQuoted(image.itemIds[n]);
            const QString ident = sqlQuoted(org + QStringLiteral("|0"));
            if (written)
                list.append(BudgetStatement{{QStringLiteral("INSERT INTO CFB_BUDEXT"),
                              QStringLiteral("(Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent)"),
                              QStringLiteral("VALUES (") + cell + QStringLiteral(", 0, ") + amount(ask) + QStringLiteral(", ")
                                  + amount(money) + QStringLiteral(", ") + ident + QLatin1Char(')')}});
            const QList<BudgetImage::Split> shares
                = kept.isEmpty() ? QList<BudgetImage::Split>{{image.ownOriginId, money}} : kept;
            for (const BudgetImage::Split &share : shares)
                list.append(BudgetStatement{{QStringLiteral("INSERT INTO CFB_ORIEXT"),
                              QStringLiteral("(Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent)"),
                              QStringLiteral("VALUES (") + cell + QStringLiteral(", ") + sqlQuoted(share.originId)
                                  + QStringLiteral(", 0, ") + amount(share.money) + QStringLiteral(", ") + ident + QLatin1Char(')')}});
        }
        ++done;
        if (!list.isEmpty())
            list.last().rowsDone = done;
    }

    for (const BudgetImage::Line &line : image.lines) {
        const QString num = number(line.num);
        const QString cell = inc + QStringLiteral(", ") + year + QStringLiteral(", 0, ") + orgQuoted + QStringLiteral(", ")
                             + sqlQuoted(line.projectId) + QStringLiteral(", ") + sqlQuoted(line.itemId);
        const QString ident = sqlQuoted(org + QLatin1Char('|') + num);
        const bool notes = !line.notes.isNull();
        BudgetStatement ext{{QStringLiteral("INSERT INTO CFB_BUDEXT"),
                             notes ? QStringLiteral("(Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                                                    "Explain, Notes, RowIdent)")
                                   : QStringLiteral("(Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                                                    "Explain, RowIdent)"),
                             QStringLiteral("VALUES (") + cell + QStringLiteral(", ") + num + QStringLiteral(", ")
                                 + amount(line.ask) + QStringLiteral(", ") + amount(line.money)
                                 + (notes ? QStringLiteral(", :Explain, :Notes, ") : QStringLiteral(", :Explain , ")) + ident
                                 + QLatin1Char(')')},
                            {{QStringLiteral("Explain"), line.explain}}};
        if (notes)
            ext.params.insert(QStringLiteral("Notes"), line.notes);
        list.append(ext);
        QList<BudgetImage::Split> shares = line.keptSplits;
        if (!image.splitsKept) {
            shares.clear();
            for (int n = 0; n < image.originIds.size(); ++n)
                if (!line.origins.value(n).isZero())
                    shares.append({image.originIds[n], line.origins.value(n)});
        }
        for (const BudgetImage::Split &share : shares)
            list.append(BudgetStatement{{QStringLiteral("INSERT INTO CFB_ORIEXT"),
                          QStringLiteral("(Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent)"),
                          QStringLiteral("VALUES (") + cell + QStringLiteral(", ") + sqlQuoted(share.originId)
                              + QStringLiteral(", ") + num + QStringLiteral(", ") + amount(share.money) + QStringLiteral(", ")
                              + ident + QLatin1Char(')')}});
        list.last().rowsDone = ++done;
    }
    list.append(orphanedSplits(image));
    list.last().rowsDone = done;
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

    QList<BudgetStatement> list = keepApproval ? QList<BudgetStatement>() : statements(image, *connection);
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
            list = statements(kept, *connection);
        }

        const auto write = [&] {
            Query query;
            query.setConnection(connection.get());
            for (const BudgetStatement &statement : list) {
                query.setSql(statement.lines);
                for (auto it = statement.params.begin(); it != statement.params.end(); ++it)
                    query.setParam(it.key(), it.value());
                if (beforeStatement)
                    beforeStatement(query.sqlText());
                query.execSql();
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
