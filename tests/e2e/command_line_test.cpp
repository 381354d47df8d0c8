// The command line as a user at a shell meets it: --help and --version answer on standard output,
// anything else is a usage error on standard error; none of them touches the terminal.
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

struct Answer {
    int status = -1;
    std::string out;
    std::string err;
};

Answer run_with(const std::vector<std::string>& args, const std::string& stdout_file = "") {
    TempDirectory dir{"zandrel-options"};
    HeadlessLaunch launch;
    launch.program = ZANDREL_BINARY;
    launch.args = args;
    launch.working_directory = dir.path();
    launch.stdout_file = stdout_file.empty() ? dir.file("out") : stdout_file;
    launch.stderr_file = dir.file("err");
    HeadlessProcess process(launch);
    const std::optional<HeadlessEnd> end = process.wait(std::chrono::seconds(10));
    Answer answer;
    if (end && end->exited) answer.status = end->code;
    answer.out = stdout_file.empty() ? dir.read_file("out") : "";
    answer.err = dir.read_file("err");
    EXPECT_FALSE(dir.exists("RESULTS.TXT"));
    return answer;
}

// Lines of `text` that do not fit a terminal of 80 columns, and how many lines it has.
int line_count_fitting_80_columns(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    for (; std::getline(lines, line); ++count) EXPECT_LT(line.size(), 80u) << "fits a terminal: " << line;
    return count;
}

TEST(CommandLine, HelpIsAUsageTextOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Answer answer = run_with({option});
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.err, "");
        EXPECT_TRUE(answer.out.starts_with("Usage: zandrel")) << answer.out;
        // It speaks of what a user needs to run and script the program: the keys, the files, the
        // environment, every exit status, and the conversions for scripts.
        for (const char* subject :
             {"--version",  "RESULTS.TXT", "ZANDREL.TXT", "zandrel < ", "COMSPEC", "VISUAL", "EDITOR",
              "TERM",       "Exit status", "\n  0  ",     "\n  1  ",    "\n  2  ", "  D  ",  "  A  ",
              "  R  ",      "  F  ",       "  H  ",       "  Q  ",      "Ctrl+C",  "&H",     "--to-bytes",
              "--to-value", "--param",     "--batch",     "--decode",   "--format"})
            EXPECT_NE(answer.out.find(subject), std::string::npos) << subject;
    }
    // -h fits the terminal it describes: 24 lines, narrower than 80 columns; --help is -h and then
    // the conversions mode by mode.
    const std::string usage = run_with({"-h"}).out;
    EXPECT_LE(line_count_fitting_80_columns(usage), 24) << usage;
    const std::string help = run_with({"--help"}).out;
    line_count_fitting_80_columns(help);
    for (const char* subject :
         {"Conversions for scripts", "--log", "0x7F", "JSON Lines", "line N: ENTRY: REASON"})
        EXPECT_NE(help.find(subject), std::string::npos) << subject;
    EXPECT_EQ(run_with({"--version", "-h"}).out, usage) << "the usage text wins";
    EXPECT_EQ(run_with({"--to-bytes", "1", "--help"}).out, help) << "over a conversion too";
}

TEST(CommandLine, VersionIsTheNameAndTheProjectVersion) {
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        const Answer answer = run_with({option});
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.out, std::string("zandrel ") + ZANDREL_VERSION + "\n");
        EXPECT_EQ(answer.err, "");
    }
}

// One line naming the word and pointing at --help, nothing on standard output, status 2; the
// first wrong word is the one named, also after a good option.
TEST(CommandLine, AnythingElseIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "zandrel: unknown option '--bogus'; see 'zandrel --help'"},
        {{"-x"}, "zandrel: unknown option '-x'; see 'zandrel --help'"},
        {{"-hV"}, "zandrel: unknown option '-hV'; see 'zandrel --help'"},
        {{"--help=all"}, "zandrel: unknown option '--help=all'; see 'zandrel --help'"},
        {{"values.txt"}, "zandrel: unexpected argument 'values.txt'; see 'zandrel --help'"},
        {{"my values.txt"}, "zandrel: unexpected argument 'my values.txt'; see 'zandrel --help'"},
        {{"-"}, "zandrel: unexpected argument '-'; see 'zandrel --help'"},
        {{"--help", "extra"}, "zandrel: unexpected argument 'extra'; see 'zandrel --help'"},
        {{"--", "--help"}, "zandrel: unexpected argument '--help'; see 'zandrel --help'"},
        {{"--version", "-q", "x"}, "zandrel: unknown option '-q'; see 'zandrel --help'"},
        {{"--\x1b[2J"}, "zandrel: unknown option '--?[2J'; see 'zandrel --help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Answer answer = run_with(c.args);
        EXPECT_EQ(answer.status, 2);
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, c.line + "\n");
    }
}

TEST(CommandLine, AnswerThatCannotBeWrittenIsAFailure) {
    const Answer answer = run_with({"--help"}, "/dev/full");
    EXPECT_EQ(answer.status, 1);
    EXPECT_NE(answer.err.find("cannot write"), std::string::npos) << answer.err;
}

// On a terminal: the answer and nothing else, the terminal's modes as they were.
TEST(CommandLine, AnswersLeaveTheTerminalAlone) {
    for (const char* option : {"--help", "--version", "--bogus"}) {
        SCOPED_TRACE(option);
        LaunchOptions launch;
        launch.program = ZANDREL_BINARY;
        launch.args = {option};
        TerminalHarness h(launch);
        const std::optional<ExitStatus> end = h.wait_exit();
        ASSERT_TRUE(end && end->exited);
        EXPECT_EQ(h.raw_output().find('\x1b'), std::string::npos) << printable(h.raw_output());
        EXPECT_NE(h.raw_output().find("zandrel"), std::string::npos);
        EXPECT_TRUE(termios_equal(h.termios_at_start(), h.current_termios()));
    }
}

}  // namespace
}  // namespace zandrel::e2e
