#pragma once

#include "dialogs.h"

#include <exception>
#include <utility>

namespace common {

// The boundary of an event handler: an error that escapes it is shown in the standard error
// box, the rest of that handler is skipped, and the program goes on. Every entry from the
// window layer or a connection event into the logic passes through here.
template <typename Handler>
void runHandler(Dialogs& dialogs, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        dialogs.error(e.what());
    }
}

} // namespace common
