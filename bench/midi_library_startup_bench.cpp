// Start-up of the full screen with the MIDI library installed and without it: the program, from
// exec in a pty to its fully drawn main menu, each start in a mount namespace of its own (unshare
// -rm) where the library's file is bound either onto itself (installed) or over by /dev/null (as
// good as not installed: the loader cannot open it), the same work in both. Starts of the two in
// turn; the ratio of the medians should be at most 1.02.
//   midi_library_startup_bench [--runs N]
#include "e2e/support/terminal_harness.hpp"
#include "menu_wait.hpp"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace zandrel::e2e;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double TARGET_RATIO = 1.02;

// The file the loader opens for the library's name, as the program asks for it; empty if none.
std::string library_file() {
    void* library = dlopen("librtmidi.so.6", RTLD_LAZY | RTLD_LOCAL);
    link_map* map = nullptr;
    if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    return map->l_name;
}

// The program started where `source` is bound over the library's file.
LaunchOptions start_with(const std::string& source, const std::string& library,
                         const std::string& directory) {
    LaunchOptions options;
    options.program = "/usr/bin/unshare";
    options.args = {"-rm", "/bin/sh", "-c",    "mount --bind \"$1\" \"$2\" && exec \"$3\"",
                    "sh",  source,    library, ZANDREL_BINARY};
    options.working_directory = directory;
    return options;
}

// One start, in seconds, until the menu is drawn; negative if it was not.
double time_until_menu(const LaunchOptions& options) {
    const auto started = Clock::now();
    TerminalHarness h(options);
    const bool drawn =
        h.wait_until([](const TerminalHarness& t) { return zandrel::bench::menu_ready(t); }, 10s);
    const std::chrono::duration<double> elapsed = Clock::now() - started;
    return drawn ? elapsed.count() : -1.0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 41;
    if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
    try {
        const std::string library = library_file();
        if (library.empty()) {
            std::cerr << "midi_library_startup_bench: the MIDI library is not installed\n";
            return 2;
        }
        TempDirectory dir("zandrel-midi-startup-bench");
        const LaunchOptions installed = start_with(library, library, dir.path());
        const LaunchOptions missing = start_with("/dev/null", library, dir.path());
        std::vector<double> with_library, without_library;
        time_until_menu(installed);  // one untimed start of each warms the caches
        time_until_menu(missing);
        for (int round = 0; round < runs; ++round) {
            const double with_time = time_until_menu(installed);
            const double without_time = time_until_menu(missing);
            if (with_time < 0 || without_time < 0) {
                std::cerr << "midi_library_startup_bench: a start did not draw its menu\n";
                return 2;
            }
            with_library.push_back(with_time);
            without_library.push_back(without_time);
        }
        const double with_median = median(with_library);
        const double without_median = median(without_library);
        const double ratio = with_median / without_median;
        std::printf(
            "to the menu, median of %d starts: with the MIDI library %.2f ms, without %.2f ms, "
            "ratio %.3f (target at most %.2f) %s\n",
            runs, with_median * 1e3, without_median * 1e3, ratio, TARGET_RATIO,
            ratio <= TARGET_RATIO ? "MET" : "MISSED");
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "midi_library_startup_bench: " << error.what() << "\n";
        return 2;
    }
}
