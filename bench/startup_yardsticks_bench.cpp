// Times start-up to a drawn main menu in a pty, the program against the dynamically linked tools
// a user could pick instead: dialog and whiptail showing a menu of the same six choices, and a
// minimal ncurses program drawing the same fourteen rows. The contenders start in turn, round by
// round (in a rotating order), so each round's ratios hold while the machine's speed drifts; the
// median and spread of the per-round ratios are printed. Each start is timed twice over, in two
// harnesses: until the screen, parsed through libvterm on every read, equals the frame; and until
// the bytes of the frame have arrived, read from the pty and only counted (the first start counts
// them), which leaves out the parsing. Other builds of the program (e.g. one with the C++ runtime
// linked in) join with --also NAME=PATH; --show prints each drawn frame.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/support/terminal_harness.hpp"
#include "menu_wait.hpp"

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

struct Contender {
    std::string name;
    LaunchOptions launch;
    bool is_program = false;  // the program under test, waited for through its menu prompt
    ScreenSnapshot frame;     // the drawn menu, taken from an untimed first start
    std::size_t frame_bytes = 0;  // the bytes that first start had sent by then
    std::vector<double> times;
    std::vector<double> byte_times;
};

// The six choices of the main menu, as a dialog or whiptail menu.
std::vector<std::string> menu_arguments() {
    return {"--title",
            "Zandrel v1.0",
            "--menu",
            "Select option",
            "16",
            "78",
            "6",
            "D",
            "Calculate Data Entry MSB # and Data Entry LSB # (Actual NRPN Value)",
            "A",
            "Calculate Actual NRPN Value (Data Entry MSB # and LSB #)",
            "R",
            "View Results File from Previous Calculations (Results.txt)",
            "F",
            "Delete Results File from Previous Calculations (Results.txt)",
            "H",
            "View Help and Readme File (Zandrel.txt)",
            "Q",
            "Quit"};
}

// The first start: the screen once it is drawn and has settled, to be waited for in timed starts.
bool take_frame(Contender& contender, bool show) {
    TerminalHarness h(contender.launch);
    const bool drawn =
        contender.is_program
            ? zandrel::bench::wait_for_menu(h)
            : h.wait_until([](const TerminalHarness& t) { return !t.screen_text().empty(); }, 10s) &&
                  h.wait_for_screen_stable(300ms, 10s) && h.running();
    if (!drawn) {
        std::cerr << contender.name << " drew no menu; the screen:\n" << h.screen_dump();
        return false;
    }
    contender.frame = h.snapshot();
    contender.frame_bytes = h.bytes_received();
    if (show) std::cout << contender.name << ":\n" << h.screen_dump() << "\n";
    return true;
}

// One start, in seconds, from just before the pty is made until the screen equals the frame.
double time_until_frame(const Contender& contender) {
    const auto started = Clock::now();
    TerminalHarness h(contender.launch);
    const bool drawn =
        h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == contender.frame; }, 10s);
    const std::chrono::duration<double> elapsed = Clock::now() - started;
    return drawn ? elapsed.count() : -1.0;
}

