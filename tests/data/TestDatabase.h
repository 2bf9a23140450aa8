#pragma once

#include "platform/data/Connection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

/// A fresh database for one test: a temporary SQLite file, or, with
/// TARNWICK_TEST_DB=postgresql, a schema of a random name on the server that
/// TARNWICK_TEST_PG names (dropped at the end).
class TestDatabase
{
public:
    static bool usesPostgreSql();
    /// False when PostgreSQL is asked for and no server is named.
    static bool available();

    TestDatabase();
    ~TestDatabase();

    /// Opens the database again: another connection to the same data.
    QString connectionString() const { return m_connectionString; }
    Connection &connection() { return *m_connection; }
    void exec(const QString &statement) { m_connection->execute(statement); }
    /// The first column of the first row as text ("" when there is no row).
    QString scalar(const QString &statement);
    int count(const QString &table);

private:
    QTemporaryDir m_dir;
    QString m_serverString;
    QString m_schema;
    QString m_connectionString;
    std::unique_ptr<Connection> m_connection;
};

/// A test over a fresh database; skips when PostgreSQL is asked for without a server.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::available())
            GTEST_SKIP() << "TARNWICK_TEST_DB=postgresql but TARNWICK_TEST_PG is not set";
        db = std::make_unique<TestDatabase>();
    }
    void TearDown() override { db.reset(); }

    std::unique_ptr<TestDatabase> db;
};
