// Times the program from exec in a pty to its fully drawn main menu, against cat writing the same
// frame to the same kind of pty, a start of each in turn; the ratio of the medians should be at most 1.2.
#include "e2e/support/terminal_harness.hpp"
#include "menu_wait.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace zandrel::e2e;
using zandrel::bench::wait_for_menu;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double TARGET_RATIO = 1.2;

struct Settings {
    std::string binary;
    int runs = 21;
    bool check = false;
};

// One start, in seconds, from just before the pty is made until the screen equals `frame`.
// Negative if the frame did not appear within the timeout.
double time_until_frame(const LaunchOptions& options, const ScreenSnapshot& frame) {
    auto started = Clock::now();
    TerminalHarness h(options);
    bool drawn = h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == frame; }, 10s);
    std::chrono::duration<double> elapsed = Clock::now() - started;
    return drawn ? elapsed.count() : -1.0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool parse_arguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            settings.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--binary" && i + 1 < argc) {
            settings.binary = argv[++i];
        } else if (arg == "--check") {
            settings.check = true;
        } else {
            std::cerr << "usage: startup_bench [--runs N] [--binary PATH] [--check]\n"
                         "  --check: exit 1 when the ratio misses the target\n";
            return false;
        }
    }
    return !settings.binary.empty();
}

struct Reference {
    ScreenSnapshot frame;
    std::string bytes;
    termios modes{};
};

// The first start gives the frame to wait for, its bytes and the terminal modes it drew under.
bool take_reference(const LaunchOptions& options, Reference& reference) {
    TerminalHarness h(options);
    if (!wait_for_menu(h)) {
        std::cerr << "the program did not draw its menu (or ended); the screen:\n"
                  << h.screen_dump();
        return false;
    }
    reference.frame = h.snapshot();
    reference.bytes = h.raw_output();
    reference.modes = h.current_termios();
    return true;
}

// Rounds of one program start and one cat start, in turn, so that drift of the machine meets both.
bool time_rounds(const LaunchOptions& program, const LaunchOptions& cat, const ScreenSnapshot& frame, int runs,
                 std::vector<double>& program_times, std::vector<double>& cat_times) {
    for (int i = 0; i < runs; ++i) {
        const double program_time = time_until_frame(program, frame);
        const double cat_time = time_until_frame(cat, frame);
        if (program_time < 0 || cat_time < 0) {
            std::cerr << (program_time < 0 ? "program" : "cat") << ": run " << i + 1 << " did not reach the frame\n";
            return false;
        }
        program_times.push_back(program_time);
        cat_times.push_back(cat_time);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
#ifdef ZANDREL_BINARY
    settings.binary = ZANDREL_BINARY;
#endif
    if (!parse_arguments(argc, argv, settings)) return 2;

    try {
        TempDirectory dir("zandrel-startup-bench");
        LaunchOptions program;
        program.program = settings.binary;
        program.working_directory = dir.path();
        Reference reference;
        if (!take_reference(program, reference)) return 2;
        dir.write_file("frame.bin", reference.bytes);

        LaunchOptions cat;
        cat.program = "/bin/cat";
        cat.args = {dir.file("frame.bin")};
        cat.working_directory = dir.path();
        cat.initial_termios = reference.modes;  // the same output processing as the program had

        std::vector<double> program_times, cat_times;
        // One untimed start of each warms the caches.
        time_until_frame(program, reference.frame);
        time_until_frame(cat, reference.frame);
        if (!time_rounds(program, cat, reference.frame, settings.runs, program_times, cat_times)) return 2;

        double program_median = median(program_times);
        double cat_median = median(cat_times);
        double ratio = program_median / cat_median;
        bool met = ratio <= TARGET_RATIO;
        std::printf("frame: %zu bytes\n", reference.bytes.size());
        std::printf("program to menu: median %.3f ms (min %.3f, max %.3f) over %d runs\n",
                    program_median * 1e3,
                    *std::min_element(program_times.begin(), program_times.end()) * 1e3,
                    *std::max_element(program_times.begin(), program_times.end()) * 1e3,
                    settings.runs);
        std::printf("cat of the frame: median %.3f ms (min %.3f, max %.3f) over %d runs\n",
                    cat_median * 1e3, *std::min_element(cat_times.begin(), cat_times.end()) * 1e3,
                    *std::max_element(cat_times.begin(), cat_times.end()) * 1e3, settings.runs);
        std::printf("startup ratio: %.2f (target at most %.1f) %s\n", ratio, TARGET_RATIO,
                    met ? "MET" : "MISSED");
        return settings.check && !met ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "startup_bench: " << error.what() << "\n";
        return 2;
    }
}
