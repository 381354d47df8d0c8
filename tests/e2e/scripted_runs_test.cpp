// Redirected runs of thousands of mixed entries through both conversion screens: RESULTS.TXT and
// standard output, byte for byte, against a model built on the exact references.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/support/entry_script.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;
using model::Place;

bool all_of_class(std::string_view text, std::string_view members) {
    return text.find_first_not_of(members) == std::string_view::npos;
}

// The line number that the fatal report quotes when the input has run out, if `tail` is that
// report: a line end, "Input past end of file in line N of module MMMMMMMM at address
// XXXX:XXXX" with an eight-character module name, a line end.
std::optional<int> end_of_input_report_line(std::string_view tail) {
    constexpr std::string_view START = "\nInput past end of file in line ";
    constexpr std::string_view MODULE = " of module ";
    constexpr std::string_view ADDRESS = " at address ";
    if (!tail.starts_with(START)) return std::nullopt;
    tail.remove_prefix(START.size());
    const std::size_t digits = tail.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos) return std::nullopt;
    const int line = std::stoi(std::string(tail.substr(0, digits)));
    tail.remove_prefix(digits);
    if (!tail.starts_with(MODULE) || tail.size() < MODULE.size() + 8) return std::nullopt;
    tail.remove_prefix(MODULE.size() + 8);
    if (!tail.starts_with(ADDRESS)) return std::nullopt;
    tail.remove_prefix(ADDRESS.size());
    constexpr std::string_view HEX = "0123456789ABCDEF";
    if (tail.size() != 10 || tail[4] != ':' || tail[9] != '\n') return std::nullopt;
    if (!all_of_class(tail.substr(0, 4), HEX) || !all_of_class(tail.substr(5, 4), HEX)) return std::nullopt;
    return line;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The first place where two byte strings differ, with some context, for a failure message.
std::string first_difference(const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    if (at == got.size() && at == expected.size()) return "equal";
    const std::size_t from = at < 120 ? 0 : at - 120;
    std::ostringstream out;
    out << "first difference at byte " << at << " (got " << got.size() << " bytes, expected "
        << expected.size() << ")\n  got:      " << printable(got.substr(from, 200))
        << "\n  expected: " << printable(expected.substr(from, 200));
    return out.str();
}

// What a run left behind is what the model says: the results file whole, standard output up to
// the last prompt, then the fatal report naming the line of that prompt.
void expect_run_matches(const EntryScript& script, const std::string& results, const std::string& output,
                        const std::string& results_before = "") {
    const std::string expected_results = results_before + script.session.results_file();
    EXPECT_TRUE(results == expected_results)
        << "RESULTS.TXT: " << first_difference(results, expected_results);

    const std::string& expected_output = script.session.standard_output();
    ASSERT_GE(output.size(), expected_output.size()) << first_difference(output, expected_output);
    EXPECT_TRUE(output.compare(0, expected_output.size(), expected_output) == 0)
        << "standard output: " << first_difference(output.substr(0, expected_output.size()), expected_output);
    const std::string tail = output.substr(expected_output.size());
    const std::optional<int> line = end_of_input_report_line(tail);
    ASSERT_TRUE(line.has_value()) << "ending: " << printable(tail);
    EXPECT_EQ(*line, script.session.end_of_input_line()) << printable(tail);
}

// The script reaches every kind of pass: enough records, restarts, refusals and returns.
void expect_mixed_enough(const EntryScript& script) {
    const model::Session& s = script.session;
    EXPECT_GT(s.records().size(), script.lines.size() / 3);
    EXPECT_GT(s.restarts(), 20);
    EXPECT_GT(s.refusals(), 100);
    EXPECT_GT(s.returns_to_menu(), 20);
    std::cout << "[ script   ] " << script.lines.size() << " entries, " << s.records().size() << " records, "
              << s.restarts() << " restarts, " << s.refusals() << " refused, " << s.returns_to_menu()
              << " returns to the menu\n";
}

class ScriptedRun : public ::testing::Test {
protected:
    // With no terminal, standard error holds one line: the fatal report that ended the run.
    void expect_end_named_on_standard_error(const EntryScript& script) {
        const std::string err = dir_.read_file("stderr.txt");
        ASSERT_TRUE(err.starts_with("zandrel: ")) << printable(err);
        EXPECT_EQ(end_of_input_report_line("\n" + err.substr(9)), script.session.end_of_input_line())
            << printable(err);
    }

