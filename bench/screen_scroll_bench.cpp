// Benchmark: the screen model at the bottom of its text window, where every line end scrolls it.
// One line end that scrolls, and one record's screen output (the three result lines with their
// blank rows and the next prompt), against the yardstick of copying one row of cells, the least a
// scroll that fills its new row can do. Target: a scroll costs about one row's fill, whatever the
// height of the window (constant time, not a move of 23 rows).
// Run: screen_scroll_bench --benchmark_report_aggregates_only=true
#include "console/screen_model.hpp"

#include <benchmark/benchmark.h>

#include "interleaved_rounds.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

using zandrel::Cell;
using zandrel::ScreenModel;
using zandrel::TEXT_WINDOW_ROWS;

// A model whose cursor stands on the bottom row of the text window.
ScreenModel at_the_bottom() {
    ScreenModel screen;
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        screen.write_item("Data Entry LSB # =");
        screen.line_end();
    }
    return screen;
}

void BM_RowCopy(benchmark::State& state) {
    ScreenModel::Row row{};
    ScreenModel::Row blank{};
    blank.fill(Cell{' ', {7, 0}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(blank);
        row = blank;
        benchmark::DoNotOptimize(row);
        benchmark::ClobberMemory();
    }
}

void BM_ScrollingLineEnd(benchmark::State& state) {
    ScreenModel screen = at_the_bottom();
    for (auto _ : state) {
        screen.line_end();
        benchmark::DoNotOptimize(screen);
    }
}

// The screen output of one conversion on the data entry screen: the reply's row ended, a blank
// row, the three result lines, a blank row, the next prompt.
void BM_RecordAtTheBottom(benchmark::State& state) {
    constexpr std::string_view LABELS[] = {"Actual NRPN Value =", "Data Entry MSB # =", "Data Entry LSB # ="};
    constexpr std::string_view NUMBERS[] = {" 100 ", " 64 ", " 100 "};
    ScreenModel screen = at_the_bottom();
    for (auto _ : state) {
        screen.write_chars("100");
        screen.line_end();
        screen.line_end();
        for (int line = 0; line < 3; ++line) {
            screen.write_item(LABELS[line]);
            screen.write_item(NUMBERS[line]);
            screen.line_end();
        }
        screen.line_end();
        screen.write_chars("Enter actual NRPN value (or .1 to return to the main menu)? ");
        benchmark::DoNotOptimize(screen);
    }
}

// The spread of the repetitions beside their mean and median.
template <class Benchmark>
void with_spread(Benchmark* benchmark) {
    benchmark
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

const int REGISTERED = [] {
    with_spread(benchmark::RegisterBenchmark("BM_RowCopy", BM_RowCopy));
    with_spread(benchmark::RegisterBenchmark("BM_ScrollingLineEnd", BM_ScrollingLineEnd));
    with_spread(benchmark::RegisterBenchmark("BM_RecordAtTheBottom", BM_RecordAtTheBottom));
    return 0;
}();

}  // namespace

int main(int argc, char** argv) {
    zandrel::bench::initialize_interleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
