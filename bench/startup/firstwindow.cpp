/*
 * Starts a program and times, from the X server's side, how long it takes to map a top-level
 * window and draw into it. The constructor subscribes to window creation on the root and finds the
 * Damage extension's event number. Each run then discards stale events, spawns the program, and
 * follows every new window from creation through mapping to its first damage event. Memory figures
 * come from /proc while the process still lives, and the process is killed and reaped before the
 * run returns.
 */
#include "firstwindow.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

extern char** environ;

namespace startup {

namespace {

using Clock = std::chrono::steady_clock;

// "VmRSS:  1234 kB" and the like from /proc/PID/status.
long statusKiB(pid_t pid, const std::string& field)
{
    // A process that is already gone, or a field that is absent, yields 0. The colon check demands
    // the whole field name, and strtol skips the padding and stops before the unit: "VmRSS:  1234
    // kB" gives 1234.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() &&
            line[field.size()] == ':')
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}

// SIGKILL cannot be ignored, so the wait is bound to finish; reaping keeps repeated runs from
// piling up zombies.
void end(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

Watcher::Watcher()
{
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object still has to be released.
    // The null left behind is what connected() and run() test.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Told of every top-level window created and mapped.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (damage && damage->present) {
        // The Damage protocol wants its version negotiated before any other request; the reply
        // itself is not needed.
        std::free(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        // Extension event numbers are assigned by the server, so this is worked out at run time.
        // It stays -1 without the extension, and run() then returns nothing.
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    }
    xcb_flush(m_connection);
}

Watcher::~Watcher()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Everything the display still has to say about earlier runs, so that a recycled window id
// cannot be taken for the next program's window.
void Watcher::drain()
{
    // The reply is a round trip: events the server produced before it are queued locally by the
    // time it arrives, so the loop below sees them all.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        std::free(event);
}

std::optional<FirstWindow> Watcher::run(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        double timeoutSeconds)
{
    if (!m_connection || m_damageEvent < 0 || argv.empty())
        return std::nullopt;
    drain();

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    // Pointers are taken only once envStrings is complete, because a later insertion could move
    // the strings.
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    // No PATH search happens here: argv[0] must be a usable path.
    if (::posix_spawn(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
        return std::nullopt;

    std::set<xcb_window_t> created;
    std::set<xcb_window_t> mapped;
    std::optional<FirstWindow> result;
    FirstWindow figures;
    const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
    const int fd = xcb_get_file_descriptor(m_connection);
    while (!result && Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (xcb_connection_has_error(m_connection))
                break;
            // Sleeps until the display sends something, but at most 50 ms, so that the deadline is
            // still checked when nothing arrives.
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
            continue;
        }
        const auto now = Clock::now();
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            // Watched from its creation on, so that no early drawing is missed.
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (create->parent == m_root) {
                created.insert(create->window);
                // At this level the server reports when damage goes from none to some. It is never
                // subtracted here, so each window reports once.
                xcb_damage_create(m_connection, xcb_generate_id(m_connection), create->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                // Polling does not send buffered requests; unflushed, the watch could start after
                // the first drawing.
                xcb_flush(m_connection);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // Tested before the insertion below, so only the first mapped window sets the time.
            if (map->event == m_root && created.count(map->window) && mapped.empty())
                figures.mappedSeconds = std::chrono::duration<double>(now - start).count();
            if (map->event == m_root && created.count(map->window))
                mapped.insert(map->window);
        } else if (type == m_damageEvent) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            // Any mapped window counts, so with several windows the painted one need not be the
            // one that set mappedSeconds.
            if (mapped.count(damage->drawable)) {
                figures.paintedSeconds = std::chrono::duration<double>(now - start).count();
                figures.residentKiB = statusKiB(pid, "VmRSS");
                figures.peakResidentKiB = statusKiB(pid, "VmHWM");
                result = figures;
            }
        }
        std::free(event);
    }
    end(pid);
    return result;
}

} // namespace startup
