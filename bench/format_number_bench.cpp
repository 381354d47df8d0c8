// Benchmark: format_number against snprintf("%.7g") on the same mix of whole numbers, fractions
// and values that need exponent notation.
#include "console/number_format.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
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

}  // namespace

BENCHMARK_MAIN();
