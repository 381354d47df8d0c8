// How the real program ends: the break, signals, input that runs out, and what it leaves behind.
#include "e2e/support/zandrel_run.hpp"

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

constexpr std::string_view NOTICE = END_NOTICE;
constexpr std::string_view RECORD_100 =
    "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";

// The fatal error report for a line: message, line number, an eight-character module name and a
// segment:offset address in upper-case hexadecimal.
std::regex report_pattern(std::string_view message, int line) {
    return std::regex(std::string(message) + " in line " + std::to_string(line) +
                      " of module .{8} at address [0-9A-F]{4}:[0-9A-F]{4}");
}

void expect_terminal_restored(const TerminalHarness& h) {
    const termios after = h.current_termios();
    EXPECT_TRUE(termios_equal(h.termios_at_start(), after))
        << describe_termios_difference(h.termios_at_start(), after);
    EXPECT_FALSE(h.alternate_screen());
    EXPECT_TRUE(h.cursor_visible()) << "the cursor is shown again";
}

// Exit code 0 after the farewell, 1 after a fatal error, 130 after a break.
void expect_clean_exit(const std::optional<ExitStatus>& status, const TerminalHarness& h, int code) {
    ASSERT_TRUE(status.has_value()) << "still running\n" << h.screen_dump();
    EXPECT_TRUE(status->exited) << "signal " << status->signal << "\n" << h.screen_dump();
    EXPECT_EQ(status->code, code);
}

constexpr int FATAL_ERROR = 1;
constexpr int BREAK = 130;

// Ctrl+C in an entry: the cursor goes to the entry's end, "*Break*" right behind it, the notice on
// the next row, a key, exit code 130, the user's terminal modes back and the last screen kept.
TEST(BreakKey, CtrlCInAnEntryEndsTheProgramAfterAKey) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("12"));
    ASSERT_TRUE(h.send(keys::LEFT));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return t.cursor() == Position{1, 62}; }));
    ASSERT_TRUE(h.send(keys::CTRL_C));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return rows_read(t, {{1, std::string(VALUE_PROMPT) + "12*Break*"}, {2, std::string(NOTICE)}});
    })) << h.screen_dump();
    // The notice waits for a key; without one the program stays.
    EXPECT_FALSE(h.wait_exit(Milliseconds{400}).has_value()) << h.screen_dump();

    expect_clean_exit(press_keys_until_exit(h), h, BREAK);
    expect_terminal_restored(h);
    EXPECT_EQ(h.row_text_trimmed(1), std::string(VALUE_PROMPT) + "12*Break*") << "the screen stays";
    EXPECT_EQ(h.row_text_trimmed(2), NOTICE);
    EXPECT_EQ(h.row_text_trimmed(3), "") << "the key is not shown";
    EXPECT_FALSE(run.dir.exists("RESULTS.TXT"));
}

// SIGINT is the break too, also while the menu waits.
TEST(BreakKey, SigintAtTheMenuIsTheBreak) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    h.signal_group(SIGINT);
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return rows_read(t, {{15, std::string(MENU_PROMPT) + "*Break*"}, {16, std::string(NOTICE)}});
    })) << h.screen_dump();
    expect_clean_exit(press_keys_until_exit(h), h, BREAK);
    expect_terminal_restored(h);
    EXPECT_EQ(h.row_text_trimmed(1), MENU_ROWS[0]);
}

// A break after a record was lost still says "interrupted": 130, not the 1 of the lost record, as
// the run was cut short at the user's word and a script must not take it for a mere write failure.
TEST(BreakKey, ABreakAfterALostRecordEndsWith130) {
    ZandrelRun run([](LaunchOptions& options, const TempDirectory& dir) {
        std::filesystem::create_directory(dir.file("RESULTS.TXT"));  // no file can be written there
        options.stderr_file = dir.file("stderr.txt");
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("100\r"));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return run.dir.read_file("stderr.txt").find("could not be written") != std::string::npos &&
               shows_entry(t, 1, VALUE_PROMPT, "", Position{1, static_cast<int>(VALUE_PROMPT.size()) + 1}) &&
               t.row_text_trimmed(3).empty();
    })) << "the record lost, the screen started again\n" << h.screen_dump();
    ASSERT_TRUE(h.send(keys::CTRL_C));
    ASSERT_TRUE(h.wait_for_text(2, NOTICE)) << h.screen_dump();
    expect_clean_exit(press_keys_until_exit(h), h, BREAK);
}

