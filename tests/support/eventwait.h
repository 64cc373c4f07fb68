#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace testing_support {

// Runs the event loop until the condition holds, at most `timeoutMs`. Woken by every event
// instead of polling like QTest::qWaitFor: a reply arriving in a hundred slices is not a second
// of naps. Deferred deletions run too, so sockets closed on the way are really gone.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&timedOut] { timedOut = true; });
    guard.start(timeoutMs);
    while (!condition()) {
        if (timedOut)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace testing_support
