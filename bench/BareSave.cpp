/*
 * Times a budget save done with nothing but QtSql: the lines of a statement are joined into one
 * text, its named parameters become positional ones, and the statements run in order inside one
 * transaction. The clock covers the text building and the commit as well.
 */
#include "BareSave.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace bench {

// The same statements, bare: prepared and bound through QtSql on one open connection.
double bareSaveMs(Connection &connection, const QList<BudgetStatement> &statements)
{
    QElapsedTimer timer;
    timer.start();
    connection.beginTransaction();
    QSqlQuery query(connection.database());
    for (const BudgetStatement &s : statements) {
        QString text = s.lines.join(QLatin1Char('\n'));
        QVariantList binds;
        // Parameters in order of appearance, as positional values.
        const qsizetype explain = text.indexOf(QLatin1String(":Explain"));
        // Binds are appended with Explain first, so a statement naming both parameters must have
        // :Explain ahead of :Notes.
        const qsizetype notes = text.indexOf(QLatin1String(":Notes"));
        if (explain >= 0) {
            text.replace(QLatin1String(":Explain"), QLatin1String("?"));
            binds << s.params.value(QStringLiteral("Explain"));
        }
        if (notes >= 0) {
            text.replace(QLatin1String(":Notes"), QLatin1String("?"));
            binds << s.params.value(QStringLiteral("Notes"));
        }
        bool ok = false;
        if (binds.isEmpty()) {
            ok = query.exec(text);
        } else {
            query.prepare(text);
            for (int i = 0; i < binds.size(); ++i)
                query.bindValue(i, binds[i]);
            ok = query.exec();
        }
        if (!ok)
            qFatal("bare statement failed");
    }
    // Releases the last statement before the commit.
    query.finish();
    connection.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace bench
