// Records per second that the program logs from a redirected input, against a plain loop doing the
// same file work per record on the same disk; and the program's peak memory for many records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/headless_run.hpp"

namespace {

using zandrel::e2e::HeadlessEnd;
using zandrel::e2e::HeadlessLaunch;
using zandrel::e2e::HeadlessProcess;
using Seconds = std::chrono::duration<double>;

constexpr double TARGET_RATIO = 0.8;
// Peak memory may differ by this much between a short and a long run and still count as flat.
constexpr long FLAT_MEMORY_SLACK_KIB = 512;
// The record of the value 100, 77 bytes: what the plain loop writes each time.
constexpr std::string_view RECORD =
    "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";

struct Settings {
    std::string binary = ZANDREL_BINARY;
    std::string dir = ".";          // the disk measured: by default the one the bench runs on
    std::string memory_dir;         // empty: /dev/shm when there is one, else `dir`
    long records = 3000;
    int rounds = 3;
    long memory_small = 10'000;
    long memory_large = 100'000;
    bool memory = true;
    bool check = false;
};

// A fresh directory inside `parent`, removed on destruction.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& parent) {
        std::string pattern = parent + "/results_rate_bench.XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp in " + parent + " failed");
        path_ = std::filesystem::absolute(pattern).string();
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Half the records on each screen: values on the data entry screen, then MSB and LSB pairs. The
// input ends at the MSB prompt, which ends the run with its fatal report.
std::string input_for(long records) {
    std::string in = "d\n";
    const long on_values = records / 2;
    for (long i = 0; i < on_values; ++i) in += std::to_string(i % 16384 - 8192) + "\n";
    in += ".1\na\n";
    for (long i = on_values; i < records; ++i) in += std::to_string(i % 128) + "\n" + std::to_string(i * 7 % 128) + "\n";
    return in;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

long count_records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    long n = 0;
    for (std::size_t at = text.find("Actual NRPN Value ="); at != std::string::npos;
         at = text.find("Actual NRPN Value =", at + 1))
        ++n;
    return n;
}

struct ProgramRun {
    Seconds elapsed{};
    long max_rss_kib = 0;
    long records = 0;
};

// The program on `records` records in `dir`, standard output to /dev/null, no terminal.
ProgramRun run_program(const Settings& settings, const std::string& dir, long records) {
    ScratchDirectory scratch(dir);
    write_file(scratch.file("input.txt"), input_for(records));
    HeadlessLaunch launch;
    launch.program = settings.binary;
    launch.working_directory = scratch.path();
    launch.stdin_file = scratch.file("input.txt");
    HeadlessProcess process(launch);
    const HeadlessEnd end = *process.wait(std::nullopt);
    // The input runs out at a prompt: the run ends with its report of the end of the input, status 1.
    if (!end.exited || end.code != 1) throw std::runtime_error("the program did not end with exit code 1");
    ProgramRun run;
    run.elapsed = end.elapsed;
    run.max_rss_kib = end.usage.ru_maxrss;
    run.records = count_records(scratch.file("RESULTS.TXT"));
    if (run.records != records) {
        throw std::runtime_error("the program logged " + std::to_string(run.records) + " records, not " +
                                 std::to_string(records));
    }
    return run;
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The same per-record file work, done plainly: open, read the last 128 bytes, write one record at
// the end, flush it to the disk, close.
Seconds run_plain_loop(const std::string& dir, long records) {
    ScratchDirectory scratch(dir);
    const std::string path = scratch.file("RESULTS.TXT");
    char tail[128];
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < records; ++i) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        check(fd >= 0, "open");
        struct stat status {};
        check(::fstat(fd, &status) == 0, "fstat");
        const off_t window = std::min<off_t>(status.st_size, sizeof tail);
        check(::pread(fd, tail, static_cast<std::size_t>(window), status.st_size - window) == window, "pread");
        const void* mark = std::memchr(tail, 26, static_cast<std::size_t>(window));
        const off_t at = mark ? status.st_size - window + (static_cast<const char*>(mark) - tail) : status.st_size;
        check(::pwrite(fd, RECORD.data(), RECORD.size(), at) == static_cast<ssize_t>(RECORD.size()), "pwrite");
        check(::fdatasync(fd) == 0, "fdatasync");
        check(::close(fd) == 0, "close");
    }
    return std::chrono::steady_clock::now() - started;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool parse_arguments(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--binary" && has_value) s.binary = argv[++i];
        else if (arg == "--dir" && has_value) s.dir = argv[++i];
        else if (arg == "--memory-dir" && has_value) s.memory_dir = argv[++i];
        else if (arg == "--records" && has_value) s.records = std::max(2L, std::atol(argv[++i]));
        else if (arg == "--rounds" && has_value) s.rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--memory-small" && has_value) s.memory_small = std::max(2L, std::atol(argv[++i]));
        else if (arg == "--memory-large" && has_value) s.memory_large = std::max(2L, std::atol(argv[++i]));
        else if (arg == "--no-memory") s.memory = false;
        else if (arg == "--check") s.check = true;
        else {
            std::cerr << "usage: results_rate_bench [--binary PATH] [--dir DIR] [--records N] [--rounds N]\n"
                         "       [--memory-dir DIR] [--memory-small N] [--memory-large N] [--no-memory] [--check]\n"
                         "--check: exit code 1 when the rate ratio is below "
                      << TARGET_RATIO << " or peak memory grows with the records\n";
            return false;
        }
    }
    return true;
}

