#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace testing_support {

// How long a test waits for what must come: enough for a sanitizer build on a loaded machine
// with two cores. A passing run never waits it out, so it costs nothing until a test fails.
inline constexpr int kDeadlineMs = 30000;

// Runs the event loop until the condition holds, at most `timeoutMs`. Woken by every event
// instead of polling like QTest::qWaitFor: a reply arriving in a hundred slices is not a second
// of naps. Deferred deletions run too, so sockets closed on the way are really gone. What
// another thread or process changes (a worker's queue, a file) comes with no event here: the
// condition is looked at again every few milliseconds as well, or such a wait would last until
// its deadline and fail whenever the deadline came first.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&timedOut] { timedOut = true; });
    guard.start(timeoutMs);
    QTimer recheck;
    recheck.start(10);
    while (!condition()) {
        if (timedOut)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace testing_support
