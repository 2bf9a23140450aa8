#include "platform/data/SqlText.h"
#include "tests/support/TestDatabase.h"

#include "platform/data/Query.h"

#include <gtest/gtest.h>

namespace {

// Codes whose subtrees a prefix match must keep apart: wildcards of LIKE, case, and
// punctuation that a language collation orders apart from code points.
const QStringList codes = {QStringLiteral("01."), QStringLiteral("01.02."), QStringLiteral("01%."),
    QStringLiteral("01%.03."), QStringLiteral("01_."), QStringLiteral("01a."), QStringLiteral("01A."),
    QStringLiteral("01/."), QStringLiteral("011."), QStringLiteral("0."), QStringLiteral("01-."),
    QStringLiteral("预算.一."), QStringLiteral("预算.二.")};

QStringList matching(TestDatabase &db, const QString &table, const QString &prefix)
{
    Query query;
    query.setConnection(&db.connection());
    query.addSql(QStringLiteral("SELECT Id FROM ") + table);
    query.addSql(QStringLiteral("WHERE ") + sqlPrefixMatch(QStringLiteral("Id"), prefix, db.connection().driver()));
    query.addSql(QStringLiteral("ORDER BY Id"));
    query.open();
    QStringList ids;
    for (query.first(); !query.eof(); query.next())
        ids.append(query.fieldByName(QStringLiteral("Id")).asString());
    ids.sort();
    return ids;
}

void checkSubtrees(TestDatabase &db, const QString &table)
{
    const QList<QPair<QString, QStringList>> cases = {
        {QStringLiteral("01."), {QStringLiteral("01."), QStringLiteral("01.02.")}},
        {QStringLiteral("01%."), {QStringLiteral("01%."), QStringLiteral("01%.03.")}},
        {QStringLiteral("01_."), {QStringLiteral("01_.")}},
        {QStringLiteral("01a."), {QStringLiteral("01a.")}},
        {QStringLiteral("01A."), {QStringLiteral("01A.")}},
        {QStringLiteral("0."), {QStringLiteral("0.")}},
        {QStringLiteral("预算."), {QStringLiteral("预算.一."), QStringLiteral("预算.二.")}},
        {QStringLiteral("预算.二."), {QStringLiteral("预算.二.")}},
        {QStringLiteral("'x"), {}},
    };
    for (const auto &[prefix, expected] : cases) {
        QStringList sorted = expected;
        sorted.sort();
        EXPECT_EQ(matching(db, table, prefix), sorted) << qPrintable(table) << " prefix " << qPrintable(prefix);
    }
}

void fill(TestDatabase &db, const QString &table)
{
    for (const QString &code : codes)
        db.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Id) VALUES (") + sqlQuoted(code) + QLatin1Char(')'));
}

TEST(SqlText, PrefixMatchKeepsEachSubtreeApart)
{
    TestDatabase db(false);
    db.exec(QStringLiteral("CREATE TABLE CODES (Id VARCHAR(32) NOT NULL PRIMARY KEY)"));
    fill(db, QStringLiteral("CODES"));
    checkSubtrees(db, QStringLiteral("CODES"));
}

TEST(SqlText, PrefixMatchIsExactUnderALanguageCollation)
{
    if (!TestDatabase::usesPostgreSql())
        GTEST_SKIP() << "column collations are PostgreSQL's";
    TestDatabase db(false);
    // Created from the ICU provider, so that no machine locale is needed; it goes with the schema.
    db.exec(QStringLiteral("CREATE COLLATION CODES_LANGUAGE (provider = icu, locale = '%1')")
                .arg(QString::fromLatin1(TestDatabase::LanguageCollation)));
    db.exec(QStringLiteral("CREATE TABLE CODES_EN (Id VARCHAR(32) COLLATE CODES_LANGUAGE NOT NULL PRIMARY KEY)"));
    fill(db, QStringLiteral("CODES_EN"));
    checkSubtrees(db, QStringLiteral("CODES_EN"));
}

TEST(SqlText, UpperBoundRaisesTheLastCharacter)
{
    EXPECT_EQ(sqlPrefixUpperBound(QStringLiteral("01.")), QStringLiteral("01/"));
    EXPECT_EQ(sqlPrefixUpperBound(QString()), QString());
    // A character outside the basic plane is raised as one character, not as a surrogate.
    EXPECT_EQ(sqlPrefixUpperBound(QString::fromUcs4(U"a\U0001F600")), QString::fromUcs4(U"a\U0001F601"));
    EXPECT_EQ(sqlPrefixUpperBound(QString::fromUcs4(U"a\U0000D7FF")), QString::fromUcs4(U"a\U0000E000"));
    EXPECT_EQ(sqlPrefixMatch(QStringLiteral("A.Org_Id"), QStringLiteral("0'1."), Connection::Driver::SQLite),
              QStringLiteral("(A.Org_Id >= '0''1.' AND A.Org_Id < '0''1/')"));
    EXPECT_EQ(sqlPrefixMatch(QStringLiteral("Id"), QStringLiteral("01."), Connection::Driver::PostgreSQL),
              QStringLiteral("(Id COLLATE \"C\" >= '01.' AND Id COLLATE \"C\" < '01/')"));
    // Elsewhere LIKE, with its wildcards, brackets and the escape character itself escaped.
    EXPECT_EQ(sqlPrefixMatch(QStringLiteral("Id"), QStringLiteral("0%_[!'."), Connection::Driver::ODBC),
              QStringLiteral("Id LIKE '0!%!_![!!''.%' ESCAPE '!'"));
}

// Over ODBC, whose engines may lack FILTER and trunc(), the portable forms (the others run in
// the reports' and the exact amounts' tests).
TEST(SqlText, FilteredSumsAndTruncationStayPortableOverOdbc)
{
    EXPECT_EQ(sqlFilteredSum(QStringLiteral("V"), QStringLiteral("Id > 0"), Connection::Driver::ODBC),
              QStringLiteral("SUM(CASE WHEN Id > 0 THEN V END)"));
    EXPECT_EQ(sqlTruncated(QStringLiteral("SUM(V)"), Connection::Driver::ODBC), QStringLiteral("{fn TRUNCATE(SUM(V), 0)}"));
}

} // namespace
