/*
 * Spreads a batch of non-blocking socket sends over a fixed set of threads. write publishes the
 * caller's vector under the mutex, wakes the workers and drains slices alongside them, then waits
 * until the finished count reaches the batch size. Sends run with the mutex released, and each job
 * belongs to the one thread that took its slice. The batch state has room for one write at a time.
 */
#include "socketwriter.h"

#include <cerrno>
#include <sys/socket.h>

namespace server {

namespace {

// Jobs taken at a time: few enough that the threads finish together, enough that they seldom
// meet at the lock.
constexpr std::size_t kSlice = 16;

} // namespace

SocketWriter::SocketWriter(int threads)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

SocketWriter::~SocketWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        t.join();
}

// A full socket leaves error at 0 with written short of the size; any other failure except an
// interrupted call stores errno. Bytes sent before either still count in written.
void SocketWriter::writeOne(Job& job)
{
    while (job.written < job.bytes.size()) {
        const ssize_t n = ::send(job.descriptor, job.bytes.data() + job.written,
                                 job.bytes.size() - job.written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            job.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            job.error = errno;
        return;
    }
}

void SocketWriter::write(std::vector<Job>& jobs)
{
    if (m_threads.empty() || jobs.size() < kSpreadFrom) {
        for (Job& job : jobs)
            writeOne(job);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_jobs = &jobs;
        m_next = 0;
        m_finished = 0;
    }
    m_wake.notify_all();
    drain();
    std::unique_lock lock(m_mutex);
    // Waits for finished jobs, not taken ones, since a worker may still be sending its last slice
    // from the caller's vector.
    m_done.wait(lock, [&] { return m_finished == jobs.size(); });
    // A worker that wakes late finds no batch and leaves the vector alone.
    m_jobs = nullptr;
}

void SocketWriter::drain()
{
    std::unique_lock lock(m_mutex);
    while (m_jobs && m_next < m_jobs->size()) {
        std::vector<Job>& jobs = *m_jobs;
        const std::size_t begin = m_next;
        // The last slice may be short: 100 jobs make six slices of 16 and one of 4.
        const std::size_t end = std::min(jobs.size(), begin + kSlice);
        m_next = end;
        lock.unlock();
        for (std::size_t i = begin; i < end; ++i)
            writeOne(jobs[i]);
        lock.lock();
        m_finished += end - begin;
        if (m_finished == jobs.size())
            m_done.notify_all();
    }
}

void SocketWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || (m_jobs && m_next < m_jobs->size()); });
        if (m_stopping)
            return;
        lock.unlock();
        drain();
        lock.lock();
    }
}

} // namespace server
