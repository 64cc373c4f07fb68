// How the records window copes with long transaction logs: parse time per record at three
// sizes, against a plain scan for the field terminators over the same bytes, the adversarial
// shapes a whole-text search per field would turn quadratic, and what the window holds once
// 100,000 records are in.

#include "logs.h"

#include "account/logparser.h"
#include "account/transactionrecords.h"
#include "common/dialogs.h"
#include "net/connection.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// Heap accounting for the memory figures. Replacing the global allocation functions is the one
// way to see every allocation of the window, so the counters have to be program-wide.
namespace {
// Off while timing, so that the accounting costs the timed runs nothing.
std::atomic<bool> g_counting{false};
std::atomic<std::int64_t> g_heapBytes{0};
std::atomic<std::int64_t> g_heapPeak{0};

void* counted(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    if (g_counting.load(std::memory_order_relaxed)) {
        const std::int64_t now = g_heapBytes += static_cast<std::int64_t>(malloc_usable_size(p));
        std::int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
        while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now))
            ;
    }
    return p;
}

// Net change while counting: a block freed then that was allocated before counts negative,
// which is right for "what the window holds now compared with before".
void uncounted(void* p)
{
    if (p && g_counting.load(std::memory_order_relaxed))
        g_heapBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return counted(size);
}
void* operator new[](std::size_t size)
{
    return counted(size);
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    uncounted(p);
}

namespace {

class NoDialogs final : public common::Dialogs {
public:
    void information(std::string_view) override {}
    bool confirm(std::string_view) override { return true; }
    void error(std::string_view) override {}
    void showModal(common::Form&) override {}
};

using bench_logs::appendRecord;
using bench_logs::makeLog;
using bench_logs::NoConnection;

// Every record but the last lacks its "CORRECT:" tag, so each of those fields has to find out
// that its tag lies far ahead.
std::string makeFarTagLog(int records)
{
    std::string log;
    log.reserve(static_cast<std::size_t>(records) * 310);
    for (int i = 0; i < records; ++i)
        appendRecord(log, i, i == records - 1);
    return log;
}

void setCounters(benchmark::State& state, const std::string& log, int records)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(log.size()));
    state.counters["records"] = records;
    state.counters["per_record"] = benchmark::Counter(
        records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole of a log's arrival as the dispatcher hands it over at each showing: the main window
// has emptied the list, the previous showing's records are still there and are replaced; then
// the list is filled and the first record shown. `firstTime` starts from a new window, so every
// run parses into memory the program has not used yet.
void parseInWindow(benchmark::State& state, const std::string& log, int records, bool firstTime)
{
    NoDialogs dialogs;
    NoConnection connection;
    auto window = std::make_unique<account::TransactionRecords>(connection, dialogs);
    for (auto _ : state) {
        state.PauseTiming();
        if (firstTime)
            window = std::make_unique<account::TransactionRecords>(connection, dialogs);
        window->form()["cmbRecords"].clearItems();
        std::string payload = log;
        state.ResumeTiming();
        window->receiveLog(std::move(payload));
        benchmark::DoNotOptimize(window->records()->data());
    }
    if (static_cast<int>(window->records()->size()) != records)
        state.SkipWithError("wrong record count");
    setCounters(state, log, records);
}

void BM_ParseLog(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    parseInWindow(state, makeLog(records), records, false);
}
BENCHMARK(BM_ParseLog)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseLog_FirstTime(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    parseInWindow(state, makeLog(records), records, true);
}
BENCHMARK(BM_ParseLog_FirstTime)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The parse alone, without the list and the display.
void BM_ParseLogText(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    const std::string log = makeLog(records);
    account::ParsedLog parsed;
    for (auto _ : state) {
        parsed = account::parseLog(log, std::move(parsed.records));
        benchmark::DoNotOptimize(parsed.records.data());
    }
    setCounters(state, log, records);
}
BENCHMARK(BM_ParseLogText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: one plain pass finding every terminator in the same bytes.
void BM_FindTerminators(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    const std::string log = makeLog(records);
    const std::string_view text(log);
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t at = text.find(";;;"); at != std::string_view::npos;
             at = text.find(";;;", at + 3))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    setCounters(state, log, records);
}
BENCHMARK(BM_FindTerminators)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The adversarial shapes, parse alone (the list costs what it costs for any log): linear means
// the same bytes per second at every size.
void parseText(benchmark::State& state, const std::string& log, std::size_t expectedRecords)
{
    account::ParsedLog parsed;
    for (auto _ : state) {
        parsed = account::parseLog(log, std::move(parsed.records));
        benchmark::DoNotOptimize(parsed.records.data());
    }
    if (parsed.records.size() != expectedRecords)
        state.SkipWithError("wrong record count");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(log.size()));
}

