// Benchmark: zandrel --batch FILE --format csv over 1,000,000 values, standard output to a file,
// beside its floor (batch_floor: the same lines read, converted with the same single-precision
// steps and printed with printf, nothing checked) and awk doing the same arithmetic. Rounds are
// interleaved (zandrel, floor, awk, in turn) so that the machine's drift meets each alike; the
// figures are the minimum, median and maximum over the rounds, and the ratio to the floor is taken
// round by round. Targets: zandrel <= 1.2x the floor, and faster than awk. Then the peak memory
// (maximum resident set) of zandrel for 1,000, 100,000 and 1,000,000 lines: constant.
//
// Usage: batch_bench [--lines N] [--rounds R] [--folder DIR]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/support/headless_run.hpp"

namespace {

using zandrel::e2e::HeadlessEnd;
using zandrel::e2e::HeadlessLaunch;
using zandrel::e2e::HeadlessProcess;

// The same CSV as zandrel's, with awk's doubles: floor by int() of a non-negative sum, the LSB as
// the sum's remainder (every value here is whole).
constexpr const char* AWK_PROGRAM =
    R"(BEGIN { print "value,msb,lsb,msb_hex,lsb_hex,unsigned" }
/^#/ || /^$/ { next }
{ v = $1 + 0; s = v + 8192; m = int(s / 128); l = s % 128;
  printf "%d,%d,%d,0x%02X,0x%02X,%d\n", v, m, l, m, l, m * 128 + l })";

void write_values(const std::string& path, long lines) {
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < lines; ++i) out << (i % 16384) - 8192 << '\n';
}

HeadlessEnd run(const std::string& folder, const std::string& program, std::vector<std::string> args,
                const std::string& output) {
    HeadlessLaunch launch;
    launch.program = program;
    launch.args = std::move(args);
    launch.working_directory = folder;
    launch.stdout_file = folder + "/" + output;
    HeadlessProcess process(launch);
    const std::optional<HeadlessEnd> end = process.wait(std::nullopt);
    if (!end || !end->exited || end->code != 0) {
        std::fprintf(stderr, "%s did not end well\n", program.c_str());
        std::exit(1);
    }
    return *end;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    long lines = 1'000'000;
    int rounds = 9;
    std::string folder = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--lines") lines = std::atol(argv[i + 1]);
        if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
        if (option == "--folder") folder = argv[i + 1];
    }
    char pattern[] = "/zandrel-batch-bench-XXXXXX";
    std::string dir_template = folder + pattern;
    if (!::mkdtemp(dir_template.data())) return 1;
    const std::string dir = dir_template;
    write_values(dir + "/values.txt", lines);

    const std::vector<std::string> zandrel_args = {"--batch", "values.txt", "--format", "csv"};
    // The three write the same bytes: the yardsticks do the same work.
    run(dir, ZANDREL_BINARY, zandrel_args, "zandrel.csv");
    run(dir, BATCH_FLOOR, {"values.txt"}, "floor.csv");
    run(dir, AWK, {AWK_PROGRAM, "values.txt"}, "awk.csv");
    const std::string expected = slurp(dir + "/zandrel.csv");
    if (slurp(dir + "/floor.csv") != expected || slurp(dir + "/awk.csv") != expected) {
        std::fprintf(stderr, "the yardsticks' CSV is not zandrel's\n");
        return 1;
    }

    std::vector<double> program, floor, awk, to_floor, to_awk;
    for (int round = 0; round < rounds; ++round) {
        program.push_back(run(dir, ZANDREL_BINARY, zandrel_args, "zandrel.csv").elapsed.count());
        floor.push_back(run(dir, BATCH_FLOOR, {"values.txt"}, "floor.csv").elapsed.count());
        awk.push_back(run(dir, AWK, {AWK_PROGRAM, "values.txt"}, "awk.csv").elapsed.count());
        to_floor.push_back(program.back() / floor.back());
        to_awk.push_back(program.back() / awk.back());
    }
    std::printf("%ld lines, %d rounds, seconds (min median max):\n", lines, rounds);
    for (const auto& [name, v] : {std::pair{"zandrel", program}, {"floor", floor}, {"awk", awk}}) {
        const Spread s = spread(v);
        std::printf("  %-8s %.3f %.3f %.3f\n", name, s.min, s.median, s.max);
    }
    const Spread f = spread(to_floor);
    const Spread a = spread(to_awk);
    std::printf("zandrel / floor: %.3f %.3f %.3f (target <= 1.2)\n", f.min, f.median, f.max);
    std::printf("zandrel / awk:   %.3f %.3f %.3f (target < 1)\n", a.min, a.median, a.max);

    std::printf("peak memory of zandrel --batch (maximum resident set):\n");
    for (const long n : {1'000L, 100'000L, lines}) {
        write_values(dir + "/values.txt", n);
        const HeadlessEnd end = run(dir, ZANDREL_BINARY, zandrel_args, "zandrel.csv");
        std::printf("  %8ld lines: %ld KiB\n", n, end.usage.ru_maxrss);
    }
    std::remove((dir + "/values.txt").c_str());
    for (const char* name : {"zandrel.csv", "floor.csv", "awk.csv"}) std::remove((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
    return 0;
}