    // Writes the script, runs the program on it with no terminal at all, and returns how it ended.
    // `unfinished` follows the last line end: a last line that never ends.
    HeadlessEnd run_headless(const EntryScript& script, LineEnds ends, const std::string& unfinished = "") {
        dir_.write_file("input.txt", script.bytes(ends, 99) + unfinished);
        HeadlessLaunch launch;
        launch.program = ZANDREL_BINARY;
        launch.working_directory = dir_.path();
        launch.stdin_file = dir_.file("input.txt");
        launch.stdout_file = dir_.file("stdout.txt");
        launch.stderr_file = dir_.file("stderr.txt");
        HeadlessProcess process(launch);
        auto end = process.wait(scaled_timeout(40s));
        if (!end) {
            ADD_FAILURE() << "the run did not end in time";
            return process.kill_now();
        }
        std::cout << "[ run      ] " << end->elapsed.count() << " s\n";
        return *end;
    }

    TempDirectory dir_{"zandrel-scripted"};
};

// The launcher really leaves the program without a terminal: no controlling terminal to open,
// and none of the three standard descriptors is one.
TEST_F(ScriptedRun, TheLauncherLeavesNoTerminal) {
    HeadlessLaunch launch;
    launch.program = "/bin/sh";
    launch.args = {"-c",
                   "if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi; "
                   "for fd in 0 1 2; do [ -t $fd ] && echo terminal $fd; done; echo done"};
    launch.stdout_file = dir_.file("probe.txt");
    HeadlessProcess process(launch);
    auto end = process.wait(scaled_timeout(10s));
    ASSERT_TRUE(end && end->exited);
    EXPECT_EQ(read_file(dir_.file("probe.txt")), "no-tty\ndone\n");
}

TEST(ScriptedRunChecks, TheEndingCheckReadsOnlyTheWholeReport) {
    const std::string report =
        "\nInput past end of file in line 35 of module ABCDEFGH at address 1A2F:0230\n";
    EXPECT_EQ(end_of_input_report_line(report), 35);
    EXPECT_FALSE(end_of_input_report_line(report.substr(1)));                     // no line end before
    EXPECT_FALSE(end_of_input_report_line(report.substr(0, report.size() - 1)));  // none after
    EXPECT_FALSE(end_of_input_report_line(report + "x"));
    EXPECT_FALSE(end_of_input_report_line(std::string(report).replace(49, 1, "")));   // 7-letter module
    EXPECT_FALSE(end_of_input_report_line(std::string(report).replace(71, 1, "a")));  // lower-case hex
    EXPECT_FALSE(end_of_input_report_line("\nOverflow in line 25 of module ABCDEFGH at address 1A2F:0230\n"));
}

// The input's last line has no line end, as Windows' editors leave it: its entry is taken as
// entered, and the input runs out at the prompt after it.
TEST_F(ScriptedRun, LfLineEndsWithNoTerminalEndingOnTheValuePrompt) {
    const EntryScript script = EntryScriptGenerator(20261).generate(4000, Place::Value);
    expect_mixed_enough(script);
    const HeadlessEnd end = run_headless(script, LineEnds::Lf, "100");
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    const std::string results = dir_.read_file("RESULTS.TXT");
    const std::string expected_results =
        script.session.results_file() + model::record_text(100.0F, 64.0F, 100.0F);
    EXPECT_TRUE(results == expected_results)
        << "RESULTS.TXT: " << first_difference(results, expected_results);
    const std::string output = dir_.read_file("stdout.txt");
    const std::string& before = script.session.standard_output();
    ASSERT_TRUE(output.starts_with(before + "100"))
        << first_difference(output.substr(0, before.size() + 3), before + "100");
    const std::string pass = output.substr(before.size() + 3);  // the next value prompt, then the report
    EXPECT_NE(pass.find("Enter actual NRPN value"), std::string::npos) << printable(pass);
    const std::size_t last_prompt = pass.rfind("? ");
    ASSERT_NE(last_prompt, std::string::npos) << printable(pass);
    EXPECT_EQ(end_of_input_report_line(pass.substr(last_prompt + 2)), 25) << printable(pass);
    expect_end_named_on_standard_error(script);
}

TEST_F(ScriptedRun, CrLfLineEndsWithNoTerminalEndingOnTheMsbPrompt) {
    const EntryScript script = EntryScriptGenerator(7001).generate(4000, Place::Msb);
    expect_mixed_enough(script);
    const HeadlessEnd end = run_headless(script, LineEnds::CrLf);
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    expect_run_matches(script, dir_.read_file("RESULTS.TXT"), dir_.read_file("stdout.txt"));
    expect_end_named_on_standard_error(script);
}

