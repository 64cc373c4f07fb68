#pragma once

#include <QtGlobal>

namespace net {

// For a program that holds many sockets, before its QCoreApplication: Qt's glib event
// dispatcher unregisters a socket notifier in time linear in the number of sockets, and every
// write to a socket toggles one, so with thousands of players each broadcast became
// quadratic. The plain UNIX dispatcher keeps them in a hash. A QT_NO_GLIB already set stands.
inline void preferPlainEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

} // namespace net
