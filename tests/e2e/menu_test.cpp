// The main menu as the real program draws it on an 80x25 terminal: rows, colours, prompt, replies.
#include "e2e/support/zandrel_run.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

// Both constants are indexes into the 16-colour terminal palette, compared directly with the fg
// value of a screen cell.
constexpr int HOTKEY_FG = 14;
constexpr int NORMAL_FG = 7;

// The cells that show hot-key letters: each letter between "[" and "]" in rows 5 to 13.
std::set<std::pair<int, int>> hotkey_cells() {
    std::set<std::pair<int, int>> cells;
    // The set is worked out from the expected texts in MENU_ROWS, not from the screen, so a
    // misplaced letter cannot hide itself. Row 1 is element 0 there.
    for (int row = 1; row <= 14; ++row) {
        const std::string& text = MENU_ROWS[static_cast<std::size_t>(row - 1)];
        // Writing the bound as at + 2 < size avoids the unsigned wrap that size() - 2 would give
        // on an empty row.
        for (std::size_t at = 0; at + 2 < text.size(); ++at) {
            // The letter stands at index at + 1, which is column at + 2 counted from 1: a "[" at
            // index 0 puts its letter in column 2.
            if (text[at] == '[' && text[at + 2] == ']') cells.insert({row, static_cast<int>(at) + 2});
        }
    }
    return cells;
}

// Each test gets its own program run, already waiting at a menu whose picture is kept for later
// comparison.
class MainMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
        // A snapshot taken while output is still arriving would spoil every later comparison, so
        // the screen must first be quiet for 50 ms.
        ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{50}));
        first_ = h.snapshot();
    }

    // The whole screen, colours and cursor included, comes to be the menu as first drawn.
    void expect_menu_as_first_drawn() {
        // The program redraws in its own time, so the comparison is repeated until it holds
        // instead of being made once.
        EXPECT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == first_; }))
            << h.screen_dump();
    }

    // Must stay declared above h: members are initialised in declaration order, and h is bound to
    // run.term.
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ScreenSnapshot first_;
};

TEST_F(MainMenu, FourteenRowsThenThePromptWithTheCursorBehindIt) {
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return menu_drawn(t) && t.cursor_shape() == CursorShape::Underline;
    })) << h.screen_dump();
    for (int row = 1; row <= 14; ++row) {
        // This row is left out of the exact comparison; further down it only has to be non-empty
        // and free of the title.
        if (row == COPYRIGHT_ROW) continue;
        EXPECT_EQ(h.row_text_trimmed(row), MENU_ROWS[static_cast<std::size_t>(row - 1)])
            << "row " << row << "\n" << h.screen_dump();
    }
    const std::string copyright = h.row_text_trimmed(COPYRIGHT_ROW);
    EXPECT_FALSE(copyright.empty()) << h.screen_dump();
    EXPECT_EQ(copyright.find("Zandrel v1.0"), std::string::npos) << "a line of its own";
    // Offsets here are bytes: the 20 characters of the rule take three bytes each in UTF-8, so the
    // blanks start at byte 60 and fill the remaining 60 of 80 columns.
    EXPECT_EQ(h.row_text(2).substr(20 * 3), std::string(60, ' ')) << "the rule is 20 characters";

    EXPECT_EQ(h.row_text_trimmed(15), "Select option [D,A,R,H,Q]?");
    // Trimming drops the blank that ends the prompt, so the untrimmed row is compared as well.
    EXPECT_EQ(h.row_text(15).substr(0, MENU_PROMPT.size()), MENU_PROMPT);
    for (int row = 16; row <= 25; ++row) EXPECT_EQ(h.row_text_trimmed(row), "") << "row " << row;
    // The prompt is 27 characters long with its final blank, which puts the cursor in column 28.
    EXPECT_EQ(h.cursor(), (Position{15, 28}));
    EXPECT_TRUE(h.cursor_visible());
    EXPECT_EQ(h.cursor_shape(), CursorShape::Underline);
    EXPECT_FALSE(h.alternate_screen()) << "the menu is drawn on the terminal's own screen";
}

