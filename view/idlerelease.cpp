#include "view/idlerelease.h"

#include "common/platform.h"

#include <QAbstractEventDispatcher>
#include <QObject>

namespace view {

void releaseFreedMemoryWhenIdle()
{
    // The main thread's loop, the only one the program asks this of.
    static QAbstractEventDispatcher* connected = nullptr;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher == connected)
        return;
    connected = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     [] { common::platform::releaseFreedMemoryIfAsked(); });
}

} // namespace view
