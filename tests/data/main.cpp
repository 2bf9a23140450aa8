#include <QCoreApplication>

#include <gtest/gtest.h>

// The data layer needs no GUI: a core application is enough for the SQL drivers.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
