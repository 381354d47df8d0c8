// The real program on a terminal smaller than 80x25: a notice instead of a garbled menu, and a
// full repaint once the window is big enough.
#include "e2e/support/zandrel_run.hpp"

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

// Some row names the size the program needs.
bool shows_size_notice(const TerminalHarness& h) {
    for (int row = 1; row <= h.rows(); ++row) {
        const std::string text = h.row_text(row);
        if (text.find("80") != std::string::npos && text.find("25") != std::string::npos) return true;
    }
    return false;
}

void expect_menu_rows(const TerminalHarness& h) {
    for (int row = 1; row <= 14; ++row) {
        if (row == COPYRIGHT_ROW) continue;
        EXPECT_EQ(h.row_text_trimmed(row), MENU_ROWS[static_cast<std::size_t>(row - 1)])
            << "row " << row << "\n" << h.screen_dump();
    }
}

TEST(TerminalSize, TooSmallAtStartShowsANoticeUntilResized) {
    ZandrelRun run([](LaunchOptions& options, const TempDirectory&) {
        options.rows = 20;
        options.cols = 60;
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(h.wait_until(shows_size_notice)) << h.screen_dump();
    ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{100}));
    EXPECT_FALSE(h.find_text("Zandrel v1.0").has_value()) << "no menu squeezed in\n" << h.screen_dump();
    EXPECT_FALSE(h.find_text("Select option").has_value()) << h.screen_dump();

    h.resize(25, 80);
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    expect_menu_rows(h);
    EXPECT_FALSE(shows_size_notice(h)) << h.screen_dump();
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
}

// Shrinking the window while an entry is being typed, and growing it again, brings back the very
// same screen, and the entry goes on.
TEST(TerminalSize, ShrinkAndGrowRepaintsTheSameScreen) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("d"));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return shows_entry(t, MENU_PROMPT_ROW, MENU_PROMPT, "d", Position{15, 29});
    })) << h.screen_dump();
    ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{50}));
    const ScreenSnapshot before = h.snapshot();

    h.resize(20, 60);
    ASSERT_TRUE(h.wait_until(shows_size_notice)) << h.screen_dump();
    // The notice, wrapped at the 60th column, and nothing of the screen it hides.
    std::string notice_screen = "Zandrel needs a terminal of at least 80x25; this one is 60x2\n0.";
    notice_screen.append(18, '\n');
    EXPECT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.screen_text() == notice_screen; }))
        << h.screen_dump();
    h.resize(25, 80);
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == before; }))
        << h.screen_dump();
    ASSERT_TRUE(h.send(keys::ENTER));
    ASSERT_TRUE(wait_for_prompt(h, 1, VALUE_PROMPT)) << h.screen_dump();
}

constexpr std::string_view RECORD_MINUS_8192 =
    "Actual NRPN Value =-8192 \r\nData Entry MSB # = 0 \r\nData Entry LSB # = 0 \r\n\r\n";

struct SmallWindow {
    int rows;
    int cols;
};

// The notice begins the first row (on a narrow window it wraps).
bool notice_begins_the_screen(const TerminalHarness& h) {
    return h.row_text(1).starts_with("Zandrel needs a terminal");
}

// While the window cannot show the screen, typed keys do nothing: no conversion, no record, no
// menu choice. Once it is big enough again the screen is as it was and typing goes on.
TEST(TerminalSize, KeysDoNothingWhileTheWindowIsTooSmall) {
    for (const SmallWindow size : {SmallWindow{10, 40}, SmallWindow{25, 79}}) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        ZandrelRun run;
        TerminalHarness& h = run.term;
        ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
        ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
        ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{50}));
        const ScreenSnapshot before = h.snapshot();

        h.resize(size.rows, size.cols);
        ASSERT_TRUE(h.wait_until(notice_begins_the_screen)) << h.screen_dump();
        ASSERT_TRUE(h.send("100\r.1\rq\r"));
        ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{300}));
        EXPECT_TRUE(h.running());
        EXPECT_FALSE(run.dir.exists("RESULTS.TXT")) << "a conversion the user could not see";

        h.resize(25, 80);
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == before; }))
            << "the screen as it was, the entry still empty\n" << h.screen_dump();
        ASSERT_TRUE(h.send("-8192\r"));
        // The record and its result lines on the screen, together: the frame may come after the file.
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return run.dir.read_file("RESULTS.TXT") == RECORD_MINUS_8192 &&
                   t.row_text_trimmed(3) == "Actual NRPN Value =-8192";
        })) << printable(run.dir.read_file("RESULTS.TXT")) << "\n" << h.screen_dump();
    }
}

// The break still ends the program while the window is too small.
TEST(TerminalSize, CtrlCStillBreaksWhileTheWindowIsTooSmall) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    h.resize(10, 40);
    ASSERT_TRUE(h.wait_until(notice_begins_the_screen)) << h.screen_dump();
    ASSERT_TRUE(h.send(keys::CTRL_C));
    const std::optional<ExitStatus> status = press_keys_until_exit(h);
    ASSERT_TRUE(status.has_value()) << h.screen_dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 130);
}

}  // namespace
}  // namespace zandrel::e2e
