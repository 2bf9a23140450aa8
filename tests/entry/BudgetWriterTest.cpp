// The budget save's core: the statements, what it replaces and what it leaves, one
// transaction, and the check against a save made by someone else since the load.

#include "tests/entry/SmallBudget.h"

#include "schema/TableStatistics.h"

namespace {

using BudgetWriterTest = SmallBudget;

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString();
    return v.toString();
}

// The rows the inserts send, per table in the order sent, each as its values.
QStringList insertedRows(const QList<BudgetStatement> &list)
{
    QStringList rows;
    for (const BudgetStatement &s : list) {
        const QString text = s.text();
        if (!text.startsWith(QLatin1String("INSERT INTO ")))
            continue;
        const QString table = text.section(QLatin1Char(' '), 2, 2);
        const int columns = int(text.section(QLatin1Char('('), 1, 1).section(QLatin1Char(')'), 0, 0).split(QLatin1Char(',')).size());
        EXPECT_EQ(s.values.size() % columns, 0) << text.toStdString();
        EXPECT_EQ(text.count(QLatin1Char('?')), s.values.size()) << text.toStdString();
        for (qsizetype at = 0; at + columns <= s.values.size(); at += columns) {
            QStringList cells;
            for (qsizetype i = at; i < at + columns; ++i)
                cells << valueText(s.values[i]);
            rows << table + QLatin1Char(' ') + cells.join(QStringLiteral(", "));
        }
    }
    return rows;
}

TEST_F(BudgetWriterTest, StatementsBindEveryValue)
{
    BudgetImage b = image();
    b.organiseId = QStringLiteral("O'Neil.");
    const QList<BudgetStatement> list = BudgetWriter::statements(b, db.connection());
    // No value in the text: no quote, no id, no year, no amount; every value is bound.
    for (const BudgetStatement &s : list) {
        const QString text = s.text();
        for (const char *value : {"'", "Neil", "1.1.", "2025", "9.5", "A."})
            EXPECT_FALSE(text.contains(QString::fromUtf8(value))) << value << " in " << text.toStdString();
        EXPECT_EQ(text.count(QLatin1Char('?')), s.values.size()) << text.toStdString();
    }
    // The deletes bind their ids in the order of their marks.
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list[0].text(), QStringLiteral("DELETE FROM CFB_BUDMAIN\nWHERE Inc = ?\nAND IsYear = ?\nAND Org_Id = ?\nAND Pro_Id IN (?, ?)"));
    EXPECT_EQ(list[0].values, (QVariantList{1, 2025, QStringLiteral("O'Neil."), QStringLiteral("1.1."), QStringLiteral("1.2.")}));

    // The sheet: the explanation, per non-zero cell its amounts and its source's share (a
    // requested 5 with an approved 0 writes both); the row of 1.2. with nothing writes
    // nothing, nor does the line's zero share of source 02.
    EXPECT_EQ(insertedRows(list),
              (QStringList{
                  QStringLiteral("CFB_BUDMAIN 1, 2025, O'Neil., 1.1., 0, 0, 新说明"),
                  QStringLiteral("CFB_BUDEXT 1, 2025, 0, O'Neil., 1.1., A., 0, 10, 9.5, NULL, NULL, O'Neil.|0"),
                  QStringLiteral("CFB_BUDEXT 1, 2025, 0, O'Neil., 1.1., B., 0, 5, 0, NULL, NULL, O'Neil.|0"),
                  QStringLiteral("CFB_BUDEXT 1, 2025, 0, O'Neil., 2., A., 1, 40, 30, 电脑, 备注, O'Neil.|1"),
                  QStringLiteral("CFB_ORIEXT 1, 2025, 0, O'Neil., 1.1., A., 01., 0, 9.5, O'Neil.|0"),
                  QStringLiteral("CFB_ORIEXT 1, 2025, 0, O'Neil., 1.1., B., 01., 0, 0, O'Neil.|0"),
                  QStringLiteral("CFB_ORIEXT 1, 2025, 0, O'Neil., 2., A., 01., 1, 20, O'Neil.|1"),
              }));
    // One statement per table here: the rows of a table go together.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const BudgetStatement &s) { return s.text().startsWith(u"INSERT"); }), 3);
}