// Records go behind what an earlier run left in the file; the input ends at the menu.
TEST_F(ScriptedRun, MixedLineEndsAfterEarlierRecordsEndingAtTheMenu) {
    const std::string earlier = model::record_text(1.0F, 64.0F, 1.0F) + "notes typed by hand\r\n";
    dir_.write_file("RESULTS.TXT", earlier);
    const EntryScript script = EntryScriptGenerator(424242).generate(3000, Place::Menu);
    expect_mixed_enough(script);
    const HeadlessEnd end = run_headless(script, LineEnds::Mixed);
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    expect_run_matches(script, dir_.read_file("RESULTS.TXT"), dir_.read_file("stdout.txt"), earlier);
}

// A line longer than an entry may be, whose characters are placed in groups of sixteen: fifteen
// groups fill 240 places, the three groups of letters behind them do not fit and are refused whole,
// and the last twelve spaces fit again, so the entry reads 100. Typed one by one, the letters up to
// the 255th place would be taken and the entry would not be a number.
std::string long_entry_script() {
    const std::string line = "100" + std::string(237, ' ') + std::string(48, 'x') + std::string(12, ' ');
    return "d\n" + line + "\n.1\n";
}

// Writes `bytes` into the pipe one at a time with a pause after each, so that the reader finds
// at most one byte waiting whenever it looks; closes the pipe at the end.
void dribble(int pipe_fd, const std::string& bytes) {
    for (const char byte : bytes) {
        if (::write(pipe_fd, &byte, 1) != 1) break;  // the reader has gone
        std::this_thread::sleep_for(2ms);
    }
    ::close(pipe_fd);
}

// A pipe and a file give the same run, however slowly the pipe fills: every byte of a redirected
// input counts as waiting.
TEST_F(ScriptedRun, ASlowPipeGroupsALongEntryAsAFileDoes) {
    const std::string script = long_entry_script();
    dir_.write_file("input.txt", script);
    HeadlessLaunch launch;
    launch.program = ZANDREL_BINARY;
    launch.working_directory = dir_.path();
    launch.stdin_file = dir_.file("input.txt");
    launch.stdout_file = dir_.file("stdout-file.txt");
    std::optional<HeadlessEnd> from_file = HeadlessProcess(launch).wait(scaled_timeout(20s));
    ASSERT_TRUE(from_file && from_file->exited);
    const std::string results_from_file = dir_.read_file("RESULTS.TXT");
    ASSERT_EQ(results_from_file, model::record_text(100.0F, 64.0F, 100.0F)) << "the entry read 100";
    std::filesystem::remove(dir_.file("RESULTS.TXT"));

    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    launch.stdin_file = "/dev/fd/" + std::to_string(pipe_fds[0]);  // opened again by the child
    launch.stdout_file = dir_.file("stdout-pipe.txt");
    const auto former_sigpipe = std::signal(SIGPIPE, SIG_IGN);  // a reader that ends early
    HeadlessProcess process(launch);
    ::close(pipe_fds[0]);
    dribble(pipe_fds[1], script);
    std::signal(SIGPIPE, former_sigpipe);
    const std::optional<HeadlessEnd> from_pipe = process.wait(scaled_timeout(20s));
    ASSERT_TRUE(from_pipe && from_pipe->exited);

    EXPECT_EQ(dir_.read_file("RESULTS.TXT"), results_from_file);
    EXPECT_EQ(dir_.read_file("stdout-pipe.txt"), dir_.read_file("stdout-file.txt"));
    EXPECT_EQ(from_pipe->code, from_file->code);
}

struct ClosedStreamCase {
    const char* name;
    const char* closed;   // the shell's redirection that closes the stream
    const char* on_null;  // the same stream on /dev/null
    int exit_code;        // as documented: the input ends at a prompt either way
    bool record;          // the conversion of the script is logged
};

