#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace server {

// Writes one turn's output to many sockets at once, on a few threads and the caller's.
//
// On a busy room nearly all of a turn's time goes into the kernel's side of the writes (on
// loopback or a fast network, the send path and the peer's receive run in the writer's
// thread), so a room of thousands takes tens of milliseconds from its first player to its
// last when one thread writes them all. Each write here goes as far as its socket takes it
// now and never waits; what a full socket does not take is the caller's to queue.
class SocketWriter final {
public:
    struct Job {
        int descriptor = -1;
        std::string_view bytes;
        std::size_t written = 0; // set by write(): how much the socket took
        int error = 0;           // set by write(): errno of a failed write, 0 otherwise
    };

    // `threads` besides the caller's; 0 writes everything on the caller's thread.
    explicit SocketWriter(int threads);
    ~SocketWriter();
    SocketWriter(const SocketWriter&) = delete;
    SocketWriter& operator=(const SocketWriter&) = delete;

    // Returns when every job has been tried. The jobs' descriptors must stay open meanwhile.
    void write(std::vector<Job>& jobs);

    // Fewer jobs than this go on the caller's thread alone: waking the others costs more.
    static constexpr std::size_t kSpreadFrom = 64;

private:
    void work();
    // Takes jobs in small slices until none is left.
    void drain();
    static void writeOne(Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Job>* m_jobs = nullptr;
    std::size_t m_next = 0;     // the next job to take (under the mutex)
    std::size_t m_finished = 0; // jobs written (under the mutex)
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace server