TEST_F(BudgetWriterTest, StatementsNeverBindMoreValuesThanTheEngineTakes)
{
    // A sheet whose cells take more values than one statement binds (12 a cell), asked for
    // statements of any size.
    const int most = db.connection().maxBoundValues();
    ASSERT_GT(most, 0);
    const int sheetRows = most / 12 + 1;
    BudgetImage b = image();
    b.lines.clear();
    b.rows.clear();
    for (int p = 0; p < sheetRows; ++p)
        b.rows.append({QStringLiteral("P%1.").arg(p), QStringLiteral("x"), {money("1"), money("2")}, {money("1"), money("2")}});
    for (int rows : {0, 1000000}) {
        const QList<BudgetStatement> list = BudgetWriter::statements(b, db.connection(), rows);
        qsizetype inserts = 0;
        for (const BudgetStatement &s : list) {
            EXPECT_LE(s.values.size(), most) << s.text().left(40).toStdString();
            if (s.text().startsWith(u"INSERT"))
                ++inserts;
        }
        EXPECT_GT(inserts, 4) << rows;
        EXPECT_EQ(insertedRows(list).size(), sheetRows * 5) << rows; // an explanation, two cells, two shares each
        EXPECT_EQ(list.last().rowsDone, sheetRows);
    }
}

TEST_F(BudgetWriterTest, EveryStatementSizeStoresTheSameRowsWithProgressToTheEnd)
{
    // Twenty lines over two sources beside the sheet: every table has rows for several
    // statements, and statements end inside a row of the image.
    BudgetImage b = image();
    b.rows[1].ask = {money("2"), money("0.0001")};
    for (int num = 2; num <= 21; ++num)
        b.lines.append({num, QStringLiteral("2."), QStringLiteral("A."), money("4"), money("3"), QStringLiteral("行"), QVariant(),
                        {money("1"), money("2")}});
    const int total = int(b.rows.size() + b.lines.size());
    QStringList first;
    for (int rows : {1, 2, 3, 7, 0}) {
        db.exec(QStringLiteral("DELETE FROM CFB_ORIEXT"));
        db.exec(QStringLiteral("DELETE FROM CFB_BUDEXT"));
        db.exec(QStringLiteral("DELETE FROM CFB_BUDMAIN"));
        insertBudget();
        QList<int> progress;
        int statements = 0;
        BudgetWriter writer(db.connectionString());
        writer.rowsPerStatement = rows;
        writer.onProgress = [&](int done) { progress << done; };
        writer.beforeStatement = [&](const QString &) { ++statements; };
        const BudgetWriter::Result r = writer.save(b, storedFingerprint(b));
        ASSERT_EQ(r.status, BudgetWriter::Status::Saved) << r.error.toStdString();
        const QStringList stored = budgetRows(db.connection(), QStringLiteral("Inc = 1"));
        if (first.isEmpty())
            first = stored;
        EXPECT_EQ(stored, first) << rows;
        EXPECT_EQ(stored.filter(QStringLiteral("num=21")).size(), 3) << rows; // the last line and both its shares
        ASSERT_FALSE(progress.isEmpty()) << rows;
        EXPECT_EQ(progress.last(), total) << rows;
        for (int i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1], progress[i]) << rows;
        if (rows == 1)
            EXPECT_GT(statements, 60); // a statement per row written
    }
}

TEST_F(BudgetWriterTest, ReplacesWhatTheWindowHoldsAndLeavesTheRest)
{
    // What the window cannot show: the project the load left out, the item without a
    // column, the group project's own rows, the line's split over a source without a
    // column; and other organisations and years.
    const QStringList unseen{
        QStringLiteral("IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id = '3.'"),
        QStringLiteral("IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id = '1.1.' AND Item_Id = 'C.'"),
        QStringLiteral("IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id = '1.'"),
        QStringLiteral("IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id = '2.' AND Ori_Id = '03.'"),
        QStringLiteral("NOT (Org_Id = '01.02.' AND IsYear = 2025)"),
    };
    QList<QStringList> before;
    for (const QString &where : unseen)
        before << budgetRows(db.connection(), QStringLiteral("Inc = 1 AND ") + where);

    const BudgetImage b = image();
    BudgetWriter writer(db.connectionString());
    const BudgetWriter::Result r = writer.save(b, storedFingerprint(b));
    ASSERT_EQ(r.status, BudgetWriter::Status::Saved) << r.error.toStdString();
    EXPECT_EQ(r.fingerprint, storedFingerprint(b));

    for (int i = 0; i < unseen.size(); ++i) {
        EXPECT_FALSE(before[i].isEmpty()) << unseen[i].toStdString();
        EXPECT_EQ(budgetRows(db.connection(), QStringLiteral("Inc = 1 AND ") + unseen[i]), before[i]) << unseen[i].toStdString();
    }
    // Written back: the explanation, both cells of 1.1. with their source rows (requested
    // 5 and approved 0 still writes both), the line and its non-zero split.
    const QString seen = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id IN ('1.1.', '2.') "
                                        "AND Item_Id <> 'C.' AND Ori_Id <> '03.'");
    const QString seenMain = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id IN ('1.1.', '1.2.')");
    const QString seenExt = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '01.02.' AND Pro_Id IN ('1.1.', '1.2.', '2.') "
                                           "AND Item_Id <> 'C.'");
    EXPECT_EQ(budgetRows(db.connection(), seenMain).filter(QStringLiteral("CFB_BUDMAIN")).join(QLatin1Char('\n')),
              QStringLiteral("CFB_BUDMAIN inc=1 isyear=2025 org_id=01.02. pro_id=1.1. otherbudget=0 outmoney=0 explain=新说明"));
    EXPECT_EQ(db.count(QStringLiteral("CFB_BUDEXT"), seenExt), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT RowIdent FROM CFB_BUDEXT WHERE ") + seenExt + QStringLiteral(" AND Num = 1")),
              QStringLiteral("01.02.|1"));
    QStringList split;
    for (const QString &row : budgetRows(db.connection(), seen))
        if (row.startsWith(QLatin1String("CFB_ORIEXT")))
            split << row.section(QStringLiteral(" pro_id="), 1).section(QStringLiteral(" outmoney"), 0, 0);
    EXPECT_EQ(split, (QStringList{QStringLiteral("1.1. item_id=A. ori_id=01. moneydata=9.5"),
                                  QStringLiteral("1.1. item_id=B. ori_id=01. moneydata=0"),
                                  QStringLiteral("2. item_id=A. ori_id=01. moneydata=20")}));

    // Saving again changes nothing.
    const QStringList once = budgetRows(db.connection());
    ASSERT_EQ(writer.save(b, r.fingerprint).status, BudgetWriter::Status::Saved);
    EXPECT_EQ(budgetRows(db.connection()), once);
}

