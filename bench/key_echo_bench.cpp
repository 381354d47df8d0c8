// Key echo latency in a pseudo-terminal: the time from a typed key to its echo, for the program
// at its value prompt against cat in raw mode on the same kind of pty. Both run at once, each in a
// pty of its own; keys go to them in turn, one to the program, one to cat, so that the machine's
// drift meets both alike. The keys are a digit and then a backspace, again and again, so the entry
// stays short; the digits are timed, from the write of the key to the read that brings its glyph
// back, and each answer is read to its end before the next key. Targets: the program's median and
// 99th percentile at most 1.05x cat's. --also PATH times another build of the program in the same
// turns (a build from before a change), beside the same cat.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/screen_texts.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double TARGET_RATIO = 1.05;
using zandrel::e2e::MENU_PROMPT;
using zandrel::e2e::VALUE_PROMPT;
constexpr char DIGIT = '1';
constexpr char BACKSPACE = 0x7f;

struct Settings {
    std::string binary;
    std::string also;
    int keys = 2000;
    bool check = false;
};

// One process in a pty of 25 rows by 80 columns; killed and reaped on destruction.
class PtyProcess {
public:
    PtyProcess(const std::vector<std::string>& argv, bool raw) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        termios modes{};
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        ::tcgetattr(slave, &modes);
        if (raw) ::cfmakeraw(&modes);
        ::tcsetattr(slave, TCSANOW, &modes);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::close(slave);
            ::close(master_);
            ::setenv("TERM", "xterm-256color", 1);
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(slave);
    }
    ~PtyProcess() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(master_);
    }
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    void type(char key) const {
        if (::write(master_, &key, 1) != 1) throw std::runtime_error("write to the pty failed");
    }
    // Reads what arrives within `wait`; false when nothing came.
    bool read_some(std::chrono::milliseconds wait) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) throw std::runtime_error("the process in the pty ended");
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // Reads until `text` has arrived and then nothing more for `quiet`.
    void wait_for(std::string_view text, std::chrono::milliseconds quiet) {
        const Clock::time_point give_up = Clock::now() + 10s;
        while (output_.find(text) == std::string::npos) {
            if (Clock::now() > give_up) throw std::runtime_error("no \"" + std::string(text) + "\" within 10 s");
            read_some(100ms);
        }
        settle(quiet);
    }
    void settle(std::chrono::milliseconds quiet) {
        while (read_some(quiet)) {
        }
    }
    // Seconds from typing `key` to the read that brings `glyph` back; the answer is then read to
    // its end (nothing more for a millisecond).
    double time_echo(char key, char glyph) {
        output_.clear();
        const Clock::time_point typed = Clock::now();
        type(key);
        while (output_.find(glyph) == std::string::npos) {
            if (!read_some(5000ms)) throw std::runtime_error("no echo within 5 s");
        }
        const std::chrono::duration<double> elapsed = Clock::now() - typed;
        settle(1ms);
        return elapsed.count();
    }
    void answer_key(char key) {
        type(key);
        if (!read_some(5000ms)) throw std::runtime_error("no answer to a key within 5 s");
        settle(1ms);
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

bool parse_arguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--binary" && i + 1 < argc) {
            settings.binary = argv[++i];
        } else if (arg == "--also" && i + 1 < argc) {
            settings.also = argv[++i];
        } else if (arg == "--keys" && i + 1 < argc) {
            settings.keys = std::max(10, std::atoi(argv[++i]));
        } else if (arg == "--check") {
            settings.check = true;
        } else {
            std::cerr << "usage: key_echo_bench [--binary PATH] [--also PATH] [--keys N] [--check]\n"
                         "  --check: exit 1 when the median or the 99th percentile misses the target\n";
            return false;
        }
    }
    return !settings.binary.empty();
}

void print_line(const char* name, const std::vector<double>& times) {
    std::printf("%-8s min %.1f  median %.1f  p99 %.1f  max %.1f us over %zu keys\n", name,
                quantile(times, 0) * 1e6, quantile(times, 0.5) * 1e6, quantile(times, 0.99) * 1e6,
                quantile(times, 1) * 1e6, times.size());
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
#ifdef ZANDREL_BINARY
    settings.binary = ZANDREL_BINARY;
#endif
    if (!parse_arguments(argc, argv, settings)) return 2;
    try {
        char scratch[] = "/tmp/zandrel-key-echo.XXXXXX";
        if (!::mkdtemp(scratch) || ::chdir(scratch) != 0) throw std::runtime_error("no scratch folder");
        PtyProcess program({settings.binary}, false);
        PtyProcess cat({"/bin/cat"}, true);
        std::optional<PtyProcess> also;
        if (!settings.also.empty()) also.emplace(std::vector<std::string>{settings.also}, false);
        for (PtyProcess* at_prompt : {&program, also ? &*also : nullptr}) {
            if (!at_prompt) continue;
            at_prompt->wait_for(MENU_PROMPT, 300ms);
            at_prompt->type('d');
            at_prompt->type('\r');
            at_prompt->wait_for(VALUE_PROMPT, 300ms);
        }

        std::vector<double> program_times;
        std::vector<double> cat_times;
        std::vector<double> also_times;
        for (int i = 0; i < 50; ++i) {  // warm-up, untimed
            program.time_echo(DIGIT, DIGIT);
            program.answer_key(BACKSPACE);
            cat.time_echo(DIGIT, DIGIT);
            cat.answer_key(BACKSPACE);
            if (also) {
                also->time_echo(DIGIT, DIGIT);
                also->answer_key(BACKSPACE);
            }
        }
        for (int i = 0; i < settings.keys; ++i) {
            program_times.push_back(program.time_echo(DIGIT, DIGIT));
            cat_times.push_back(cat.time_echo(DIGIT, DIGIT));
            if (also) also_times.push_back(also->time_echo(DIGIT, DIGIT));
            program.answer_key(BACKSPACE);
            cat.answer_key(BACKSPACE);
            if (also) also->answer_key(BACKSPACE);
        }
        ::rmdir(scratch);

        print_line("program", program_times);
        print_line("cat", cat_times);
        if (also) {
            print_line("also", also_times);
            std::printf("also / cat: median %.3fx, p99 %.3fx\n",
                        quantile(also_times, 0.5) / quantile(cat_times, 0.5),
                        quantile(also_times, 0.99) / quantile(cat_times, 0.99));
        }
        const double median_ratio = quantile(program_times, 0.5) / quantile(cat_times, 0.5);
        const double p99_ratio = quantile(program_times, 0.99) / quantile(cat_times, 0.99);
        const bool met = median_ratio <= TARGET_RATIO && p99_ratio <= TARGET_RATIO;
        std::printf("program / cat: median %.3fx, p99 %.3fx (target at most %.2fx) %s\n", median_ratio, p99_ratio,
                    TARGET_RATIO, met ? "MET" : "MISSED");
        return settings.check && !met ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "key_echo_bench: " << error.what() << "\n";
        return 2;
    }
}
