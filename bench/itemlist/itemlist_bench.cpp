// What the two player lists cost per message in a crowded room, on common::ItemList alone: N
// COMPETITOR messages, then N WATCHER for the same players, then N USER_DELETE, each doing
// the lookups and edits the main window's handlers do (including the question's check that
// the user, alice, still competes). The counter per_message (seconds per message) is the
// figure to hold against the same phase at another N: it should hardly grow with N.

#include "common/itemlist.h"

#include "growthreport.h"

#include <benchmark/benchmark.h>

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

// lstCompete and lstWatch of a room that alice has joined as a competitor.
struct Room {
    Room()
    {
        compete.append("alice");
        compete.indexOfNamePart("alice");
        watch.indexOfIgnoringCase("alice");
    }

    void competitor(const std::string& name)
    {
        if (compete.indexOfNamePart(name) < 0)
            compete.append(name);
        if (const int i = watch.indexOfIgnoringCase(name); i >= 0)
            watch.removeAt(i);
        benchmark::DoNotOptimize(compete.indexOfNamePart("alice"));
    }
    void watcher(const std::string& name)
    {
        if (watch.indexOfIgnoringCase(name) < 0)
            watch.append(name);
        if (const int i = compete.indexOfNamePart(name); i >= 0)
            compete.removeAt(i);
        benchmark::DoNotOptimize(compete.indexOfNamePart("alice"));
    }
    void userDelete(const std::string& name)
    {
        if (const int i = compete.indexOfNamePart(name); i >= 0)
            compete.removeAt(i);
        if (const int i = watch.indexOfNamePart(name); i >= 0)
            watch.removeAt(i);
    }

    ItemList compete;
    ItemList watch;
};

enum class Phase { Competitor, Watcher, UserDelete };

void messages(benchmark::State& state, Phase phase)
{
    const int n = static_cast<int>(state.range(0));
    const auto names = players(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto room = std::make_unique<Room>();
        if (phase != Phase::Competitor)
            for (const auto& name : names)
                room->competitor(name);
        if (phase == Phase::UserDelete)
            for (const auto& name : names)
                room->watcher(name);
        state.ResumeTiming();

        for (const auto& name : names) {
            if (phase == Phase::Competitor)
                room->competitor(name);
            else if (phase == Phase::Watcher)
                room->watcher(name);
            else
                room->userDelete(name);
        }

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

} // namespace

int main(int argc, char** argv)
{
    bench_growth::run(argc, argv);
    return 0;
}
