// Start to first window: the real client executable against a bare Qt window with one label
// (quizmint_startup_baseline), started in turn, client then baseline, each watched from outside
// on the X display until its first window is mapped and its first pixels land. Run it under
// Xvfb:  xvfb-run -a build/bench/startup/quizmint_bench_startup
//
// Counters (medians over the pairs): client_/baseline_ mapped_ms and painted_ms, their ratio
// pair by pair (ratio_mapped, ratio_painted: the figures to hold), and resident memory at the
// first pixels (client_/baseline_rss_mib, ratio_rss).
//
// QUIZMINT_STARTUP_CLIENT=PATH measures another build of the client against the same baseline.

#include "firstwindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A fresh home for the client's configuration, so that no run sees what an earlier one kept.
class Home {
public:
    Home()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quizmint-startup-XXXXXX");
        if (const char* made = ::mkdtemp(pattern.data()))
            m_path = made;
    }
    ~Home()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::vector<std::string> environment() const
    {
        return {"HOME=" + m_path.string(), "XDG_CONFIG_HOME=" + (m_path / ".config").string()};
    }

private:
    std::filesystem::path m_path;
};

std::string clientPath()
{
    const char* other = std::getenv("QUIZMINT_STARTUP_CLIENT");
    return other && *other ? other : QUIZMINT_CLIENT;
}

void pairwise(benchmark::State& state)
{
    const std::string client = clientPath();
    startup::Watcher watcher;
    if (!watcher.connected()) {
        state.SkipWithError("no X display: run under xvfb-run -a");
        return;
    }
    Home home;
    // Both read the same platform plugin and fonts; one warm-up run each fills the page cache.
    watcher.run({client}, home.environment());
    watcher.run({QUIZMINT_BASELINE}, home.environment());

    std::vector<double> clientMapped, clientPainted, baseMapped, basePainted;
    std::vector<double> ratioMapped, ratioPainted, clientRss, baseRss, ratioRss;
    for (auto _ : state) {
        const auto mine = watcher.run({client}, home.environment());
        const auto base = watcher.run({QUIZMINT_BASELINE}, home.environment());
        if (!mine || !base) {
            state.SkipWithError("a program showed no window");
            return;
        }
        state.SetIterationTime(mine->paintedSeconds);
        clientMapped.push_back(mine->mappedSeconds * 1e3);
        clientPainted.push_back(mine->paintedSeconds * 1e3);
        baseMapped.push_back(base->mappedSeconds * 1e3);
        basePainted.push_back(base->paintedSeconds * 1e3);
        ratioMapped.push_back(mine->mappedSeconds / base->mappedSeconds);
        ratioPainted.push_back(mine->paintedSeconds / base->paintedSeconds);
        clientRss.push_back(static_cast<double>(mine->residentKiB) / 1024);
        baseRss.push_back(static_cast<double>(base->residentKiB) / 1024);
        ratioRss.push_back(static_cast<double>(mine->residentKiB) /
                           static_cast<double>(base->residentKiB));
    }
    state.counters["client_mapped_ms"] = median(clientMapped);
    state.counters["client_painted_ms"] = median(clientPainted);
    state.counters["baseline_mapped_ms"] = median(baseMapped);
    state.counters["baseline_painted_ms"] = median(basePainted);
    state.counters["ratio_mapped"] = median(ratioMapped);
    state.counters["ratio_painted"] = median(ratioPainted);
    state.counters["client_rss_mib"] = median(clientRss);
    state.counters["baseline_rss_mib"] = median(baseRss);
    state.counters["ratio_rss"] = median(ratioRss);
}

BENCHMARK(pairwise)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
