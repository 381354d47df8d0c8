// Shared and scripted use: instances appending to one RESULTS.TXT at once, a file-size limit, and
// what a script sees of each way a run goes wrong (the exit status, the line on standard error).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/conversion_model.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view VALUE_LABEL = "Actual NRPN Value =";
const std::string END_AT_THE_MENU =
    "zandrel: Input past end of file in line 10 of module ZANDREL_ at address 1A2F:00A0\n";
const std::string END_AT_THE_VALUE_PROMPT =
    "zandrel: Input past end of file in line 25 of module ZANDREL_ at address 1A2F:0190\n";
const std::string END_AT_THE_MSB_PROMPT =
    "zandrel: Input past end of file in line 35 of module ZANDREL_ at address 1A2F:0230\n";

std::string not_written(std::string_view why) {
    return "zandrel: RESULTS.TXT: could not be written: " + std::string(why) + "\n";
}

std::string local_disk() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// The record of a whole actual value.
std::string record_of(int value) {
    const int offset = value + 8192;
    return model::record_text(static_cast<float>(value), static_cast<float>(offset / 128),
                              static_cast<float>(offset % 128));
}

// Converts `values` on the data entry screen; the input then ends at the value prompt.
std::string input_converting(const std::vector<int>& values) {
    std::string in = "d\n";
    for (int value : values) in += std::to_string(value) + "\n";
    return in;
}

std::vector<int> values_from(int first, int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(first + i);
    return values;
}

