// Password checks with the interactive Argon2id limits (64 MiB, 2 passes) on N threads at
// once. Each check reads and writes its 64 MiB a few times, so past a few threads the machine's
// memory bandwidth, not its cores, sets the rate: checks/s (items_per_second, all threads
// together) stops growing while the time of one check (the real time per iteration) grows.
//
//   BM_KeptWorkspace: what a hash worker does, each thread in its own kept workspace.
//   BM_Pool:          the same checks through HashPool (queue, wake-up, hand-back) with its
//                     queue kept full; beside BM_KeptWorkspace it is the pool's own cost.
//   BM_Libsodium:     libsodium's check, which maps and unmaps its memory for every hash.
//   BM_Wipe:          writing zeros over a 64 MiB workspace, what clearing it after every hash
//                     costs in time and bandwidth.

#include "server/hashpool.h"
#include "server/passwords.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

const server::PasswordHasher& hasher()
{
    static const server::PasswordHasher h(server::PasswordLimits::interactive());
    return h;
}

const std::string& storedHash()
{
    static const std::string h = hasher().hash("the right one");
    return h;
}

// With threads, the benchmark's own time is the wall time over all threads' iterations;
// check_ms is what one check takes on its thread, averaged over the threads.
void perCheck(benchmark::State& st, std::chrono::steady_clock::time_point started)
{
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    st.counters["check_ms"] = benchmark::Counter(ms / static_cast<double>(st.iterations()),
                                                 benchmark::Counter::kAvgThreads);
    st.SetItemsProcessed(st.iterations());
}

constexpr int kThreads[] = {1, 2, 4, 6, 8, 10, 12, 15};

void BM_KeptWorkspace(benchmark::State& st)
{
    server::PasswordHasher::keepWorkspace();
    // The first check touches the workspace's pages; a worker does that once in its life.
    benchmark::DoNotOptimize(hasher().verify(storedHash(), "warm up"));
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : st)
        benchmark::DoNotOptimize(hasher().verify(storedHash(), "a wrong one"));
    perCheck(st, started);
}

void BM_Libsodium(benchmark::State& st)
{
    const std::string& hash = storedHash();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : st)
        benchmark::DoNotOptimize(crypto_pwhash_str_verify(hash.c_str(), "a wrong one", 11));
    perCheck(st, started);
}

void BM_Wipe(benchmark::State& st)
{
    constexpr std::size_t kBytes = 64u << 20;
    const std::unique_ptr<unsigned char[]> memory(new unsigned char[kBytes]);
    std::memset(memory.get(), 1, kBytes);
    for (auto _ : st) {
        sodium_memzero(memory.get(), kBytes);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * kBytes));
}

// st.range(0) workers; each iteration hands the pool four checks per worker at once, as a
// storm keeps its queue full, and waits for them all.
void BM_Pool(benchmark::State& st)
{
    const auto workers = static_cast<std::size_t>(st.range(0));
    server::HashPool pool(workers, 256);
    std::mutex mutex;
    std::condition_variable done;
    int left = 0;
    const auto batch = [&](int checks) {
        std::unique_lock lock(mutex);
        for (int i = 0; i < checks; ++i) {
            const bool queued = pool.submit([&] {
                benchmark::DoNotOptimize(hasher().verify(storedHash(), "a wrong one"));
                const std::lock_guard lock(mutex);
                if (--left == 0)
                    done.notify_one();
            });
            if (queued)
                ++left;
        }
        if (left < checks)
            st.SkipWithError("the pool refused a check");
        done.wait(lock, [&] { return left == 0; });
    };
    batch(static_cast<int>(workers)); // every worker's workspace touched once
    const int each = 4 * static_cast<int>(workers);
    for (auto _ : st)
        batch(each);
    st.SetItemsProcessed(st.iterations() * each);
}

void threads(benchmark::internal::Benchmark* b)
{
    for (const int n : kThreads)
        b->Threads(n);
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.5);
}

} // namespace

BENCHMARK(BM_KeptWorkspace)->Apply(threads);
BENCHMARK(BM_Libsodium)->Apply(threads);
BENCHMARK(BM_Wipe)->Apply(threads);
BENCHMARK(BM_Pool)->ArgName("workers")->Apply([](benchmark::internal::Benchmark* b) {
    for (const int n : kThreads)
        b->Arg(n);
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
});

BENCHMARK_MAIN();
