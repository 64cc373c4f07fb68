// What the two player lists cost per message in a crowded room, on common::ItemList alone: N
// COMPETITOR messages, then N WATCHER for the same players, then N USER_DELETE, each doing
// the lookups and edits the main window's handlers do (including the question's check that
// the user, alice, still competes), and telling both lists of the message eight places ahead, as
// the dispatcher does within a receive. The counter per_message (seconds per message) is the
// figure to hold against the same phase at another N: it should hardly grow with N. The inTurn
// benchmarks give that growth as the players benchmark does, the sizes timed in rounds (see
// bench_growth::interleaved).

#include "common/itemlist.h"

#include "growthreport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

using common::ItemList;

std::vector<std::string> players(int n)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string digits = std::to_string(i);
        names.push_back("player" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') +
                        digits);
    }
    return names;
}

// lstCompete and lstWatch of a room that alice has joined as a competitor. Each message's name is
// hashed once, when it is prefetched (as game::PlayerLists does), for all its lookups.
struct Room {
    Room()
    {
        compete.append("alice");
        compete.indexOfNamePart("alice");
        watch.indexOfIgnoringCase("alice");
    }

    void competitor(const ItemList::Key& name)
    {
        if (compete.indexOfNamePart(name) < 0)
            compete.append(std::string(name.text()));
        if (const int i = watch.indexOfIgnoringCase(name); i >= 0)
            watch.removeAt(i);
        benchmark::DoNotOptimize(compete.indexOfNamePart("alice"));
    }
    void watcher(const ItemList::Key& name)
    {
        if (watch.indexOfIgnoringCase(name) < 0)
            watch.append(std::string(name.text()));
        if (const int i = compete.indexOfNamePart(name); i >= 0)
            compete.removeAt(i);
        benchmark::DoNotOptimize(compete.indexOfNamePart("alice"));
    }
    void userDelete(const ItemList::Key& name)
    {
        if (const int i = compete.indexOfNamePart(name); i >= 0)
            compete.removeAt(i);
        if (const int i = watch.indexOfNamePart(name); i >= 0)
            watch.removeAt(i);
    }

    // The message `index` places on is coming.
    void prefetch(const std::string& name, std::size_t index)
    {
        keys[index % keys.size()].emplace(name);
        compete.prefetch(*keys[index % keys.size()]);
        watch.prefetch(*keys[index % keys.size()]);
    }
    const ItemList::Key& key(std::size_t index) const { return *keys[index % keys.size()]; }

    ItemList compete;
    ItemList watch;
    std::array<std::optional<ItemList::Key>, 16> keys;
};

enum class Phase { Competitor, Watcher, UserDelete };

constexpr std::size_t kAhead = 8;

// A room in which the players stand where the phase's messages find them.
std::unique_ptr<Room> roomBefore(Phase phase, const std::vector<std::string>& names)
{
    auto room = std::make_unique<Room>();
    if (phase != Phase::Competitor)
        for (const auto& name : names)
            room->competitor(ItemList::Key(name));
    if (phase == Phase::UserDelete)
        for (const auto& name : names)
            room->watcher(ItemList::Key(name));
    return room;
}

// The phase's message for every one of `names`, as a burst.
void burst(Room& room, Phase phase, const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < std::min(kAhead, names.size()); ++i)
        room.prefetch(names[i], i);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i + kAhead < names.size())
            room.prefetch(names[i + kAhead], i + kAhead);
        if (phase == Phase::Competitor)
            room.competitor(room.key(i));
        else if (phase == Phase::Watcher)
            room.watcher(room.key(i));
        else
            room.userDelete(room.key(i));
    }
}

void messages(benchmark::State& state, Phase phase)
{
    const int n = static_cast<int>(state.range(0));
    const auto names = players(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto room = roomBefore(phase, names);
        state.ResumeTiming();

        burst(*room, phase, names);

        state.PauseTiming();
        room.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_message"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(messages, competitor, Phase::Competitor)->Apply(sizes);
BENCHMARK_CAPTURE(messages, watcher, Phase::Watcher)->Apply(sizes);
BENCHMARK_CAPTURE(messages, user_delete, Phase::UserDelete)->Apply(sizes);

// The sizes timed in turn (see bench_growth::interleaved), each sample 100,000 messages in bursts
// of the size on rooms of their own, counting this thread's processor time: the growth figure
// that holds still on a shared machine, for the lists alone.
void inTurn(benchmark::State& state, Phase phase)
{
    const std::vector<long> sizes = {1000, 10000, 100000};
    std::map<long, std::vector<std::string>> names;
    for (const long size : sizes)
        names.emplace(size, players(static_cast<int>(size)));
    bench_growth::interleaved(state, sizes, 31, [&](long size) {
        bench_growth::Sample got;
        const auto& these = names.at(size);
        while (got.messages < 100000) {
            auto room = roomBefore(phase, these);
            const double start = bench_growth::threadSeconds();
            burst(*room, phase, these);
            got.seconds += bench_growth::threadSeconds() - start;
            got.messages += size;
        }
        return got;
    });
}

BENCHMARK_CAPTURE(inTurn, competitor, Phase::Competitor)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(inTurn, watcher, Phase::Watcher)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(inTurn, user_delete, Phase::UserDelete)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    bench_growth::run(argc, argv);
    return 0;
}
