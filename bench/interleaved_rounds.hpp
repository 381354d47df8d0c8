// The Google Benchmark programs' rounds: each benchmark repeated, the repetitions of all of them
// in random interleaved order, so that drift of the machine meets a benchmark and its yardstick
// alike. Flags given on the command line come later and win.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace zandrel::bench {

inline void initialize_interleaved(int& argc, char**& argv) {
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving});
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
}

}  // namespace zandrel::bench
