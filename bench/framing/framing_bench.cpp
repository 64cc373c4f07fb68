// Framing of received text against the floor set by memchr over the same bytes.
#include "net/framing.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Times net::Framer on two loads: a million short messages, and one message of many megabytes that
// ends only with the last feed. Both reach the framer in pieces of one receive, and each iteration
// starts a new framer, so no unfinished text carries over. The memchr loop scans the same
// short-message stream, so its bytes per second compare directly with the framer's. Wrong message
// counts or sizes are reported as benchmark errors.
constexpr std::size_t kReceive = 64 * 1024; // what one receive of the client brings at most
constexpr int kSmallMessages = 1'000'000;

// A live room's traffic: times, players and prize counts, about 15 bytes a message.
std::string smallMessageStream()
{
    const std::string_view kinds[] = {"Time:25***",       "COMPETITOR bob***",
                                      "WATCHER alice***", "PRIZE_COUNT 3***",
                                      "Time:24***",       "UPDATE_LOSER eve***"};
    std::string stream;
    // The six kinds total 88 bytes, under 15 a message on average, so 16 each leaves room and the
    // string never reallocates while it grows.
    stream.reserve(kSmallMessages * 16);
    for (int i = 0; i < kSmallMessages; ++i)
        stream += kinds[i % std::size(kinds)];
    return stream;
}

const std::string& stream()
{
    // Built on the first call and kept until exit, so the views the benchmarks take of it stay
    // valid.
    static const std::string s = smallMessageStream();
    return s;
}

void BM_FrameSmallMessages(benchmark::State& state)
{
    const std::string_view bytes = stream();
    std::size_t messages = 0;
    for (auto _ : state) {
        net::Framer framer;
        // 65536 is not a multiple of the 88-byte cycle: the first cut falls inside "Time:24***",
        // after "Time:", so the framer must join messages across feeds. substr shortens the last
        // piece.
        for (std::size_t at = 0; at < bytes.size(); at += kReceive) {
            const net::MessageBatch batch = framer.feed(bytes.substr(at, kReceive));
            messages += batch.size();
            // With an empty batch, size() - 1 would wrap round to a huge index.
            if (!batch.empty())
                benchmark::DoNotOptimize(batch[batch.size() - 1].data());
        }
        benchmark::DoNotOptimize(framer.pending().size());
    }
    // The count runs over all iterations, hence the product.
    if (messages != static_cast<std::size_t>(kSmallMessages) * state.iterations())
        state.SkipWithError("wrong number of messages");
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
    state.counters["messages/s"] =
        benchmark::Counter(kSmallMessages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FrameSmallMessages)->Unit(benchmark::kMillisecond);

// The floor: find every star of the same bytes and count them.
void BM_MemchrStars(benchmark::State& state)
{
    const std::string_view bytes = stream();
    for (auto _ : state) {
        std::size_t stars = 0;
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        // After the final star p equals end, and memchr over zero bytes returns null, which ends
        // the loop.
        while (const void* star = std::memchr(p, '*', static_cast<std::size_t>(end - p))) {
            ++stars;
            p = static_cast<const char*>(star) + 1;
        }
        benchmark::DoNotOptimize(stars);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_MemchrStars)->Unit(benchmark::kMillisecond);

// One message of N MB (a long transaction log) in 64 KiB receives, then its terminator.
void BM_FrameHugeMessage(benchmark::State& state)
{
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    const std::size_t total = megabytes * 1024 * 1024;
    const std::string piece(kReceive, 'x');
    for (auto _ : state) {
        net::Framer framer;
        // Whole megabytes divide evenly into receives (5 MB is 80 feeds), so exactly total bytes
        // go in, as the size check below requires.
        for (std::size_t fed = 0; fed < total; fed += kReceive)
            benchmark::DoNotOptimize(framer.feed(piece).size());
        const net::MessageBatch batch = framer.feed(net::kTerminator);
        if (batch.size() != 1 || batch[0].size() != total)
            state.SkipWithError("the message did not arrive whole");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total) * state.iterations());
    // Inverted, the rate reads as seconds per megabyte: it stays level across the sizes if framing
    // cost is linear in message length.
    state.counters["s/MB"] = benchmark::Counter(static_cast<double>(megabytes),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameHugeMessage)->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
