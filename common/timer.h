#pragma once

#include <chrono>
#include <functional>

namespace common {

// A one-shot timer the logic asks for a later call. The call arrives from the event loop, on
// the thread that started the timer, like any other event. Starting it again replaces what
// was waiting; stopping it drops the waiting call.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> due) = 0;
    virtual void stop() = 0;
    virtual bool waiting() const = 0;
};

} // namespace common
