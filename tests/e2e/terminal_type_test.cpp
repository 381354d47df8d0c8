// What the terminal's type and character set change: a terminal that cannot address the cursor is
// refused before anything is sent to it (redirected input runs all the same), and a locale that is
// not UTF-8 gets its boxes through the line-drawing set.
#include "e2e/support/zandrel_run.hpp"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

struct TermCase {
    const char* name;
    std::optional<std::string> term;
    const char* says;
};

const std::vector<TermCase> UNUSABLE_TERMINALS = {
    {"unset", std::nullopt, "TERM is not set"},
    {"empty", std::string(), "TERM is empty"},
    {"dumb", std::string("dumb"), "TERM is dumb"},
};

TEST(TerminalType, OneThatCannotAddressTheCursorIsRefusedWithOneLine) {
    for (const TermCase& c : UNUSABLE_TERMINALS) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        LaunchOptions launch;
        launch.program = ZANDREL_BINARY;
        launch.working_directory = dir.path();
        launch.env["TERM"] = c.term;
        TerminalHarness h(launch);
        const std::optional<ExitStatus> end = h.wait_exit();
        ASSERT_TRUE(end && end->exited) << h.screen_dump();
        EXPECT_EQ(end->code, 1);
        EXPECT_EQ(h.raw_output(), std::string("zandrel: Zandrel needs a terminal that can address the cursor, but ") +
                                      c.says + "\r\n")
            << "that line and nothing else: " << printable(h.raw_output());
        EXPECT_TRUE(termios_equal(h.termios_at_start(), h.current_termios()))
            << describe_termios_difference(h.termios_at_start(), h.current_termios());
        EXPECT_FALSE(dir.exists("RESULTS.TXT"));
    }
}

// A script runs whatever TERM says; on such a terminal its messages come as plain text.
TEST(TerminalType, RedirectedInputRunsOnAnyTerminal) {
    for (const TermCase& c : UNUSABLE_TERMINALS) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        dir.write_file("script.txt", "d\n100\n.1\n");
        LaunchOptions launch;
        launch.program = ZANDREL_BINARY;
        launch.working_directory = dir.path();
        launch.env["TERM"] = c.term;
        launch.stdin_file = dir.file("script.txt");
        TerminalHarness h(launch);
        ASSERT_TRUE(h.wait_exit()) << h.screen_dump();
        EXPECT_EQ(dir.read_file("RESULTS.TXT"),
                  "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n");
        EXPECT_EQ(h.raw_output().find('\x1b'), std::string::npos) << printable(h.raw_output());
        EXPECT_NE(h.raw_output().find("Input past end of file"), std::string::npos) << printable(h.raw_output());
    }
}

ScreenSnapshot main_menu_under(const char* lang, std::string* raw = nullptr) {
    ZandrelRun run([lang](LaunchOptions& options, const TempDirectory&) { options.env["LANG"] = lang; });
    EXPECT_TRUE(wait_for_menu(run.term)) << run.term.screen_dump();
    EXPECT_TRUE(run.term.wait_for_screen_stable(std::chrono::milliseconds(100)));
    const ScreenSnapshot snapshot = run.term.snapshot();
    run.term.signal_group(SIGTERM);  // the terminal is given back on the way out
    EXPECT_TRUE(run.term.wait_exit()) << run.term.screen_dump();
    if (raw) *raw = run.term.raw_output();
    return snapshot;
}

// Under LANG=C the terminal shows the main menu exactly as under UTF-8, its rule drawn by the
// line-drawing set in 7-bit bytes, and the terminal is left in its ASCII set.
TEST(TerminalType, NonUtf8LocaleDrawsTheBoxesThroughTheLineDrawingSet) {
    std::string utf8_bytes;
    const ScreenSnapshot utf8 = main_menu_under("C.UTF-8", &utf8_bytes);
    std::string narrow_bytes;
    const ScreenSnapshot narrow = main_menu_under("C", &narrow_bytes);

    EXPECT_EQ(narrow, utf8);
    const std::string rule = MENU_ROWS[1];
    std::string narrow_rule;
    for (int column = 1; column <= 20; ++column) narrow_rule += narrow.cells[static_cast<std::size_t>(80 + column - 1)].text;
    EXPECT_EQ(narrow_rule, rule);

    EXPECT_NE(narrow_bytes.find("\x1b(0qqqqqqqqqqqqqqqqqqqq"), std::string::npos) << printable(narrow_bytes);
    for (const char c : narrow_bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << printable(narrow_bytes);
    EXPECT_GT(narrow_bytes.rfind("\x1b(B"), narrow_bytes.rfind("\x1b(0")) << "the ASCII set comes back last";
    EXPECT_EQ(utf8_bytes.find("\x1b("), std::string::npos) << "under UTF-8 no set is ever chosen";
}

}  // namespace
}  // namespace zandrel::e2e