// SIGTERM ends the program by the signal, after the terminal has been given back.
TEST(Signals, SigtermWhileWaitingRestoresTheTerminal) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    ASSERT_TRUE(h.send(keys::INSERT));  // a block cursor to be put back as well
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return t.cursor_shape() == CursorShape::Block; }));
    h.signal_group(SIGTERM);
    const auto status = h.wait_exit();
    ASSERT_TRUE(status.has_value()) << h.screen_dump();
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->signal, SIGTERM);
    expect_terminal_restored(h);
    EXPECT_EQ(h.row_text_trimmed(1), std::string(VALUE_PROMPT).substr(0, VALUE_PROMPT.size() - 1));
}

// A failure that no screen handles (here the speaker's player thread cannot start, as the stack
// limit asks for more than the address space holds) still gives the user's terminal back, says
// what happened below the last screen, and ends with 1.
TEST(LastResort, AFailureNoScreenHandlesGivesTheTerminalBackAndSaysWhat) {
    ZandrelRun run([](LaunchOptions& options, const TempDirectory&) {
        options.args = {"-c", "ulimit -s 1073741824 && exec \"$0\"", options.program};
        options.program = "/bin/sh";
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("q\r"));  // the farewell's first tone starts the player
    const auto status = h.wait_exit();
    expect_clean_exit(status, h, FATAL_ERROR);
    expect_terminal_restored(h);
    EXPECT_TRUE(h.find_text("zandrel: Resource temporarily unavailable").has_value()) << h.screen_dump();
}

struct LineEndCase {
    const char* name;
    const char* line_end;
};

// Input from a file: one pass of the data entry screen, then the input runs out at the next
// prompt. The report stands below that prompt, no notice follows, and the record is on the disk.
TEST(RedirectedInput, RunningOutAtTheValuePromptIsFatal) {
    for (const LineEndCase& c : {LineEndCase{"LF", "\n"}, LineEndCase{"CR LF", "\r\n"}}) {
        SCOPED_TRACE(c.name);
        ZandrelRun run([&](LaunchOptions& options, const TempDirectory& dir) {
            dir.write_file("input.txt", std::string("d") + c.line_end + "100" + c.line_end);
            options.stdin_file = dir.file("input.txt");
        });
        TerminalHarness& h = run.term;
        expect_clean_exit(h.wait_exit(), h, FATAL_ERROR);
        EXPECT_EQ(h.row_text_trimmed(1), std::string(VALUE_PROMPT) + "100") << h.screen_dump();
        EXPECT_EQ(h.row_text_trimmed(2), "");
        EXPECT_EQ(h.row_text(3).substr(0, 24), "Actual NRPN Value = 100 ");
        EXPECT_EQ(h.row_text(4).substr(0, 22), "Data Entry MSB # = 64 ");
        EXPECT_EQ(h.row_text(5).substr(0, 23), "Data Entry LSB # = 100 ");
        EXPECT_EQ(h.row_text_trimmed(6), "");
        EXPECT_EQ(h.row_text_trimmed(7), std::string(VALUE_PROMPT).substr(0, VALUE_PROMPT.size() - 1));
        EXPECT_TRUE(std::regex_match(h.row_text_trimmed(8), report_pattern("Input past end of file", 25)))
            << h.screen_dump();
        EXPECT_FALSE(h.find_text(NOTICE).has_value()) << "standard input is redirected";
        for (int row = 9; row <= 25; ++row) EXPECT_EQ(h.row_text_trimmed(row), "") << "row " << row;
        EXPECT_EQ(run.dir.read_file("RESULTS.TXT"), RECORD_100);
        EXPECT_EQ(run.dir.read_file("RESULTS.TXT").size(), 77u);
        expect_terminal_restored(h);
    }
}

TEST(RedirectedInput, EmptyInputEndsAtTheMenu) {
    ZandrelRun run([](LaunchOptions& options, const TempDirectory&) { options.stdin_file = "/dev/null"; });
    TerminalHarness& h = run.term;
    expect_clean_exit(h.wait_exit(), h, FATAL_ERROR);
    for (int row = 1; row <= 14; ++row) {
        if (row == COPYRIGHT_ROW) continue;
        EXPECT_EQ(h.row_text_trimmed(row), MENU_ROWS[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(h.row_text_trimmed(15), "Select option [D,A,R,H,Q]?");
    EXPECT_TRUE(std::regex_match(h.row_text_trimmed(16), report_pattern("Input past end of file", 10)))
        << h.screen_dump();
    EXPECT_FALSE(h.find_text(NOTICE).has_value());
    EXPECT_FALSE(run.dir.exists("RESULTS.TXT"));
    expect_terminal_restored(h);
    EXPECT_EQ(h.raw_output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
}

// Both redirected: the menu is drawn on the terminal, while the prompts, the entries read and the
// report go to standard output.
TEST(RedirectedOutput, PromptsEntriesAndTheReportGoToStandardOutput) {
    ZandrelRun run([](LaunchOptions& options, const TempDirectory& dir) {
        dir.write_file("input.txt", "x\n");
        options.stdin_file = dir.file("input.txt");
        options.stdout_file = dir.file("output.txt");
    });
    TerminalHarness& h = run.term;
    expect_clean_exit(h.wait_exit(), h, FATAL_ERROR);
    const std::string out = run.dir.read_file("output.txt");
    const std::regex expected(
        "Select option \\[D,A,R,H,Q\\]\\? x"
        "Select option \\[D,A,R,H,Q\\]\\? \r?\n"
        "Input past end of file in line 10 of module .{8} at address [0-9A-F]{4}:[0-9A-F]{4}\r?\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << printable(out);
    EXPECT_EQ(h.row_text_trimmed(1), MENU_ROWS[0]) << h.screen_dump();
    EXPECT_EQ(h.row_text_trimmed(13), MENU_ROWS[12]);
    for (int row = 15; row <= 25; ++row) {
        EXPECT_EQ(h.row_text_trimmed(row), "") << "row " << row << "\n" << h.screen_dump();
    }
    EXPECT_FALSE(h.find_text(NOTICE).has_value());
    expect_terminal_restored(h);
}

// Keyboard input with standard output redirected: the typed characters show on the screen, the
// accepted entry is copied to standard output, and the break ends the program without the notice.
TEST(RedirectedOutput, TypedEntriesShowOnTheScreenAndAreCopiedOut) {
    ZandrelRun run([](LaunchOptions& options, const TempDirectory& dir) {
        options.stdout_file = dir.file("output.txt");
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(h.wait_for_text(1, MENU_ROWS[0])) << h.screen_dump();
    ASSERT_TRUE(h.send("d"));
    ASSERT_TRUE(h.wait_for_text(15, "d")) << h.screen_dump();
    EXPECT_EQ(h.row_text_trimmed(15), "d");
    EXPECT_EQ(h.cursor(), (Position{15, 2}));
    ASSERT_TRUE(h.send("\r12"));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return t.row_text_trimmed(1) == "12"; }))
        << h.screen_dump() << printable(run.dir.read_file("output.txt")) << "\n"
        << describe_termios_difference(h.termios_at_start(), h.current_termios());
    ASSERT_TRUE(h.send(keys::CTRL_C));
    expect_clean_exit(h.wait_exit(), h, BREAK);
    EXPECT_EQ(run.dir.read_file("output.txt"),
              std::string(MENU_PROMPT) + "d" + std::string(VALUE_PROMPT) + "*Break*");
    EXPECT_FALSE(h.find_text(NOTICE).has_value());
    expect_terminal_restored(h);
}

}  // namespace
}  // namespace zandrel::e2e
