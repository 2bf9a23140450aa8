#pragma once

// The main of a Google Benchmark program that builds widgets: an offscreen application,
// then the benchmarks chosen on the command line.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace bench {

/// Runs the benchmarks under an offscreen QApplication. \a prepare runs before the first
/// (untimed), \a finish after the last, while the application still exists.
inline int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {},
                               const std::function<void()> &finish = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}

} // namespace bench
