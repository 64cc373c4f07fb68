#pragma once

// The console report of a benchmark whose figure is a cost per message at several sizes, with,
// after the usual table, each benchmark's per_message counter at every size and the ratio of its
// largest size to its smallest: the figure that must stay flat. Given repetitions, the medians are
// compared; without them, the mean of the runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_growth {

class GrowthReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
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
        if (m_order.empty())
            return;
        std::FILE* out = stdout;
        std::fprintf(out, "\nper message (ns) by size, and largest size against smallest:\n");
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
