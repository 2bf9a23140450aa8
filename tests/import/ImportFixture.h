#pragma once

#include "tests/host/HostFixture.h"

#include "import/FillInForms.h"
#include "entry/MoneyBudgets.h"

#include "host/DemoData.h"
#include "host/HostBatch.h"
#include "host/ModuleLibrary.h"

#include "platform/data/Query.h"
#include "platform/widgets/Sheets.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QBuffer>
#include <QTextStream>

#include <memory>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

/// The demo database with the module's tables; runs of `tarnwick budget|import ...` on it as
/// the command line makes them, and the cells of the workbooks they write.
class ImportFixture : public HostFixture
{
protected:
    static constexpr const char *Organisation = "02.002.";

    ImportFixture()
    {
        db.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host.createHostObject();
        EXPECT_TRUE(module.tableMaintenance(object.get()));
        DemoData::populate(host);
    }

    struct Run
    {
        int status = -1;
        QString errors;
        QStringList lines; ///< standard output
    };
    /// `tarnwick COMMAND ARGUMENTS --demo --unit 1 --database ... --module ...`.
    Run run(const char *command, const QStringList &arguments)
    {
        Run r;
        QString err;
        QTextStream errStream(&err);
        QBuffer outBuffer;
        outBuffer.open(QIODevice::WriteOnly);
        r.status = HostBatch::run(QStringList{QStringLiteral("tarnwick"), QString::fromLatin1(command)} + arguments
                                      + QStringList{QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"),
                                                    QStringLiteral("--database"), db.connectionString(), QStringLiteral("--module"),
                                                    QStringLiteral(TARNWICK_MODULE_PATH)},
                                  errStream, &outBuffer);
        errStream.flush();
        const QString out = QString::fromUtf8(outBuffer.data());
        r.errors = err;
        r.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return r;
    }
    /// The fill-in workbook of \a organisation's 2025 budget.
    QString exportForm(const QString &organisation = QString::fromLatin1(Organisation), int year = 2025)
    {
        const QString path = file(QStringLiteral("form-%1.xlsx").arg(++m_files));
        const Run r = run("budget", {QStringLiteral("--year"), QString::number(year), QStringLiteral("--organisation"),
                                     organisation, QStringLiteral("--xlsx"), path});
        EXPECT_EQ(r.status, 0) << r.errors.toStdString();
        return path;
    }
    Run importFile(const QString &path, const QStringList &extra = {}, int year = 2025)
    {
        return run("import", QStringList{QStringLiteral("--year"), QString::number(year), QStringLiteral("--xlsx"), path} + extra);
    }

    /// The sheet's cell of project \a code in the column keyed \a key ("ask:301.").
    static QString cellOf(const Sheet &sheet, const QString &code, const QString &key)
    {
        int row = -1, column = -1;
        for (int r = 0; r < sheet.rowCount(); ++r)
            if (sheet.cell(r, 0).text == code)
                row = r;
        for (int c = 0; c < sheet.columnCount(); ++c)
            if (sheet.cell(FillInForm::KeyRow, c).text == key)
                column = c;
        return row < 0 || column < 0 ? QString() : sheetCellName(row, column);
    }
    static std::pair<int, int> position(const QString &cell)
    {
        int column = 0, i = 0;
        for (; i < cell.size() && cell[i].isLetter(); ++i)
            column = column * 26 + (cell[i].unicode() - 'A' + 1);
        return {cell.mid(i).toInt() - 1, column - 1};
    }

    /// Ordinary amount rows of the organisation in the year (project, item, ask, money).
    struct Amount
    {
        QString project, item;
        Currency ask, money;
    };
    QList<Amount> ordinaryAmounts(const QString &organisation = QString::fromLatin1(Organisation), int year = 2025)
    {
        Query q;
        q.setConnection(&db.connection());
        q.setSql({QStringLiteral("SELECT E.Pro_Id, E.Item_Id, E.AskMoney, E.MoneyData FROM CFB_BUDEXT E, CFB_PROJECT P"),
                  QStringLiteral("WHERE E.Inc = 1 AND E.IsYear = %1 AND E.Num = 0 AND E.Org_Id = '%2'").arg(year).arg(organisation),
                  QStringLiteral("AND P.Inc = E.Inc AND P.Id = E.Pro_Id AND P.IsClass = 0 AND P.IsSpecial = 0"),
                  QStringLiteral("ORDER BY E.Pro_Id, E.Item_Id")});
        q.open();
        QList<Amount> amounts;
        for (q.first(); !q.eof(); q.next())
            amounts.append({q.field(0).asString(), q.field(1).asString(), q.field(2).asCurrency(), q.field(3).asCurrency()});
        return amounts;
    }
    /// Every amount row of the year's budget lines of \a organisation, as "project item num ask money".
    QStringList storedLines(const QString &organisation = QString::fromLatin1(Organisation), int year = 2025)
    {
        Query q;
        q.setConnection(&db.connection());
        q.setSql({QStringLiteral("SELECT Pro_Id, Item_Id, Num, AskMoney, MoneyData FROM CFB_BUDEXT"),
                  QStringLiteral("WHERE Inc = 1 AND IsYear = %1 AND Org_Id = '%2'").arg(year).arg(organisation),
                  QStringLiteral("ORDER BY Pro_Id, Item_Id, Num")});
        q.open();
        QStringList rows;
        for (q.first(); !q.eof(); q.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(),
                             q.field(3).asCurrency().toString(), q.field(4).asCurrency().toString());
        return rows;
    }

    /// Runs python3 with \a script on \a arguments; its exit status.
    int python(const QString &script, const QStringList &arguments)
    {
        const QString path = file(QStringLiteral("script-%1.py").arg(++m_files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(script.toUtf8());
        f.close();
        QProcess p;
        // Debian's interpreter, with python3-openpyxl; a python of its own on PATH may lack it.
        const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                          : QStringLiteral("python3");
        p.start(interpreter, QStringList{path} + arguments);
        p.waitForFinished(60000);
        if (p.exitCode() != 0)
            ADD_FAILURE() << p.readAllStandardError().toStdString();
        return p.exitCode();
    }

    QString file(const QString &name) { return dir.filePath(name); }
    QTemporaryDir dir;

private:
    int m_files = 0;
};