TEST_F(BudgetWriterTest, AFailingStatementLeavesTheDatabaseAsItWas)
{
    const QStringList before = budgetRows(db.connection());
    BudgetImage b = image();
    // The last line names a project that does not exist: the database refuses it after
    // the deletes and the other inserts ran.
    b.lines.append({2, QStringLiteral("9."), QStringLiteral("A."), money("1"), money("1"), QStringLiteral("x"), QVariant(), {}});
    int statements = 0;
    BudgetWriter writer(db.connectionString());
    writer.beforeStatement = [&](const QString &) { ++statements; };
    const BudgetWriter::Result r = writer.save(b, storedFingerprint(b));
    EXPECT_EQ(r.status, BudgetWriter::Status::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_GT(statements, 8);
    EXPECT_EQ(budgetRows(db.connection()), before);
    EXPECT_EQ(db.count(QStringLiteral("CFB_BUDHIST")) + db.count(QStringLiteral("CFB_BUDHISTROW")), 0);

    // Nor does a database that cannot be opened write anything; it says why.
    BudgetWriter nowhere(QStringLiteral("sqlite:/nonexistent-folder/budget.db"));
    const BudgetWriter::Result lost = nowhere.save(image(), QByteArray("x"));
    EXPECT_EQ(lost.status, BudgetWriter::Status::Failed);
    EXPECT_TRUE(lost.error.contains(QStringLiteral("nonexistent-folder"))) << lost.error.toStdString();
}

TEST_F(BudgetWriterTest, AsksBeforeReplacingABudgetSavedSinceTheLoad)
{
    const BudgetImage b = image();
    const QByteArray loaded = storedFingerprint(b);
    // Another operator saves this budget after the window loaded it.
    BudgetImage theirs = image();
    theirs.rows[0].money[0] = money("99");
    BudgetWriter other(db.connectionString());
    ASSERT_EQ(other.save(theirs, loaded).status, BudgetWriter::Status::Saved);
    const QStringList afterTheirs = budgetRows(db.connection());
    EXPECT_NE(storedFingerprint(b), loaded);

    int asked = 0;
    BudgetWriter writer(db.connectionString());
    writer.confirmReplace = [&] { ++asked; return false; };
    EXPECT_EQ(writer.save(b, loaded).status, BudgetWriter::Status::Declined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(budgetRows(db.connection()), afterTheirs);

    // An unknown fingerprint (the load could not read it) is asked about too.
    EXPECT_EQ(writer.save(b, QByteArray()).status, BudgetWriter::Status::Declined);
    EXPECT_EQ(asked, 2);

    writer.confirmReplace = [&] { ++asked; return true; };
    const BudgetWriter::Result r = writer.save(b, loaded);
    ASSERT_EQ(r.status, BudgetWriter::Status::Saved);
    EXPECT_EQ(asked, 3);
    // Theirs is replaced: the stored budget is ours exactly, as if they had not saved.
    BudgetWriter again(db.connectionString());
    const QStringList ours = budgetRows(db.connection());
    ASSERT_EQ(again.save(b, r.fingerprint).status, BudgetWriter::Status::Saved);
    EXPECT_EQ(budgetRows(db.connection()), ours);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MoneyData FROM CFB_ORIEXT WHERE IsYear = 2025 AND Org_Id = '01.02.' "
                                       "AND Pro_Id = '1.1.' AND Item_Id = 'A.'")).toDouble(),
              9.5);
}

