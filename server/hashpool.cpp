/*
 * Runs jobs on a fixed set of threads fed from one queue, or at once on the submitting thread when
 * built with OnCaller. submit() admits a job while queued and running jobs together stay below the
 * capacity; work() takes jobs from the front, and the destructor stops the threads and joins them.
 * The queue, the running count and the stop flag change only under the mutex.
 */
#include "hashpool.h"

#include "passwords.h"

#include "common/platform.h"

#include <algorithm>

namespace server {

HashPool::HashPool(std::size_t workers, std::size_t capacity) : m_capacity(capacity)
{
    if (workers == 0)
        workers = defaultWorkers(std::thread::hardware_concurrency());
    m_threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { work(); });
}

HashPool::HashPool(OnCaller, std::size_t capacity) : m_capacity(capacity), m_onCaller(true)
{
    PasswordHasher::keepWorkspace();
}

std::size_t HashPool::defaultWorkers(std::size_t cores)
{
    // 4 cores give 4 workers and 15 give 10; 0, which hardware_concurrency() may return, gives 1.
    return std::clamp<std::size_t>(cores, 1, kMostUsefulWorkers);
}

HashPool::~HashPool()
{
    {
        // The lock ends with this block, before the joins: a worker needs the mutex to see the
        // flag and return.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        t.join();
}

bool HashPool::submit(std::function<void()> job)
{
    if (m_onCaller) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping || m_running >= m_capacity)
                return false;
            ++m_running;
        }
        // Run with the mutex released, so a job may itself call load() or submit().
        job();
        const std::lock_guard lock(m_mutex);
        --m_running;
        return true;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() + m_running >= m_capacity)
            return false;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

std::size_t HashPool::load() const
{
    const std::lock_guard lock(m_mutex);
    return m_queue.size() + m_running;
}

void HashPool::work()
{
    // Many hashes at once must not hold up the event loop: not on the process's address
    // space, nor on the CPU, which the loop gets the moment it has something to do.
    PasswordHasher::keepWorkspace();
    common::platform::runThisThreadInBackground();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
        }
        job();
        const std::lock_guard lock(m_mutex);
        --m_running;
    }
}

} // namespace server
