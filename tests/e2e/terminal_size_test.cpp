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
    h.resize(25, 80);
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == before; }))
        << h.screen_dump();
    ASSERT_TRUE(h.send(keys::ENTER));
    ASSERT_TRUE(wait_for_prompt(h, 1, VALUE_PROMPT)) << h.screen_dump();
}

}  // namespace
}  // namespace zandrel::e2e