// A start with standard input, output or error closed runs as with that stream on /dev/null: no
// file the program opens takes the closed descriptor's place. Everything the two runs leave
// behind is the same, and the exit is the documented one.
TEST(ClosedStandardStreams, ARunWithAStreamClosedIsARunWithItOnDevNull) {
    const std::vector<ClosedStreamCase> cases = {
        {"standard input", "<&-", "</dev/null", 1, false},
        {"standard output", ">&-", ">/dev/null", 1, true},
        {"standard error", "2>&-", "2>/dev/null", 1, true},
    };
    for (const ClosedStreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct Run {
            TempDirectory dir{"zandrel-closed"};
            HeadlessEnd end;
        };
        const auto run_with = [](const char* redirection) {
            auto run = std::make_unique<Run>();
            run->dir.write_file("input.txt", "d\n100\n.1\n");
            HeadlessLaunch launch;
            launch.program = "/bin/sh";
            launch.args = {"-c", std::string("exec \"$0\" ") + redirection, ZANDREL_BINARY};
            launch.working_directory = run->dir.path();
            launch.stdin_file = run->dir.file("input.txt");
            launch.stdout_file = run->dir.file("stdout.txt");
            launch.stderr_file = run->dir.file("stderr.txt");
            HeadlessProcess process(launch);
            const std::optional<HeadlessEnd> end = process.wait(scaled_timeout(20s));
            run->end = end ? *end : process.kill_now();
            EXPECT_TRUE(end.has_value()) << redirection << ": the run did not end";
            return run;
        };
        const std::unique_ptr<Run> closed = run_with(c.closed);
        const std::unique_ptr<Run> on_null = run_with(c.on_null);

        EXPECT_TRUE(closed->end.exited) << "signal " << closed->end.signal;
        EXPECT_EQ(closed->end.code, c.exit_code);
        EXPECT_EQ(on_null->end.code, c.exit_code);
        for (const char* file : {"RESULTS.TXT", "stdout.txt", "stderr.txt"}) {
            EXPECT_EQ(printable(closed->dir.read_file(file)), printable(on_null->dir.read_file(file)))
                << file;
        }
        EXPECT_EQ(closed->dir.read_file("RESULTS.TXT"),
                  c.record ? model::record_text(100.0F, 64.0F, 100.0F) : "");
        if (std::string_view(c.closed) != "2>&-") {
            EXPECT_TRUE(
                closed->dir.read_file("stderr.txt").starts_with("zandrel: Input past end of file in line "))
                << printable(closed->dir.read_file("stderr.txt"));
        }
    }
}

// A standard output that refuses every write for good (a full disk) loses all the run shows: the
// run ends at the first refusal (the output is buffered, so after the first few conversions) with
// one line on standard error and exit status 1, without waiting for the output to take bytes it
// never will; the records written before stay as they are.
TEST(RefusedStandardOutput, AFullDiskThereEndsTheRunWithExitStatus1) {
    constexpr int CONVERSIONS = 500;
    TempDirectory dir{"zandrel-full-output"};
    std::string input;
    for (int i = 0; i < CONVERSIONS; ++i) input += "d\n100\n.1\n";
    dir.write_file("input.txt", input + "q\n");
    dir.write_file("RESULTS.TXT", "older records\r\n");
    HeadlessLaunch launch;
    launch.program = ZANDREL_BINARY;
    launch.working_directory = dir.path();
    launch.stdin_file = dir.file("input.txt");
    launch.stdout_file = "/dev/full";
    launch.stderr_file = dir.file("stderr.txt");
    HeadlessProcess process(launch);
    const std::optional<HeadlessEnd> end = process.wait(scaled_timeout(20s));
    if (!end) process.kill_now();
    ASSERT_TRUE(end.has_value()) << "the run did not end";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(dir.read_file("stderr.txt"), "zandrel: standard output could not be written\n");
    const std::string results = dir.read_file("RESULTS.TXT");
    const std::string record = model::record_text(100.0F, 64.0F, 100.0F);
    ASSERT_TRUE(results.starts_with("older records\r\n"));
    const std::size_t records = (results.size() - 15) / record.size();
    std::string whole = "older records\r\n";
    for (std::size_t i = 0; i < records; ++i) whole += record;
    EXPECT_EQ(results, whole) << "whole records only";
    EXPECT_LT(records, static_cast<std::size_t>(CONVERSIONS)) << "the run went on after the refusal";
}

// With a terminal to draw on (the input and standard output redirected, the screen on the
// controlling terminal) the run logs the same as without one.
TEST_F(ScriptedRun, RedirectedRunWithTheScreenOnATerminal) {
    const EntryScript script = EntryScriptGenerator(515).generate(1200, Place::Lsb);
    dir_.write_file("input.txt", script.bytes(LineEnds::Lf));
    LaunchOptions options;
    options.program = ZANDREL_BINARY;
    options.working_directory = dir_.path();
    options.stdin_file = dir_.file("input.txt");
    options.stdout_file = dir_.file("stdout.txt");
    TerminalHarness h(options);
    auto status = h.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << h.screen_dump();
    ASSERT_TRUE(status->exited) << h.screen_dump();
    EXPECT_EQ(status->code, 1);  // the input ran out at a prompt
    expect_run_matches(script, dir_.read_file("RESULTS.TXT"), dir_.read_file("stdout.txt"));
}

}  // namespace
}  // namespace zandrel::e2e
