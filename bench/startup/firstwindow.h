#pragma once

#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace startup {

// One start of a program, watched from outside on the X display: when its first top-level
// window was mapped and when the first pixels landed in it, from just before the process was
// started, and what the process kept resident at that moment.
struct FirstWindow {
    double mappedSeconds = 0;
    double paintedSeconds = 0;
    long residentKiB = 0;     // VmRSS when the first pixels landed
    long peakResidentKiB = 0; // VmHWM then
};

// Watches the display named by DISPLAY for the top-level windows that appear on it.
class Watcher final {
public:
    Watcher();
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool connected() const { return m_connection != nullptr; }

    // Starts `argv` with the environment given (on top of ours), waits for its first window's
    // first pixels, then ends the process. Nothing when it never painted within `timeoutSeconds`
    // or could not be started.
    std::optional<FirstWindow> run(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& environment,
                                   double timeoutSeconds = 20);

private:
    void drain();

    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
    int m_damageEvent = -1;
};

} // namespace startup
