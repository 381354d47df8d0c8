// A test program that is killed (a CI deadline's SIGTERM that ctest passes on, a SIGKILL) leaves
// none of the programs its harnesses started running: each dies with it.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"
#include "support/child_lifetime.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

// Stands for a test program: starts zandrel through a harness, tells its process id, then waits
// to be killed. Returns the stand-in's and zandrel's process ids.
std::optional<std::pair<pid_t, pid_t>> start_stand_in(const std::function<pid_t()>& start_zandrel) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t test = ::getpid();
    const pid_t stand_in = ::fork();
    if (stand_in == 0) {
        testing::die_with_test(test);
        const pid_t zandrel = start_zandrel();
        const ssize_t ignored = ::write(report[1], &zandrel, sizeof zandrel);
        (void)ignored;
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t zandrel = -1;
    const ssize_t got = ::read(report[0], &zandrel, sizeof zandrel);
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof zandrel)) return std::nullopt;
    return std::make_pair(stand_in, zandrel);
}

// Waits, within `limit`, for the orphan `pid` (this process's, as the subreaper) to end and reaps
// it; its wait status, or nullopt while it still runs.
std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

TEST(ChildLifetime, KillingTheTestProgramLeavesNoProgramOfItsHarnessesRunning) {
    int input[2];  // never written: zandrel waits for its first key
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    const std::string waiting_input = "/dev/fd/" + std::to_string(input[0]);
    const struct {
        const char* name;
        std::function<pid_t()> start_zandrel;
    } harnesses[] = {
        {"headless", [&] {
             HeadlessLaunch launch;
             launch.program = ZANDREL_BINARY;
             launch.stdin_file = waiting_input;
             return (new HeadlessProcess(launch))->pid();  // the stand-in never ends it
         }},
        {"terminal", [] {
             LaunchOptions options;
             options.program = ZANDREL_BINARY;
             return (new TerminalHarness(options))->pid();
         }},
    };
    // The orphans come to this process, which can then see them end and reap them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const auto& harness : harnesses) {
        SCOPED_TRACE(harness.name);
        const auto started = start_stand_in(harness.start_zandrel);
        ASSERT_TRUE(started.has_value());
        const auto [stand_in, zandrel] = *started;
        ASSERT_EQ(::kill(zandrel, 0), 0) << "zandrel is running";
        ::kill(stand_in, SIGKILL);
        ::waitpid(stand_in, nullptr, 0);

        const std::optional<int> end = reap_within(zandrel, scaled_timeout(10s));
        EXPECT_TRUE(end.has_value()) << "zandrel still runs after its test program was killed";
        if (!end) {
            ::kill(zandrel, SIGKILL);
            ::waitpid(zandrel, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(input[0]);
    ::close(input[1]);
}

}  // namespace
}  // namespace zandrel::e2e