// Rounds alternate the program and the plain loop, so that both meet the same state of the disk.
bool measure_rate(const Settings& s) {
    std::vector<double> program_rates;
    std::vector<double> plain_rates;
    for (int round = 0; round < s.rounds; ++round) {
        const ProgramRun run = run_program(s, s.dir, s.records);
        program_rates.push_back(static_cast<double>(s.records) / run.elapsed.count());
        plain_rates.push_back(static_cast<double>(s.records) / run_plain_loop(s.dir, s.records).count());
        std::printf("round %d: program %.0f records/s, plain loop %.0f records/s\n", round + 1,
                    program_rates.back(), plain_rates.back());
    }
    const double program = median(program_rates);
    const double plain = median(plain_rates);
    const double ratio = program / plain;
    std::printf("records per second in %s (%ld records, both screens, median of %d):\n", s.dir.c_str(),
                s.records, s.rounds);
    std::printf("  program %.0f, plain loop %.0f, ratio %.3fx (target >= %.1fx): %s\n", program, plain, ratio,
                TARGET_RATIO, ratio >= TARGET_RATIO ? "met" : "MISSED");
    return ratio >= TARGET_RATIO;
}

bool measure_memory(const Settings& s) {
    std::string dir = s.memory_dir;
    if (dir.empty()) dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : s.dir;
    const ProgramRun small = run_program(s, dir, s.memory_small);
    const ProgramRun large = run_program(s, dir, s.memory_large);
    const long growth = large.max_rss_kib - small.max_rss_kib;
    const bool flat = growth <= FLAT_MEMORY_SLACK_KIB;
    std::printf("peak memory (ru_maxrss) in %s:\n", dir.c_str());
    std::printf("  %ld records: %ld KiB (%.2f s)\n", small.records, small.max_rss_kib, small.elapsed.count());
    std::printf("  %ld records: %ld KiB (%.2f s)\n", large.records, large.max_rss_kib, large.elapsed.count());
    std::printf("  growth %ld KiB (flat when <= %ld KiB): %s\n", growth, FLAT_MEMORY_SLACK_KIB,
                flat ? "flat" : "GROWS");
    return flat;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parse_arguments(argc, argv, settings)) return 2;
    try {
        bool ok = measure_rate(settings);
        if (settings.memory) ok = measure_memory(settings) && ok;
        return settings.check && !ok ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "results_rate_bench: %s\n", e.what());
        return 2;
    }
}
