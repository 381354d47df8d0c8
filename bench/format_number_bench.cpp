// Benchmark: format_number against snprintf("%.7g") on the same mix of whole numbers, fractions
// and values that need exponent notation. Target: format_number at least as fast (the ratio
// printed at the end at least 1; the exit status is 1 below it).
#include "base/number_format.hpp"

#include <benchmark/benchmark.h>

#include "interleaved_rounds.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> mixed_values() {
    std::mt19937 random(42);
    std::vector<float> values;
    for (int i = 0; i < 1024; ++i) {
        const int whole = std::uniform_int_distribution<int>(-8192, 8191)(random);
        values.push_back(static_cast<float>(whole));                            // whole numbers
        values.push_back(static_cast<float>(whole) / 128.0F);                   // short fractions
        values.push_back(1.0F / static_cast<float>(std::abs(whole) + 3));       // long fractions
        float any = 0;
        do {
            any = std::bit_cast<float>(std::uniform_int_distribution<std::uint32_t>()(random));
        } while (!std::isfinite(any));
        values.push_back(any);                                                  // mostly exponent form
    }
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

const std::vector<float>& values() {
    static const std::vector<float> v = mixed_values();
    return v;
}

void BM_format_number(benchmark::State& state) {
    for (auto _ : state) {
        for (float value : values()) benchmark::DoNotOptimize(zandrel::format_number(value));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values().size()));
}
BENCHMARK(BM_format_number);

void BM_snprintf_7g(benchmark::State& state) {
    char text[32];
    for (auto _ : state) {
        for (float value : values()) {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value)));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values().size()));
}
BENCHMARK(BM_snprintf_7g);

constexpr double TARGET_RATIO = 1.0;

// The console report, plus the best CPU time per iteration of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            const double time = run.GetAdjustedCPUTime();
            if (!best_.contains(name) || time < best_[name]) best_[name] = time;
        }
    }
    double best(const std::string& name) const { return best_.contains(name) ? best_.at(name) : 0.0; }

private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    zandrel::bench::initialize_interleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.best("BM_format_number");
    const double theirs = reporter.best("BM_snprintf_7g");
    if (ours <= 0 || theirs <= 0) return 0;  // filtered: nothing to compare
    const double ratio = theirs / ours;
    std::printf("snprintf(\"%%.7g\") time / format_number time = %.2f (target at least %.2f)\n", ratio, TARGET_RATIO);
    return ratio >= TARGET_RATIO ? 0 : 1;
}
