// What the operator's metrics and the event log cost the game's loop: a scrape (every gauge
// set, the registry written in the text format), a counter moved per message sent, one event
// line formatted.

#include "server/metrics/metrics.h"
#include "server/serverlog.h"

#include "net/rooms.h"

#include <benchmark/benchmark.h>

namespace {

server::Metrics::State busyServer()
{
    server::Metrics::State state;
    state.connections = 2000;
    state.loggedIn = 1990;
    state.passwordChecks = 12;
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i)
        state.rooms.push_back({net::FormatRoomName(net::kRoomLabels[i]), 2000 / 17, 40});
    return state;
}

void BM_Scrape(benchmark::State& st)
{
    server::Metrics metrics;
    for (const auto reason : {server::LoginRefusal::WrongPassword, server::LoginRefusal::Locked})
        metrics.loginRefused(reason);
    for (int i = 0; i < 1000; ++i)
        metrics.turnCommitted(std::chrono::microseconds(100 + i * 7));
    const server::Metrics::State state = busyServer();
    std::size_t bytes = 0;
    for (auto _ : st) {
        const std::string text = metrics.text(state);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Scrape);

// Once per message sent: a broadcast to 2,000 players moves it 2,000 times.
void BM_MessageCounted(benchmark::State& st)
{
    server::Metrics metrics;
    for (auto _ : st) {
        metrics.messageSent();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MessageCounted);

void BM_EventLine(benchmark::State& st)
{
    for (auto _ : st) {
        std::string line = server::ServerLog::eventText("login", {{"result", "refused"},
                                                                  {"reason", "wrong_password"},
                                                                  {"account", "player1234"},
                                                                  {"conn", std::uint64_t{123456}},
                                                                  {"addr", "203.0.113.77"}});
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_EventLine);

} // namespace

BENCHMARK_MAIN();
