#pragma once

// The main() of a benchmark that needs real widgets: offscreen unless the caller picked a
// platform, one QApplication around Google Benchmark's own run (on `display` when given, instead
// of the usual console report).

#include <QApplication>

#include <benchmark/benchmark.h>

namespace bench_qt {

inline int runWithWidgets(int argc, char** argv, benchmark::BenchmarkReporter* display = nullptr)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (display)
        benchmark::RunSpecifiedBenchmarks(display);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_qt
