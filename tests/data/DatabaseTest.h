#pragma once

#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

/// A test over a fresh database; skips when PostgreSQL is asked for without a server.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::available())
            GTEST_SKIP() << "TARNWICK_TEST_DB=postgresql but TARNWICK_TEST_PG is not set";
        db = std::make_unique<TestDatabase>(false);
    }
    void TearDown() override { db.reset(); }

    std::unique_ptr<TestDatabase> db;
};
