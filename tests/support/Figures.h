#pragma once

// The figures the reliability checks print: one "FIGURE name: value" line each on stdout,
// which scripts/reliability.sh collects, and a property in the test's XML report.

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <string>

/// Whether the long form of the reliability checks runs (TARNWICK_RELIABILITY=full), as
/// scripts/reliability.sh asks; the test suite runs the short form.
inline bool fullReliabilityRun()
{
    return qgetenv("TARNWICK_RELIABILITY") == "full";
}

/// The short or the long form of a count.
inline int reliabilityCount(int shortForm, int fullForm)
{
    return fullReliabilityRun() ? fullForm : shortForm;
}

inline void printFigure(const std::string &name, long long value)
{
    const char *database = qgetenv("TARNWICK_TEST_DB") == "postgresql" ? "postgresql" : "sqlite";
    std::printf("FIGURE %s (%s): %lld\n", name.c_str(), database, value);
    std::fflush(stdout);
    ::testing::Test::RecordProperty(name, std::to_string(value));
}