TEST_F(MainMenu, HotKeyLettersYellowAllElseLightGreyOnBlack) {
    const std::set<std::pair<int, int>> hot = hotkey_cells();
    ASSERT_EQ(hot.size(), 7u) << "two D's, A, R, F, H and Q";
    const std::string letters = [&] {
        std::string s;
        // The set is ordered by row, then column, so the letters come out in reading order.
        for (const auto& [row, col] : hot) s += static_cast<char>(h.cell(row, col).code_point);
        return s;
    }();
    EXPECT_EQ(letters, "DDARFHQ");
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const Cell c = h.cell(row, col);
            const bool is_hot = hot.count({row, col}) > 0;
            EXPECT_EQ(c.fg, is_hot ? HOTKEY_FG : NORMAL_FG)
                << "row " << row << " col " << col << " '" << c.text << "'";
            EXPECT_EQ(c.bg, 0) << "row " << row << " col " << col;
            EXPECT_FALSE(c.reverse) << "row " << row << " col " << col;
        }
    }
}

// Replies that match none of the twelve letters clear the screen and draw the same menu, silently.
TEST_F(MainMenu, UnknownRepliesRedrawTheSameMenu) {
    // Several of these begin with a valid letter, so matching on the first character alone would
    // fail here.
    for (const char* reply : {"DA", "dx", "Delete", "  x  ", "d d", "q!"}) {
        SCOPED_TRACE(printable(reply));
        ASSERT_TRUE(h.send(reply));
        // Blanks count too: "Delete" puts the cursor in column 34, "  x  " in column 33.
        const Position behind{15, 28 + static_cast<int>(std::string_view(reply).size())};
        // Once the reply is visible the screen differs from first_, so the comparison after Enter
        // can only succeed on a fresh drawing.
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return shows_entry(t, 15, MENU_PROMPT, reply, behind);
        })) << h.screen_dump();
        ASSERT_TRUE(h.send(keys::ENTER));
        ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
        expect_menu_as_first_drawn();
    }
    // The empty reply looks the same before and after; the menu must still take a choice.
    ASSERT_TRUE(h.send(keys::ENTER));
    // No change of text can be waited for here, only a quiet screen.
    ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{100}));
    expect_menu_as_first_drawn();
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
}

// A letter with blanks around it counts as that letter; ".1" leads back to the menu.
TEST_F(MainMenu, BlanksAroundALetterAreDropped) {
    ASSERT_TRUE(h.send("  d  \r"));
    ASSERT_TRUE(wait_for_screen_start(h, VALUE_PROMPT)) << "rows 2 to 25 blank\n" << h.screen_dump();
    ASSERT_TRUE(h.send(".1\r"));
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    expect_menu_as_first_drawn();
}

struct ScreenChoice {
    const char* reply;
    std::string_view first_prompt;
};

TEST_F(MainMenu, BothCasesOfDAndAOpenTheConversionScreens) {
    // All four choices share one program run, so each pass has to return to the menu before the
    // next begins.
    for (const ScreenChoice& choice : {ScreenChoice{"D", VALUE_PROMPT}, ScreenChoice{"d", VALUE_PROMPT},
                                       ScreenChoice{"A", MSB_PROMPT}, ScreenChoice{"a", MSB_PROMPT}}) {
        SCOPED_TRACE(choice.reply);
        ASSERT_TRUE(h.send(std::string(choice.reply) + "\r"));
        ASSERT_TRUE(wait_for_screen_start(h, choice.first_prompt)) << h.screen_dump();
        ASSERT_TRUE(h.send(".1\r"));
        ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
        expect_menu_as_first_drawn();
    }
}

// A reply that prompt_line itself refuses is asked for again below, without a redraw.
TEST_F(MainMenu, ACommaIsRefusedByThePromptNotTheMenu) {
    ASSERT_TRUE(h.send("D,A\r"));
    // The refused entry stays on row 15, the message takes row 16 and the new prompt row 17, with
    // the cursor again in column 28.
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return rows_read(t, {{1, MENU_ROWS[0]}, {13, MENU_ROWS[12]}, {15, "Select option [D,A,R,H,Q]? D,A"},
                             {16, "Redo from start"}}) &&
               shows_entry(t, 17, MENU_PROMPT, "", Position{17, 28});
    })) << h.screen_dump();
    EXPECT_EQ(h.row_text_trimmed(15), "Select option [D,A,R,H,Q]? D,A");
    EXPECT_EQ(h.row_text_trimmed(16), "Redo from start");
    for (int row = 1; row <= 14; ++row) {
        if (row == COPYRIGHT_ROW) continue;
        EXPECT_EQ(h.row_text_trimmed(row), MENU_ROWS[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(h.cursor(), (Position{17, 28}));
    // The second prompt must still lead to the menu's normal handling of a letter.
    ASSERT_TRUE(h.send("d\r"));
    ASSERT_TRUE(wait_for_prompt(h, 1, VALUE_PROMPT)) << h.screen_dump();
}

}  // namespace
}  // namespace zandrel::e2e
