#include "common/platform.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <fstream>
#include <new>

namespace common::platform {

#if defined(_WIN32)

// Windows keeps a user's profile folders to that user through their access lists; modes and
// owners in the POSIX sense do not exist there.
bool isPrivateFile(int handle)
{
    return handle >= 0;
}

bool isPrivateFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

bool isTrustedCode(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool syncToDisk(int handle)
{
    return ::_commit(handle) == 0;
}

void raiseOpenFileLimit() {}

int stopRequestHandle()
{
    return -1;
}

bool setShortKeepAlive(std::intptr_t, std::chrono::seconds, std::chrono::seconds, int)
{
    return false;
}

bool runThisThreadInBackground()
{
    return false;
}

void* allocateWorkArea(std::size_t bytes)
{
    return bytes == 0 ? nullptr : ::operator new(bytes, std::nothrow);
}

void freeWorkArea(void* memory, std::size_t)
{
    ::operator delete(memory);
}

void* allocateLargeBlock(std::size_t bytes)
{
    return bytes == 0 ? nullptr : ::operator new(bytes, std::nothrow);
}

void freeLargeBlock(void* memory, std::size_t)
{
    ::operator delete(memory);
}

#else

bool isPrivateFile(int handle)
{
    struct stat st {};
    return ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool isPrivateFolder(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

bool ownedAndClosed(const struct stat& st)
{
    return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool isTrustedCode(const std::filesystem::path& path)
{
    struct stat file {};
    struct stat folder {};
    const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
    return ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && ownedAndClosed(file) &&
           ::stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           ownedAndClosed(folder);
}

bool syncToDisk(int handle)
{
    return ::fsync(handle) == 0;
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

namespace {

// A signal handler may do next to nothing: it writes one byte that the event loop then reads.
int g_stopPair[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_stopPair[1], &byte, 1);
}

} // namespace

int stopRequestHandle()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (g_stopPair[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_stopPair) != 0)
            return -1;
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
    }
    return g_stopPair[0];
}

bool setShortKeepAlive(std::intptr_t socket, std::chrono::seconds idle,
                       std::chrono::seconds interval, int probes)
{
    const int fd = static_cast<int>(socket);
    const int on = 1;
    const int idleSeconds = static_cast<int>(idle.count());
    const int intervalSeconds = static_cast<int>(interval.count());
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
#if defined(__linux__)
    ok = ok && ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0;
    ok = ok && ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds,
                            sizeof intervalSeconds) == 0;
    ok = ok && ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
    const unsigned int unacknowledgedMs =
        static_cast<unsigned int>((idle + interval * probes).count() * 1000);
    ok = ok && ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs,
                            sizeof unacknowledgedMs) == 0;
#else
    (void)idleSeconds;
    (void)intervalSeconds;
    (void)probes;
#endif
    return ok;
}

bool runThisThreadInBackground()
{
#if defined(__linux__)
    // On Linux a thread has a nice value of its own, set through its thread id.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) == 0;
#else
    return false;
#endif
}

namespace {

#if defined(__linux__)
// A huge page is only used for a whole aligned 2 MiB of the mapping.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#else
constexpr std::size_t kHugePage = 1;
#endif

std::size_t roundedToHugePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// `bytes` rounded up to whole huge pages, mapped at a huge page's boundary and advised to take
// huge pages: nullptr when there is no memory for it.
void* mapInHugePages(std::size_t bytes)
{
    const std::size_t size = roundedToHugePages(bytes);
    if (bytes == 0 || size < bytes || size + kHugePage < size)
        return nullptr;
    // Mapped with room to spare, then cut to an aligned start, so every page of it can be huge.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* area = reinterpret_cast<void*>(aligned);
#if defined(__linux__)
    // Advice only: without it the memory works the same, in small pages.
    (void)::madvise(area, size, MADV_HUGEPAGE);
#endif
    return area;
}

void unmapFromHugePages(void* memory, std::size_t bytes)
{
    if (memory)
        ::munmap(memory, roundedToHugePages(bytes));
}

} // namespace

void* allocateWorkArea(std::size_t bytes)
{
    void* area = mapInHugePages(bytes);
#if defined(__linux__)
    // Advice only: without it the area works the same, in dumps.
    if (area)
        (void)::madvise(area, roundedToHugePages(bytes), MADV_DONTDUMP);
#endif
    return area;
}

void freeWorkArea(void* memory, std::size_t bytes)
{
    unmapFromHugePages(memory, bytes);
}

void* allocateLargeBlock(std::size_t bytes)
{
    return mapInHugePages(bytes);
}

void freeLargeBlock(void* memory, std::size_t bytes)
{
    unmapFromHugePages(memory, bytes);
}

#endif

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // glibc keeps freed blocks of its heaps for reuse and returns only the top of the main
    // heap by itself; the trim hands every free whole page back.
    malloc_trim(0);
#endif
}

long residentBytes()
{
#if defined(__linux__)
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
#else
    return 0;
#endif
}

namespace {

std::atomic<bool> g_releaseAsked{false};

} // namespace

void releaseFreedMemorySoon()
{
    g_releaseAsked.store(true, std::memory_order_relaxed);
}

bool releaseFreedMemoryIfAsked()
{
    if (!g_releaseAsked.exchange(false, std::memory_order_relaxed))
        return false;
    releaseFreedMemory();
    return true;
}

} // namespace common::platform
