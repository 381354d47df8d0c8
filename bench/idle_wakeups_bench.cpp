// Counts how often the program wakes up while it sits at its main menu in a pty (its context
// switches over a quiet period, all threads), against cat waiting for input on the same kind of
// pty. Target: no periodic wake-ups, at most one in the whole period, as the reference.
#include "e2e/support/terminal_harness.hpp"
#include "menu_wait.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace zandrel::e2e;
using zandrel::bench::wait_for_menu;
using namespace std::chrono_literals;

constexpr long TARGET_WAKEUPS = 1;

struct Settings {
    std::string binary;
    double seconds = 2.0;
    bool check = false;
};

// Voluntary and involuntary context switches of every thread of `pid`.
long context_switches(pid_t pid) {
    long total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// The wake-ups of the harness's program over `seconds` of quiet.
long wakeups_while_idle(TerminalHarness& h, double seconds) {
    const long before = context_switches(h.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return context_switches(h.pid()) - before;
}

bool parse_arguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--binary" && i + 1 < argc) {
            settings.binary = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            settings.seconds = std::max(0.1, std::atof(argv[++i]));
        } else if (arg == "--check") {
            settings.check = true;
        } else {
            std::cerr << "usage: idle_wakeups_bench [--binary PATH] [--seconds S] [--check]\n"
                         "  --check: exit 1 when the program wakes up more often than the target\n";
            return false;
        }
    }
    return !settings.binary.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
#ifdef ZANDREL_BINARY
    settings.binary = ZANDREL_BINARY;
#endif
    if (!parse_arguments(argc, argv, settings)) return 2;

    try {
        TempDirectory dir("zandrel-idle-bench");
        LaunchOptions program;
        program.program = settings.binary;
        program.working_directory = dir.path();
        TerminalHarness h(program);
        if (!wait_for_menu(h)) {
            std::cerr << "the program did not draw its menu (or ended); the screen:\n" << h.screen_dump();
            return 2;
        }
        const long program_wakeups = wakeups_while_idle(h, settings.seconds);

        LaunchOptions cat;
        cat.program = "/bin/cat";
        cat.working_directory = dir.path();
        TerminalHarness reference(cat);
        reference.wait_for_screen_stable(300ms, 10s);
        const long cat_wakeups = wakeups_while_idle(reference, settings.seconds);

        const bool met = program_wakeups <= TARGET_WAKEUPS;
        std::printf("idle at the main menu: %ld wake-ups in %.1f s (%.1f a second)\n", program_wakeups,
                    settings.seconds, static_cast<double>(program_wakeups) / settings.seconds);
        std::printf("cat waiting for input: %ld wake-ups in %.1f s (%.1f a second)\n", cat_wakeups,
                    settings.seconds, static_cast<double>(cat_wakeups) / settings.seconds);
        std::printf("idle wake-ups: %ld (target at most %ld) %s\n", program_wakeups, TARGET_WAKEUPS,
                    met ? "MET" : "MISSED");
        return settings.check && !met ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "idle_wakeups_bench: " << error.what() << "\n";
        return 2;
    }
}