// One start, in seconds, from just before the pty is made until the frame's bytes have arrived,
// with the environment the harness gives; the program is killed and reaped after.
double time_until_bytes(const Contender& contender) {
    const LaunchOptions& launch = contender.launch;
    std::vector<std::string> words = {launch.program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto started = Clock::now();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(launch.rows);
    size.ws_col = static_cast<unsigned short>(launch.cols);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return -1.0;
    if (pid == 0) {
        if (!launch.working_directory.empty() && ::chdir(launch.working_directory.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LINES", "COLUMNS"}) ::unsetenv(name);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::size_t received = 0;
    char chunk[4096];
    const auto deadline = started + 10s;
    while (received < contender.frame_bytes && Clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
    }
    const std::chrono::duration<double> elapsed = Clock::now() - started;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return received >= contender.frame_bytes ? elapsed.count() : -1.0;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

Contender program_contender(const std::string& name, const std::string& binary, const std::string& folder) {
    Contender c;
    c.name = name;
    c.launch.program = binary;
    c.launch.working_directory = folder;
    c.is_program = true;
    return c;
}

Contender tool_contender(const std::string& name, const std::string& binary, std::vector<std::string> args,
                         const std::string& folder) {
    Contender c;
    c.name = name;
    c.launch.program = binary;
    c.launch.args = std::move(args);
    c.launch.working_directory = folder;
    return c;
}

void print_summary(const std::vector<Contender>& contenders, int rounds,
                   std::vector<double> Contender::*times, const char* harness) {
    std::printf("%s:\n", harness);
    for (const Contender& c : contenders) {
        const std::vector<double>& t = c.*times;
        std::printf("%-24s median %7.3f ms (min %.3f, max %.3f)\n", c.name.c_str(), quantile(t, 0.5) * 1e3,
                    *std::min_element(t.begin(), t.end()) * 1e3, *std::max_element(t.begin(), t.end()) * 1e3);
    }
    std::printf("per-round ratios over %d rounds (median [quartiles] min..max):\n", rounds);
    const auto print_ratios = [&](const Contender& program, const Contender& yardstick) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < (program.*times).size(); ++i)
            ratios.push_back((program.*times)[i] / (yardstick.*times)[i]);
        std::printf("  %s / %s: %.2f [%.2f, %.2f] %.2f..%.2f\n", program.name.c_str(), yardstick.name.c_str(),
                    quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    };
    for (const Contender& program : contenders) {
        if (!program.is_program) continue;
        for (const Contender& yardstick : contenders) {
            if (!yardstick.is_program) print_ratios(program, yardstick);
        }
    }
    // Each other build of the program against the first, round by round.
    for (std::size_t k = 1; k < contenders.size() && contenders[k].is_program; ++k)
        print_ratios(contenders[k], contenders.front());
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary;
#ifdef ZANDREL_BINARY
    binary = ZANDREL_BINARY;
#endif
    std::vector<std::string> also;
    int rounds = 31;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--binary" && i + 1 < argc) {
            binary = argv[++i];
        } else if (arg == "--also" && i + 1 < argc &&
                   std::string(argv[i + 1]).find('=') != std::string::npos) {
            also.emplace_back(argv[++i]);
        } else if (arg == "--show") {
            show = true;
        } else {
            std::cerr << "usage: startup_yardsticks_bench [--rounds N] [--binary PATH] [--also NAME=PATH]... "
                         "[--show]\n";
            return 2;
        }
    }

    try {
        TempDirectory dir("zandrel-yardsticks-bench");
        std::vector<Contender> contenders = {program_contender("zandrel", binary, dir.path())};
        for (const std::string& named : also) {
            const std::size_t equals = named.find('=');
            contenders.push_back(
                program_contender(named.substr(0, equals), named.substr(equals + 1), dir.path()));
        }
        contenders.push_back(tool_contender("dialog", ZANDREL_DIALOG, menu_arguments(), dir.path()));
        contenders.push_back(tool_contender("whiptail", ZANDREL_WHIPTAIL, menu_arguments(), dir.path()));
        contenders.push_back(tool_contender("ncurses menu", ZANDREL_NCURSES_MENU, {}, dir.path()));

        for (Contender& c : contenders) {
            if (!take_frame(c, show)) return 2;
            time_until_frame(c);  // one untimed start more warms the caches
            time_until_bytes(c);
        }
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < contenders.size(); ++k) {
                Contender& c = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
                const double t = time_until_frame(c);
                if (t < 0) {
                    std::cerr << c.name << ": round " << round + 1 << " did not reach the frame\n";
                    return 2;
                }
                c.times.push_back(t);
                const double b = time_until_bytes(c);
                if (b < 0) {
                    std::cerr << c.name << ": round " << round + 1 << " did not send the frame's bytes\n";
                    return 2;
                }
                c.byte_times.push_back(b);
            }
        }
        print_summary(contenders, rounds, &Contender::times, "until the screen equals the frame (libvterm)");
        print_summary(contenders, rounds, &Contender::byte_times, "until the frame's bytes have arrived");
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "startup_yardsticks_bench: " << error.what() << "\n";
        return 2;
    }
}
