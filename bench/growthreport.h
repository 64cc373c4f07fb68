#pragma once

// The console report of a benchmark whose figure is a cost per message at several sizes, with,
// after the usual table, each benchmark's per_message counter at every size and the ratio of its
// largest size to its smallest: the figure that must stay flat. Given repetitions, the medians are
// compared; without them, the mean of the runs.
//
// Each size of such a benchmark is timed in a window of its own, half a second or more, and on a
// machine shared with others a busy moment lands in one size's window and not in the other's: the
// same build gave ratios from 0.99 to 1.84 in turn. `interleaved` below times the sizes in turn
// instead, one sample of each size per round, and takes the figure from the rounds: see there.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench_growth {

// The value at `fraction` (0 to 1) of the sorted values, interpolated between neighbours.
inline double quantile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = fraction * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// The processor time the calling thread has been given, in seconds: what a sample counts, so that
// the moments it waits for a core on a crowded machine are left out.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What one sample of a size took: seconds timed over how many messages.
struct Sample {
    double seconds = 0;
    long messages = 0;
};

// The growth figure of one benchmark, from rounds: in each round every size gives one sample
// (a few tens of milliseconds each, the same number of messages at every size), the sizes in
// ascending order in even rounds and descending in odd ones, so that a machine getting busier or
// quieter through a round weighs on the largest size in one round and on the smallest in the
// next. Each round's ratio compares samples taken a moment apart; a busy moment spoils the rounds
// it falls in, and the median over the rounds leaves those out as long as they are fewer than
// half. The middle half of the rounds' ratios (first to third quartile) is the spread: when it is
// wide, the machine was too busy for the figure to mean much. A first round, whose samples pay
// for cold caches and a heap still growing, is not counted. Beside it, the fastest sample of the
// largest size against the fastest of the smallest: others' load only ever slows a sample down,
// so when the machine is busy all along (and the large size, which needs the shared cache, is
// slowed more), the fastest samples are the least disturbed ones.
//
// Sets the counters the report reads: ratio (the median of the rounds' largest-to-smallest
// ratios), ratio_q1 and ratio_q3, ratio_fastest, rounds, and per size ns@SIZE (the median per
// message, in nanoseconds); the benchmark's time is the sum of the timed samples.
inline void interleaved(benchmark::State& state, const std::vector<long>& sizes, int rounds,
                        const std::function<Sample(long size)>& sample)
{
    std::vector<std::vector<double>> perSize(sizes.size());
    std::vector<double> ratios;
    double timed = 0;
    for (auto _ : state) {
        for (int round = -1; round < rounds; ++round) {
            std::vector<double> perMessage(sizes.size());
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                const std::size_t at = round % 2 == 0 ? k : sizes.size() - 1 - k;
                const Sample got = sample(sizes[at]);
                timed += got.seconds;
                perMessage[at] = got.seconds / static_cast<double>(std::max(got.messages, 1L));
            }
            if (round < 0)
                continue;
            for (std::size_t k = 0; k < sizes.size(); ++k)
                perSize[k].push_back(perMessage[k]);
            if (perMessage.front() > 0)
                ratios.push_back(perMessage.back() / perMessage.front());
        }
        state.SetIterationTime(timed);
    }
    for (std::size_t k = 0; k < sizes.size(); ++k)
        state.counters["ns@" + std::to_string(sizes[k])] = quantile(perSize[k], 0.5) * 1e9;
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    if (!perSize.empty() && quantile(perSize.front(), 0) > 0)
        state.counters["ratio_fastest"] =
            quantile(perSize.back(), 0) / quantile(perSize.front(), 0);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}

class GrowthReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration &&
                run.counters.count("ratio"))
                m_interleaved.push_back({run.run_name.function_name, run.counters});
            const auto counter = run.counters.find("per_message");
            if (run.error_occurred || counter == run.counters.end() || run.run_name.args.empty())
                continue;
            Figures& figures = m_byName[run.run_name.function_name];
            if (m_order.size() < m_byName.size())
                m_order.push_back(run.run_name.function_name);
            Figure& figure = figures[std::stol(run.run_name.args)];
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    figure.median = counter->second.value;
            } else {
                figure.sum += counter->second.value;
                ++figure.runs;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        if (!m_order.empty())
            std::fprintf(out, "\nper message (ns) by size, each size in a window of its own, and "
                              "largest size against smallest:\n");
        for (const std::string& name : m_order) {
            const Figures& figures = m_byName[name];
            std::fprintf(out, "  %-28s", name.c_str());
            for (const auto& [size, figure] : figures)
                std::fprintf(out, "  %7ld: %8.1f", size, figure.value() * 1e9);
            if (figures.size() > 1 && figures.begin()->second.value() > 0)
                std::fprintf(out, "  ratio %.2f",
                             figures.rbegin()->second.value() / figures.begin()->second.value());
            std::fprintf(out, "\n");
        }
        if (!m_interleaved.empty())
            std::fprintf(out, "\nper message (ns) by size, medians of sizes timed in turn, and the "
                              "median of the rounds' ratios (middle half of them; fastest sample "
                              "against fastest):\n");
        for (const auto& [name, counters] : m_interleaved) {
            std::fprintf(out, "  %-32s", name.c_str());
            std::map<long, double> bySize;
            for (const auto& [key, counter] : counters)
                if (key.starts_with("ns@"))
                    bySize[std::stol(key.substr(3))] = counter.value;
            for (const auto& [size, ns] : bySize)
                std::fprintf(out, "  %7ld: %8.1f", size, ns);
            const auto fastest = counters.find("ratio_fastest");
            std::fprintf(out, "  ratio %.2f (%.2f-%.2f, %d rounds; fastest %.2f)\n",
                         counters.at("ratio").value, counters.at("ratio_q1").value,
                         counters.at("ratio_q3").value,
                         static_cast<int>(counters.at("rounds").value),
                         fastest == counters.end() ? 0.0 : fastest->second.value);
        }
        std::fflush(out);
    }

private:
    struct Figure {
        double median = -1;
        double sum = 0;
        int runs = 0;
        double value() const { return median >= 0 ? median : runs > 0 ? sum / runs : 0; }
    };
    using Figures = std::map<long, Figure>;
    std::map<std::string, Figures> m_byName;
    std::vector<std::string> m_order;
    std::vector<std::pair<std::string, benchmark::UserCounters>> m_interleaved;
};

// Google Benchmark's run with that report on the console (--benchmark_out still writes its file).
inline void run(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace bench_growth
