// The command run's POSIX part against a recording stand-in interpreter: the arguments, the
// environment, COMSPEC, the failures to start and how they are told apart, the exit status, and
// the signals around the child. (The sequence around the child is tested in command_run_test.)
#include "posix/command_runner.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/time.h>

#include "base/run_time_error.hpp"
#include "support/command_test_support.hpp"

extern char** environ;

namespace zandrel {
namespace {

using testing::ScopedVariable;
using testing::ScratchDirectory;

class CommandRunnerTest : public ::testing::Test {
protected:
    CommandRunnerTest()
        : stub_(directory_ / "interpreter"),
          log_(directory_ / "log"),
          comspec_("COMSPEC", stub_),
          stub_log_("ZANDREL_STUB_LOG", log_) {
        testing::write_program(stub_, testing::RECORDING_INTERPRETER);
    }

    std::string log() const { return testing::read_file(log_).value_or("<no log>"); }

    // The POSIX interpreter as the platform wires it, without a terminal.
    static CommandRun posix_run(SpawnFunction spawn = {}) {
        return CommandRun(std::make_unique<PosixCommandSystem>(std::move(spawn)), nullptr, {});
    }

    void expect_error(ErrorCode code, std::string_view command_line, CommandRun& runner) {
        try {
            runner.run_command(command_line, screen_);
            ADD_FAILURE() << "no run-time error for " << command_line;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.code(), code) << error.what();
        }
    }

