#pragma once

// The main() of a benchmark that needs real widgets: offscreen unless the caller picked a
// platform, one QApplication around Google Benchmark's own run (on `display` when given, instead
// of the usual console report), handing freed memory back when idle as the client does.

#include "view/idlerelease.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace bench_qt {

inline int runWithWidgets(int argc, char** argv, benchmark::BenchmarkReporter* display = nullptr)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    view::releaseFreedMemoryWhenIdle();
    benchmark::Initialize(&argc, argv);
    if (display)
        benchmark::RunSpecifiedBenchmarks(display);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Lets the event loop run until it has nothing left to do and would wait, as the client's does
// between messages (and hands back the memory it was asked to).
inline void runUntilIdle()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace bench_qt