void BM_ParseLogText_FarTag(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    parseText(state, makeFarTagLog(records), static_cast<std::size_t>(records));
}
BENCHMARK(BM_ParseLogText_FarTag)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Segments but not one tag: a single record, each of whose fields looks for a tag that occurs
// nowhere in a long text.
void BM_ParseLogText_NoTags(benchmark::State& state)
{
    std::string log;
    for (int i = 0; i < state.range(0) / 4; ++i)
        log += "x;;;";
    parseText(state, log, 1);
}
BENCHMARK(BM_ParseLogText_NoTags)
    ->Arg(300000)
    ->Arg(3000000)
    ->Arg(30000000)
    ->Unit(benchmark::kMillisecond);

// No terminator anywhere, and "TIME:" at every tenth place: every field eats two characters and
// the terminator is looked for only once.
void BM_ParseLogText_NoTerminator(benchmark::State& state)
{
    std::string log;
    for (int i = 0; i < state.range(0) / 20; ++i)
        log += "TIME:aaaaaaaaaaaaaaa";
    parseText(state, log, log.size() / 20);
}
BENCHMARK(BM_ParseLogText_NoTerminator)->Arg(300000)->Arg(3000000)->Unit(benchmark::kMillisecond);

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the window holds with 100,000 records, against the size of the log that brought them:
// the peak while the reply is handled (the log while it is parsed, then the list entries) and
// what stays afterwards, split into the records and the rest (the list's entries).
void BM_WindowMemory(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    for (auto _ : state) {
        NoDialogs dialogs;
        NoConnection connection;
        g_heapBytes = 0;
        g_counting = true;
        const std::int64_t before = g_heapBytes;
        const std::size_t mallocBefore = heapInUse();
        auto window = std::make_unique<account::TransactionRecords>(connection, dialogs);
        std::string log = makeLog(records);
        const double logBytes = static_cast<double>(log.size());
        g_heapPeak = g_heapBytes.load();

        window->receiveLog(std::move(log));

        const double peak = static_cast<double>(g_heapPeak - before);
        const double held = static_cast<double>(g_heapBytes - before);
        const double mallocHeld = static_cast<double>(heapInUse() - mallocBefore);
        state.counters["log_bytes"] = logBytes;
        state.counters["peak_bytes"] = peak;
        state.counters["held_bytes"] = held;
        state.counters["peak_x_log"] = peak / logBytes;
        state.counters["held_x_log"] = held / logBytes;
        state.counters["held_malloc_x_log"] = mallocHeld / logBytes;

        // The records alone, without the list entries: the list of records and the log text
        // their fields are read from.
        const double recordBytes =
            static_cast<double>(window->records()->capacity() * sizeof(account::LogRecord)) +
            logBytes;
        state.counters["records_x_log"] = recordBytes / logBytes;
        state.counters["list_x_log"] = (held - recordBytes) / logBytes;
        g_counting = false;
        if (static_cast<int>(window->records()->size()) != records)
            state.SkipWithError("wrong record count");
    }
}
BENCHMARK(BM_WindowMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
