#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// Password hashing and checking away from the event loop: a fixed set of worker threads
// and a queue of bounded length. A job that cannot be queued is refused at once, so a flood
// of logins costs the loop nothing but its refusals and never grows memory without bound.
// The jobs hand their results back to the loop themselves (a queued call).
class HashPool final {
public:
    // workers 0: defaultWorkers(the machine's cores).
    HashPool(std::size_t workers, std::size_t capacity);
    // No threads: submit() runs each job at once on the thread that calls it (which keeps a
    // workspace from now on), with the same limit. The jobs' answers still come back as
    // queued calls, so the loop sees them in the order a very quick worker would give; but
    // the loop is held while a job runs. For the fuzzer, whose event loop then never waits for
    // a worker that a loaded machine runs late.
    struct OnCaller {};
    HashPool(OnCaller, std::size_t capacity);
    // Waits for the jobs that are running; those still queued are dropped unrun.
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // False, with nothing queued, when the queue is full.
    bool submit(std::function<void()> job);

    // How many workers a pool on `cores` cores starts with when not told: one per core, up to
    // kMostUsefulWorkers (0 cores, unknown: one).
    static std::size_t defaultWorkers(std::size_t cores);
    // Past ten, more workers served no more logins a second on a 15-core machine in a storm
    // (about 75/s with 10 workers, 77 with 12, 67 with 15; 60 with 8): the loop, its socket
    // writers and whatever else runs there want cores too, and the workers, at a lower
    // priority, give way to them; the checks' own cost grew little (85 ms of CPU alone, about
    // 100 with 15 at once, their shared memory's part). A worker more only holds its 64 MiB.
    static constexpr std::size_t kMostUsefulWorkers = 10;

    std::size_t workers() const { return m_threads.size(); }
    std::size_t capacity() const { return m_capacity; }
    // Queued and running.
    std::size_t load() const;

private:
    void work();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_running = 0;
    bool m_stopping = false;
    bool m_onCaller = false;
    std::vector<std::thread> m_threads;
};

} // namespace server
