#include "TestDatabase.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

// Widget tests never need a display; database suites skip as a whole (exit code 77) when
// they are asked to run on PostgreSQL and no server is named.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!TestDatabase::available()) {
        std::fprintf(stderr, "TARNWICK_TEST_PG is not set: PostgreSQL suite skipped\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