    ScratchDirectory directory_;
    std::string stub_;
    std::string log_;
    ScopedVariable comspec_;
    ScopedVariable stub_log_;
    ScreenModel screen_;
};

TEST_F(CommandRunnerTest, InterpreterGetsTheSwitchAndTheWholeLineAsArguments) {
    CommandRun runner = posix_run();
    runner.run_command("EDIT.COM RESULTS.TXT", screen_);
    runner.run_command("DEL  RESULTS.TXT /P", screen_);
    EXPECT_EQ(log(), "argc=2\n[/C]\n[EDIT.COM RESULTS.TXT]\nargc=2\n[/C]\n[DEL  RESULTS.TXT /P]\n");

    std::filesystem::remove(log_);
    const std::string longest(124, 'X');  // the longest line there is
    runner.run_command(longest, screen_);
    EXPECT_EQ(log(), "argc=2\n[/C]\n[" + longest + "]\n");
}

TEST_F(CommandRunnerTest, ChildSeesACopyOfTheEnvironment) {
    const ScopedVariable mark("ZANDREL_TEST_MARK", "seen by the child");
    testing::write_program(stub_, "#!/bin/sh\necho \"$ZANDREL_TEST_MARK\" > \"$ZANDREL_STUB_LOG\"\n");
    CommandRun runner = posix_run();
    runner.run_command("EDIT.COM RESULTS.TXT", screen_);
    EXPECT_EQ(log(), "seen by the child\n");
}

// Only an entry that begins with exactly "COMSPEC=" names the interpreter, and the first one wins.
TEST_F(CommandRunnerTest, FirstExactComspecEntryNamesTheInterpreter) {
    std::vector<std::string> entries = {"comspec=/no/such/interpreter", "COMSPECX=/no/such/interpreter",
                                        "COMSPEC=" + stub_, "COMSPEC=/no/such/interpreter",
                                        "ZANDREL_STUB_LOG=" + log_};
    std::vector<char*> table;
    for (std::string& entry : entries) table.push_back(entry.data());
    table.push_back(nullptr);
    char** const saved = environ;
    environ = table.data();
    const std::string chosen = interpreter_path();
    const std::filesystem::path found = PosixCommandSystem().interpreter();
    CommandRun runner = posix_run();
    EXPECT_NO_THROW(runner.run_command("EDIT.COM RESULTS.TXT", screen_));
    environ = saved;
    EXPECT_EQ(chosen, stub_);
    EXPECT_EQ(found, stub_);
    EXPECT_EQ(log(), "argc=2\n[/C]\n[EDIT.COM RESULTS.TXT]\n");
}

// COMSPEC as a bare name is looked up on PATH as a shell looks up a command name: the first
// folder of PATH that has it wins, and the current directory counts only when PATH names it. A
// name with a slash is started as it is. Not found: the start fails.
TEST_F(CommandRunnerTest, BareInterpreterNameIsLookedUpOnPath) {
    for (const char* folder : {"first", "second", "here"}) std::filesystem::create_directory(directory_ / folder);
    for (const char* folder : {"first", "second"})
        testing::write_program(directory_ / folder + "/zandrel-picked",
                               "#!/bin/sh\necho " + std::string(folder) + " >> \"$ZANDREL_STUB_LOG\"\n");
    testing::write_program(directory_ / "second/zandrel-only-second", testing::RECORDING_INTERPRETER);
    testing::write_program(directory_ / "here/zandrel-only-here", testing::RECORDING_INTERPRETER);
    const testing::ScopedDirectory here(directory_ / "here");
    const std::string first_then_second = directory_ / "first" + ":" + (directory_ / "second");
    struct Case {
        std::string comspec;
        std::string path;
        std::string log;  // empty: the start fails
    };
    const std::vector<Case> cases = {
        {"zandrel-picked", first_then_second, "first\n"},
        {"zandrel-picked", directory_ / "second" + ":" + (directory_ / "first"), "second\n"},
        {"zandrel-only-second", first_then_second, "argc=2\n[/C]\n[EDIT.COM RESULTS.TXT]\n"},
        {"zandrel-only-here", first_then_second, ""},
        {"zandrel-only-here", first_then_second + ":", "argc=2\n[/C]\n[EDIT.COM RESULTS.TXT]\n"},
        {"./zandrel-only-here", first_then_second, "argc=2\n[/C]\n[EDIT.COM RESULTS.TXT]\n"},
        {"zandrel-nowhere", first_then_second, ""},
    };
    CommandRun runner = posix_run();
    for (const Case& c : cases) {
        SCOPED_TRACE("COMSPEC=" + c.comspec + " PATH=" + c.path);
        std::filesystem::remove(log_);
        const ScopedVariable comspec("COMSPEC", c.comspec);
        const ScopedVariable path("PATH", c.path);
        if (c.log.empty()) {
            expect_error(ErrorCode::IllegalFunctionCall, "EDIT.COM RESULTS.TXT", runner);
            EXPECT_FALSE(testing::exists(log_));
        } else {
            EXPECT_EQ(runner.run_command("EDIT.COM RESULTS.TXT", screen_), 0);
            EXPECT_EQ(log(), c.log);
        }
    }
}

// A start that fails for a missing, unrunnable or unnamed interpreter is an illegal function call.
TEST_F(CommandRunnerTest, InterpreterThatCannotStartIsIllegalFunctionCall) {
    testing::write_file(directory_ / "not-executable", "#!/bin/sh\n");
    testing::write_program(directory_ / "no-interpreter-line", "echo this text is no program\n");
    std::filesystem::create_directory(directory_ / "a-directory");
    CommandRun runner = posix_run();
    for (const std::string& interpreter :
         {std::string("/no/such/interpreter"), directory_ / "not-executable", directory_ / "no-interpreter-line",
          directory_ / "a-directory", std::string("no-such-interpreter-here")}) {
        SCOPED_TRACE("COMSPEC=" + interpreter);
        const ScopedVariable comspec("COMSPEC", interpreter);
        expect_error(ErrorCode::IllegalFunctionCall, "EDIT.COM RESULTS.TXT", runner);
    }
    // An empty COMSPEC names no interpreter at all.
    const ScopedVariable empty("COMSPEC", "");
    EXPECT_EQ(interpreter_path(), "");
    expect_error(ErrorCode::IllegalFunctionCall, "EDIT.COM RESULTS.TXT", runner);
}

TEST_F(CommandRunnerTest, TooLittleMemoryToStartIsOutOfMemory) {
    const std::vector<std::pair<int, ErrorCode>> cases = {
        {ENOMEM, ErrorCode::OutOfMemory}, {EAGAIN, ErrorCode::OutOfMemory}, {E2BIG, ErrorCode::IllegalFunctionCall}};
    for (const auto& [spawn_error, code] : cases) {
        const int error = spawn_error;
        SCOPED_TRACE(error);
        CommandRun runner =
            posix_run([error](pid_t*, const char*, const posix_spawnattr_t*, char* const*, char* const*) { return error; });
        expect_error(code, "EDIT.COM RESULTS.TXT", runner);
    }
}

// The interpreter's exit status comes back to the command run: its own, or 128 and the signal
// that ended it.
TEST_F(CommandRunnerTest, StartAndWaitGivesTheExitStatus) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM}};
    PosixCommandSystem system;
    for (const auto& [script, status] : cases) {
        SCOPED_TRACE(script);
        testing::write_program(stub_, "#!/bin/sh\n" + script + "\n");
        const ChildOutcome outcome = system.start_and_wait(stub_, "DEL RESULTS.TXT /P");
        EXPECT_EQ(outcome.start, ChildOutcome::Start::Ran);
        EXPECT_EQ(outcome.exit_status, status);
    }
}