TEST_F(BudgetWriterTest, TheFingerprintSeesEveryChangeOfTheStoredRowsAndNothingElse)
{
    const BudgetImage b = image();
    const char *mine = "Inc = 1 AND IsYear = 2025 AND Org_Id = '01.02.'";
    const struct {
        const char *name;
        QStringList setUp;  // run before the first fingerprint
        QStringList change; // then this, before the second
        bool changes;
    } cases[] = {
        {"an amount by one ten-thousandth", {}, {"UPDATE CFB_ORIEXT SET MoneyData = MoneyData + 0.0001 WHERE %1"}, true},
        {"only a note", {}, {"UPDATE CFB_BUDEXT SET Notes = 'x' WHERE %1 AND Pro_Id = '1.1.'"}, true},
        {"two amounts swapped", {"UPDATE CFB_BUDEXT SET AskMoney = 1, MoneyData = 2 WHERE %1"},
         {"UPDATE CFB_BUDEXT SET AskMoney = 2, MoneyData = 1 WHERE %1"}, true},
        {"an empty text made null", {"UPDATE CFB_BUDMAIN SET Explain = '' WHERE %1"}, {"UPDATE CFB_BUDMAIN SET Explain = NULL WHERE %1"}, true},
        {"text moved between two columns", {"UPDATE CFB_BUDEXT SET Explain = 'ab', Notes = 'c' WHERE %1"},
         {"UPDATE CFB_BUDEXT SET Explain = 'a', Notes = 'bc' WHERE %1"}, true},
        {"a line's number", {}, {"UPDATE CFB_ORIEXT SET Num = Num + 100 WHERE %1"}, true},
        {"a row removed", {}, {"DELETE FROM CFB_ORIEXT WHERE %1 AND Pro_Id = '1.1.'"}, true},
        {"another organisation's rows", {}, {"UPDATE CFB_BUDEXT SET Notes = 'x' WHERE Inc = 1 AND IsYear = 2025 AND Org_Id <> '01.02.'"}, false},
        {"the same rows stored in another order",
         {},
         {"CREATE TEMP TABLE Kept AS SELECT * FROM CFB_BUDEXT WHERE %1", "DELETE FROM CFB_BUDEXT WHERE %1",
          "INSERT INTO CFB_BUDEXT SELECT * FROM Kept ORDER BY Pro_Id DESC, Item_Id DESC", "DROP TABLE Kept"},
         false},
    };
    for (const auto &c : cases) {
        BudgetWriter writer(db.connectionString());
        writer.confirmReplace = [] { return true; };
        ASSERT_EQ(writer.save(b, storedFingerprint(b)).status, BudgetWriter::Status::Saved) << c.name;
        for (const QString &statement : c.setUp)
            db.exec(statement.arg(QString::fromLatin1(mine)));
        const QByteArray before = storedFingerprint(b);
        ASSERT_FALSE(before.isEmpty()) << c.name;
        for (const QString &statement : c.change)
            db.exec(statement.arg(QString::fromLatin1(mine)));
        EXPECT_EQ(storedFingerprint(b) != before, c.changes) << c.name;
    }
    // The window's own reading and the writer's under its lock give the same digest.
    BudgetWriter writer(db.connectionString());
    writer.confirmReplace = [] { return true; };
    const BudgetWriter::Result saved = writer.save(b, QByteArray());
    ASSERT_EQ(saved.status, BudgetWriter::Status::Saved);
    EXPECT_EQ(saved.fingerprint, storedFingerprint(b));
}

} // namespace

TEST_F(BudgetWriterTest, AFirstLargeSaveGathersTheStatisticsOnSQLite)
{
    if (db.connection().driver() != Connection::Driver::SQLite)
        GTEST_SKIP() << "autovacuum keeps PostgreSQL's statistics";
    // The tables were analysed empty; a save of thousands of lines leaves that far behind.
    BudgetImage b = image();
    for (int num = 2; num <= 3000; ++num)
        b.lines.append({num, QStringLiteral("2."), QStringLiteral("A."), money("1"), money("1"), QStringLiteral("行"), QVariant(),
                        {money("1"), money("0")}});
    BudgetWriter writer(db.connectionString());
    const BudgetWriter::Result r = writer.save(b, storedFingerprint(b));
    ASSERT_EQ(r.status, BudgetWriter::Status::Saved) << r.error.toStdString();
    EXPECT_FALSE(statisticsStale(db.connection()));
    const auto known = [&](const char *index) {
        return db.scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE idx = '%1'").arg(QLatin1String(index)))
            .section(QLatin1Char(' '), 0, 0).toInt();
    };
    EXPECT_GE(known("IX_CFB_BUDEXT_CELL"), 3000);
    EXPECT_GE(known("IX_CFB_ORIEXT_ORG"), 3000);
}
