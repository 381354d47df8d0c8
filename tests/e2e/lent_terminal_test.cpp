// Signals that come while an outside command has the terminal: a stop and a resume leave the
// command's modes alone, and a hang-up ends the program at once.
#include "e2e/support/zandrel_run.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

// The stand-in interpreter: writes the terminal's modes to `before`, its parent's (the program's)
// process id to `ready`, waits for `go`, then writes the modes it has then to `after`.
std::string pausing_interpreter(const TempDirectory& stub) {
    return "#!/bin/sh\n"
           "stty -g > '" + stub.file("before") + "'\n"
           "echo $PPID > '" + stub.file("ready.tmp") + "'\n"
           "mv '" + stub.file("ready.tmp") + "' '" + stub.file("ready") + "'\n"
           "while [ ! -e '" + stub.file("go") + "' ]; do sleep 0.01; done\n"
           "stty -g > '" + stub.file("after.tmp") + "'\n"
           "mv '" + stub.file("after.tmp") + "' '" + stub.file("after") + "'\n";
}

std::string install_interpreter(const TempDirectory& stub, const std::string& script) {
    stub.write_file("interpreter", script);
    std::filesystem::permissions(stub.file("interpreter"), std::filesystem::perms::owner_all);
    return stub.file("interpreter");
}

// The one-letter state of process `pid` in /proc ("T" stopped, "S" sleeping, ...), or "" when it
// has gone.
std::string process_state(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= line.size() ? ""
                                                                            : line.substr(after_name + 2, 1);
}

std::string first_line(std::string text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

bool raw_modes(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

// Ctrl+Z while the help file's command runs, then fg: the program is a job of a shell with job
// control, so the stop is real. The command finds the modes it had before the stop, and once it
// has ended the program has its own again and goes on.
TEST(LentTerminal, CtrlZThenFgLeavesTheCommandItsModes) {
    TempDirectory stub{"zandrel-stub"};
    const std::string interpreter = install_interpreter(stub, pausing_interpreter(stub));
    ZandrelRun run([&](LaunchOptions& options, const TempDirectory& dir) {
        dir.write_file("ZANDREL.TXT", "help\n");
        options.program = "/bin/bash";
        options.args = {"-c", "set -m; \"$0\"; : > '" + stub.file("stopped") + "'; fg >/dev/null",
                        ZANDREL_BINARY};
        options.env["COMSPEC"] = interpreter;
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("h\r"));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness&) { return stub.exists("ready"); })) << h.screen_dump();
    const std::string program_pid = first_line(stub.read_file("ready"));

    ASSERT_TRUE(h.send("\x1a"));  // Ctrl+Z, in the command's cooked terminal: SIGTSTP to the job
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness&) {
        return stub.exists("stopped") && process_state(program_pid) != "T";
    })) << "the shell saw the job stop and has let it go on; program state " << process_state(program_pid);
    // A program that took the terminal back on the resume has done so by now.
    h.pump(300ms);
    stub.write_file("go", "");
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness&) { return stub.exists("after"); })) << h.screen_dump();
    EXPECT_EQ(stub.read_file("after"), stub.read_file("before")) << "the command's modes after fg";

    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    EXPECT_TRUE(raw_modes(h.current_termios()))
        << describe_termios_difference(h.termios_at_start(), h.current_termios());
    ASSERT_TRUE(h.send("d\r"));
    EXPECT_TRUE(wait_for_prompt(h, 1, VALUE_PROMPT)) << "the program goes on\n" << h.screen_dump();
}

// The terminal hangs up while a command runs (its window is closed): the kernel's SIGHUP ends the
// program at once, by that signal, as a SIGHUP sent by kill does, not when the command ends.
TEST(LentTerminal, AHangUpWhileACommandRunsEndsTheProgramBySighup) {
    TempDirectory stub{"zandrel-stub"};
    const std::string interpreter = install_interpreter(stub, pausing_interpreter(stub));
    ZandrelRun run([&](LaunchOptions& options, const TempDirectory& dir) {
        dir.write_file("ZANDREL.TXT", "help\n");
        options.env["COMSPEC"] = interpreter;
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("h\r"));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness&) { return stub.exists("ready"); })) << h.screen_dump();

    h.hang_up();
    // The command never ends on its own (it waits for a file no one writes), so only the hang-up
    // can end the program within the wait.
    const std::optional<ExitStatus> status = h.wait_exit(3s);
    ASSERT_TRUE(status.has_value()) << "the program still waits for the command";
    EXPECT_TRUE(status->signaled) << "exit code " << status->code;
    EXPECT_EQ(status->signal, SIGHUP);
}

}  // namespace
}  // namespace zandrel::e2e