// A fresh folder under `parent` (a disk or a tmpfs), removed with what it holds.
class Folder {
public:
    explicit Folder(const std::string& parent) {
        std::string pattern = parent + "/zandrel-shared-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp in " + parent + " failed");
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write_file(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Empty when the file does not exist.
    std::string read_file(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
};

// The program with no terminal in `dir`, input from `input_name`, standard error to `stderr_name`.
HeadlessLaunch headless(const Folder& dir, const std::string& input_name, const std::string& stderr_name) {
    HeadlessLaunch launch;
    launch.program = ZANDREL_BINARY;
    launch.working_directory = dir.path();
    launch.stdin_file = dir.file(input_name);
    launch.stderr_file = dir.file(stderr_name);
    return launch;
}

HeadlessEnd wait_for_end(HeadlessProcess& process, std::chrono::seconds timeout = 30s) {
    auto end = process.wait(scaled_timeout(timeout));
    if (!end) {
        ADD_FAILURE() << "the run did not end in time";
        return process.kill_now();
    }
    return *end;
}

// Every record in `results` is whole and is the next one of the instance whose values it holds,
// each instance converting `per_instance` values from INSTANCE_SPACING apart; returns how many.
constexpr int INSTANCE_SPACING = 1000;
constexpr int FIRST_VALUE = -8192;

std::size_t check_records(const std::string& results, int instances, int per_instance) {
    std::vector<int> next(static_cast<std::size_t>(instances), 0);
    std::size_t at = 0;
    std::size_t records = 0;
    while (at < results.size()) {
        if (results.compare(at, VALUE_LABEL.size(), VALUE_LABEL) != 0) {
            ADD_FAILURE() << "no record starts at byte " << at << ": " << printable(results.substr(at, 80));
            return records;
        }
        const int value = std::atoi(results.c_str() + at + VALUE_LABEL.size());
        const int instance = (value - FIRST_VALUE) / INSTANCE_SPACING;
        const int expected = FIRST_VALUE + instance * INSTANCE_SPACING + next[static_cast<std::size_t>(instance)];
        const std::string record = record_of(value);
        if (instance < 0 || instance >= instances || value != expected ||
            results.compare(at, record.size(), record) != 0) {
            ADD_FAILURE() << "record " << records << " at byte " << at << " is not the next of its instance "
                          << "(expected the value " << expected << "): " << printable(results.substr(at, 90));
            return records;
        }
        ++next[static_cast<std::size_t>(instance)];
        at += record.size();
        ++records;
    }
    for (int i = 0; i < instances; ++i) {
        EXPECT_EQ(next[static_cast<std::size_t>(i)], per_instance) << "records of instance " << i;
    }
    return records;
}

// Eight instances convert 200 values each from redirected input into one folder, all at once:
// every record arrives whole, once, in its instance's order, on a local disk and on a tmpfs.
TEST(SharedResultsFile, InstancesConvertingAtOnceKeepEveryRecordWhole) {
    constexpr int INSTANCES = 8;
    constexpr int VALUES = 200;
    for (const std::string& parent : {local_disk(), std::string("/dev/shm")}) {
        SCOPED_TRACE(parent);
        if (::access(parent.c_str(), W_OK) != 0) {
            std::cout << "[ skipped  ] " << parent << " cannot be written\n";
            continue;
        }
        Folder dir(parent);
        std::vector<std::unique_ptr<HeadlessProcess>> processes;
        for (int i = 0; i < INSTANCES; ++i) {
            const std::string name = std::to_string(i);
            dir.write_file("input" + name, input_converting(values_from(FIRST_VALUE + i * INSTANCE_SPACING, VALUES)));
        }
        for (int i = 0; i < INSTANCES; ++i) {
            const std::string name = std::to_string(i);
            processes.push_back(std::make_unique<HeadlessProcess>(headless(dir, "input" + name, "stderr" + name)));
        }
        for (int i = 0; i < INSTANCES; ++i) {
            SCOPED_TRACE("instance " + std::to_string(i));
            const HeadlessEnd end = wait_for_end(*processes[static_cast<std::size_t>(i)], 60s);
            EXPECT_TRUE(end.exited && end.code == 1) << "exit " << end.code << ", signal " << end.signal;
            // The input ran out at the value prompt; not one record was refused.
            EXPECT_EQ(dir.read_file("stderr" + std::to_string(i)), END_AT_THE_VALUE_PROMPT);
        }
        const std::string results = dir.read_file("RESULTS.TXT");
        EXPECT_EQ(check_records(results, INSTANCES, VALUES), static_cast<std::size_t>(INSTANCES * VALUES));
    }
}

// Under a file-size limit of 600 bytes seven records of 77 bytes fit; the eighth is cut at the
// limit, put back and reported as a full disk, as are the ones after it. The program is not killed.
TEST(SharedResultsFile, AFileSizeLimitIsAFullDisk) {
    const std::string prlimit = "/usr/bin/prlimit";
    if (::access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "no prlimit to set the limit with";
    Folder dir(local_disk());
    const std::vector<int> values = values_from(100, 10);
    dir.write_file("input", input_converting(values));
    HeadlessLaunch launch = headless(dir, "input", "stderr");
    launch.program = prlimit;
    launch.args = {"--fsize=600", "--", ZANDREL_BINARY};
    HeadlessProcess process(launch);
    const HeadlessEnd end = wait_for_end(process);
    EXPECT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    std::string expected;
    for (int i = 0; i < 7; ++i) expected += record_of(values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(dir.read_file("RESULTS.TXT"), expected);
    std::string refused;
    for (int i = 7; i < 10; ++i) refused += not_written("Disk full");
    EXPECT_EQ(dir.read_file("stderr"), refused + END_AT_THE_VALUE_PROMPT);
}

// Another process holds the results file's lock past the wait: the record is not written, the
// screen goes on, and the run ends with exit status 1 and the reason on standard error.
TEST(SharedResultsFile, ALockThatCannotBeHadInTimeLosesTheRecord) {
    Folder dir(local_disk());
    const std::string before = record_of(1);
    dir.write_file("RESULTS.TXT", before);
    const int holder = ::open(dir.file("RESULTS.TXT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    dir.write_file("input", input_converting({100}));
    HeadlessProcess process(headless(dir, "input", "stderr"));
    const HeadlessEnd end = wait_for_end(process);
    ::close(holder);
    EXPECT_TRUE(end.exited && end.code == 1) << "exit " << end.code << ", signal " << end.signal;
    EXPECT_GE(end.elapsed, 2900ms) << "the wait is a few seconds";
    EXPECT_EQ(dir.read_file("stderr"), not_written("Permission denied") + END_AT_THE_VALUE_PROMPT);
    EXPECT_EQ(dir.read_file("RESULTS.TXT"), before);
}

std::string setpriv_path() {
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

// One way a scripted run ends: what it is given, then its exit status, standard error and file.
struct EndingCase {
    const char* name;
    std::string input;
    std::function<void(const Folder&, HeadlessLaunch&)> prepare;
    int code;
    std::string standard_error;
    std::string results;  // RESULTS.TXT afterwards
};

TEST(ScriptedRunEnding, ExitStatusAndTheLineOnStandardError) {
    const bool root = ::geteuid() == 0;
    const std::string earlier = record_of(1);
    const std::vector<EndingCase> cases = {
        {"the farewell", "d\n100\n.1\nq\n", nullptr, 0, "", record_of(100)},
        {"input running out at the menu", "", nullptr, 1, END_AT_THE_MENU, ""},
        {"input running out after a record", "a\n64\n100\n", nullptr, 1, END_AT_THE_MSB_PROMPT, record_of(100)},
        {"a fatal run-time error: no command interpreter", "h\n",
         [](const Folder&, HeadlessLaunch& launch) {
             launch.args = {"COMSPEC=/nonexistent/command", ZANDREL_BINARY};
             launch.program = "/usr/bin/env";
         },
         1, "zandrel: Illegal function call in line 80 of module ZANDREL_ at address 1A2F:0500\n", ""},
        {"a read-only RESULTS.TXT", "d\n100\n-5\n",
         [root, earlier](const Folder& dir, HeadlessLaunch& launch) {
             dir.write_file("RESULTS.TXT", earlier);
             ::chmod(dir.file("RESULTS.TXT").c_str(), 0444);
             if (!root) return;
             ::chmod(dir.path().c_str(), 0755);  // a user of no privilege runs it
             launch.args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", ZANDREL_BINARY};
             launch.program = setpriv_path();
         },
         1, not_written("Path/File access error") + not_written("Path/File access error") + END_AT_THE_VALUE_PROMPT,
         earlier},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (root && setpriv_path().empty() && c.results == earlier) {
            std::cout << "[ skipped  ] running as root and setpriv is missing: no read-only file\n";
            continue;
        }
        Folder dir(local_disk());
        dir.write_file("input", c.input);
        HeadlessLaunch launch = headless(dir, "input", "stderr");
        if (c.prepare) c.prepare(dir, launch);
        HeadlessProcess process(launch);
        const HeadlessEnd end = wait_for_end(process);
        EXPECT_TRUE(end.exited) << "signal " << end.signal;
        EXPECT_EQ(end.code, c.code);
        EXPECT_EQ(dir.read_file("stderr"), c.standard_error);
        EXPECT_EQ(dir.read_file("RESULTS.TXT"), c.results);
    }
}

// The screen on a terminal, standard error to a file: the report is on the screen as always, and
// its line goes to standard error too. (With standard error on the screen's terminal nothing more
// is written there: the end-of-input tests check the rows below the report stay empty.)
TEST(ScriptedRunEnding, StandardErrorApartFromTheScreensTerminalGetsTheLine) {
    TempDirectory dir("zandrel-shared");
    dir.write_file("input.txt", "");
    LaunchOptions options;
    options.program = ZANDREL_BINARY;
    options.working_directory = dir.path();
    options.stdin_file = dir.file("input.txt");
    options.stderr_file = dir.file("stderr.txt");
    TerminalHarness h(options);
    const auto status = h.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << h.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 1) << h.screen_dump();
    EXPECT_EQ(h.row_text_trimmed(16), END_AT_THE_MENU.substr(9, END_AT_THE_MENU.size() - 10)) << h.screen_dump();
    EXPECT_EQ(dir.read_file("stderr.txt"), END_AT_THE_MENU);
}

}  // namespace
}  // namespace zandrel::e2e