// The child starts with every signal at its default disposition and none blocked, whatever
// this process ignores or blocks.
TEST_F(CommandRunnerTest, ChildStartsWithDefaultSignalsAndAnEmptyMask) {
    // exec: the shell's own brief blocking around a fork must not be what is read.
    testing::write_program(stub_, "#!/bin/sh\nexec grep -E '^Sig(Blk|Ign)' /proc/$$/status > \"$ZANDREL_STUB_LOG\"\n");
    struct sigaction ignore {}, saved_pipe {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved_pipe);
    sigset_t blocked, saved_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &blocked, &saved_mask);

    CommandRun runner = posix_run();
    runner.run_command("EDIT.COM RESULTS.TXT", screen_);

    ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGPIPE, &saved_pipe, nullptr);
    unsigned long long blocked_in_child = ~0ull;
    unsigned long long ignored_in_child = ~0ull;
    ASSERT_EQ(std::sscanf(log().c_str(), "SigBlk: %llx SigIgn: %llx", &blocked_in_child, &ignored_in_child), 2) << log();
    EXPECT_EQ(blocked_in_child, 0u);
    // glibc's spawn leaves its two internal signals (32 and 33) ignored; a program that uses them
    // sets them up itself.
    constexpr unsigned long long GLIBC_INTERNAL = (1ull << 31) | (1ull << 32);
    EXPECT_EQ(ignored_in_child & ~GLIBC_INTERNAL, 0u);
}

std::atomic<int> interrupts{0};
std::atomic<int> alarms{0};

// A Ctrl+C while the child runs belongs to the child; our own handler is back afterwards.
TEST_F(CommandRunnerTest, InterruptWhileTheChildRunsIsNotOurs) {
    testing::write_program(stub_, "#!/bin/sh\nkill -INT $PPID\nsleep 0.1\necho done > \"$ZANDREL_STUB_LOG\"\n");
    struct sigaction count {}, saved {};
    count.sa_handler = [](int) { ++interrupts; };
    sigemptyset(&count.sa_mask);
    ::sigaction(SIGINT, &count, &saved);
    interrupts = 0;

    CommandRun runner = posix_run();
    runner.run_command("DEL RESULTS.TXT /P", screen_);
    EXPECT_EQ(interrupts, 0);
    EXPECT_EQ(log(), "done\n");
    ::raise(SIGINT);
    EXPECT_EQ(interrupts, 1) << "the break handler is put back";
    ::sigaction(SIGINT, &saved, nullptr);
}

// Signals that interrupt the wait do not end it early.
TEST_F(CommandRunnerTest, WaitOutlastsInterruptedWaits) {
    testing::write_program(stub_, "#!/bin/sh\nsleep 0.3\necho done > \"$ZANDREL_STUB_LOG\"\n");
    struct sigaction tick {}, saved {};
    tick.sa_handler = [](int) { ++alarms; };
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = 0;  // no SA_RESTART: waitpid sees EINTR
    ::sigaction(SIGALRM, &tick, &saved);
    alarms = 0;
    itimerval timer{{0, 20000}, {0, 20000}};
    ::setitimer(ITIMER_REAL, &timer, nullptr);

    CommandRun runner = posix_run();
    runner.run_command("EDIT.COM RESULTS.TXT", screen_);

    timer = {};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    ::sigaction(SIGALRM, &saved, nullptr);
    EXPECT_GT(alarms, 0);
    EXPECT_EQ(log(), "done\n");
}

}  // namespace
}  // namespace zandrel
