// Benchmark: how evenly play_tone returns while the farewell's 450 one-step tones play, against
// the ideal pace of one tone step (2048/1,193,180 s, 1.716 ms), on an idle or a loaded machine.
//
// Usage: tone_timing_bench [--silent] [--load N] [--require-sound]
//   --silent         time the silent timekeeping sink instead of the sound server
//   --load N         keep N busy processes spinning while the tones play (N = 0: none)
//   --require-sound  exit 3 when no sound server took the stream
// The capture half of the benchmark (the largest gap in the recorded sound) is
// bench/tone_capture_bench.sh, which runs this program as the player.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "posix/pulse_sink.hpp"
#include "sound/tone_generator.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double STEP_MS = 2048.0 * 1000.0 / 1'193'180.0;

std::vector<int> farewell_frequencies() {
    std::vector<int> frequencies;
    for (int start = 100; start <= 1000; start += 100)
        for (int f = start; f <= start + 200; f += 10) frequencies.push_back(f);
    for (int sweep = 0; sweep < 12; ++sweep)
        for (int f = 4000; f >= 200; f -= 200) frequencies.push_back(f);
    return frequencies;
}

std::vector<pid_t> start_load(int processes) {
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (child > 0) children.push_back(child);
    }
    return children;
}

void stop_load(const std::vector<pid_t>& children) {
    for (pid_t child : children) kill(child, SIGKILL);
    for (pid_t child : children) waitpid(child, nullptr, 0);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::lround(fraction * double(values.size() - 1)));
    return values[index];
}

void print_spread(const char* name, const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    std::printf("%-28s mean %7.3f  p50 %7.3f  p99 %7.3f  max %7.3f  (ms)\n", name, sum / double(values.size()),
                percentile(values, 0.5), percentile(values, 0.99), *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    bool silent = false;
    bool require_sound = false;
    int load = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--silent") silent = true;
        else if (arg == "--require-sound") require_sound = true;
        else if (arg == "--load" && i + 1 < argc) load = std::atoi(argv[++i]);
    }

    std::unique_ptr<zandrel::ToneSink> sink;
    const zandrel::PulseSink* pulse = nullptr;
    if (silent) {
        sink = std::make_unique<zandrel::TimekeepingSink>();
    } else {
        auto pulse_sink = std::make_unique<zandrel::PulseSink>();
        pulse = pulse_sink.get();
        sink = std::move(pulse_sink);
    }
    zandrel::ToneGenerator tones(std::move(sink));
    const std::vector<int> frequencies = farewell_frequencies();
    const std::vector<pid_t> load_processes = start_load(load);

    std::vector<Clock::time_point> returns;
    returns.reserve(frequencies.size());
    const Clock::time_point start = Clock::now();
    for (int f : frequencies) {
        tones.play_tone(f, returns.size() < 210 ? 0.06f : 0.05f);  // rising sweeps, then falling
        returns.push_back(Clock::now());
    }
    const Clock::time_point last_return = Clock::now();
    tones.finish();
    const Clock::time_point finished = Clock::now();
    stop_load(load_processes);

    const bool sounded = pulse && pulse->sounding();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("sink: %s, load: %d busy processes on %ld cores\n",
                silent ? "silent timekeeping" : (sounded ? "sound server" : "sound server absent: silent"), load,
                sysconf(_SC_NPROCESSORS_ONLN));

    // Past the opening burst (the sink's buffer filling), each return should come one step after
    // the one before. The deviation is measured from the straight line through the returns' median
    // offset, so a constant latency does not count.
    const std::size_t settle = std::min<std::size_t>(returns.size() / 4, 40);
    std::vector<double> intervals, offsets, deviations;
    for (std::size_t k = settle + 1; k < returns.size(); ++k) intervals.push_back(ms(returns[k] - returns[k - 1]));
    for (std::size_t k = settle; k < returns.size(); ++k) offsets.push_back(ms(returns[k] - start) - double(k) * STEP_MS);
    const double anchor = percentile(offsets, 0.5);
    for (double offset : offsets) deviations.push_back(std::abs(offset - anchor));

    std::printf("ideal step                   %7.3f ms\n", STEP_MS);
    print_spread("interval between returns", intervals);
    print_spread("|return - ideal schedule|", deviations);
    const auto late = std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 2.0 * STEP_MS; });
    std::printf("intervals over two steps     %ld of %zu\n", static_cast<long>(late), intervals.size());
    std::printf("450 calls                    %7.3f ms (ideal sound %7.3f ms)\n", ms(last_return - start),
                450.0 * STEP_MS);
    std::printf("finish (play out, drain)     %7.3f ms\n", ms(finished - last_return));
    return require_sound && !silent && !sounded ? 3 : 0;
}
