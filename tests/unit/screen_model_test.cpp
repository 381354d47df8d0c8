// The cell model: the fit rule, wrapping, the deferred line end, scrolling and colours.
#include "console/screen_model.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zandrel {
namespace {

// Checks the cell model through its public calls. Text goes in with write_item, line_end or the
// teletype calls, and the tests read back rows, cells and the cursor, which count from 0, so row
// 25 of the screen is index 24. Trailing spaces are cut before rows are compared; on a blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty string. Expected row
// texts therefore say nothing about spaces at a row's end.
std::string row_text(const ScreenModel& screen, int row) {
    std::array<char, SCREEN_COLUMNS> buffer{};
    std::string text(screen.row_glyphs(row, buffer));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ScreenModel, ItemThatDoesNotFitMovesToNextRowWhole) {
    ScreenModel screen;
    screen.write_item(std::string(70, 'a'));
    screen.write_item("0123456789AB");  // 12 characters, 10 columns left
    EXPECT_EQ(row_text(screen, 0), std::string(70, 'a'));
    EXPECT_EQ(row_text(screen, 1), "0123456789AB");
    EXPECT_EQ(screen.cursor(), (CursorPosition{1, 12}));
}

TEST(ScreenModel, ItemInColumnOneLongerThanRowWraps) {
    ScreenModel screen;
    // Starting in column one, the item gains nothing by moving to a fresh row, so it is split at
    // the edge: 85 = 80 + 5.
    screen.write_item(std::string(85, 'x'));
    EXPECT_EQ(row_text(screen, 0), std::string(80, 'x'));
    EXPECT_EQ(row_text(screen, 1), std::string(5, 'x'));
}

TEST(ScreenModel, ItemThatExactlyFillsRestOfRowStays) {
    ScreenModel screen;
    screen.write_item(std::string(70, 'a'));
    screen.write_item(std::string(10, 'b'));
    EXPECT_EQ(row_text(screen, 0), std::string(70, 'a') + std::string(10, 'b'));
    EXPECT_TRUE(screen.row_full());
    screen.write_item("c");  // a full row has no room: the item starts the next row
    EXPECT_EQ(row_text(screen, 1), "c");
}

TEST(ScreenModel, FullRowThenLineEndMovesOnce) {
    ScreenModel screen;
    screen.write_item(std::string(80, 'z'));
    // The 80th character leaves the cursor on column index 79 instead of moving it to {1, 0}.
    // row_full() tells this state from a row with 79 characters, whose cursor is there too. If the
    // move were made at once, the line end below would go on to row index 2 and leave a blank row.
    EXPECT_EQ(screen.cursor(), (CursorPosition{0, 79}));
    EXPECT_TRUE(screen.row_full());
    screen.line_end();
    EXPECT_EQ(screen.cursor(), (CursorPosition{1, 0}));
    screen.write_item("next");
    EXPECT_EQ(row_text(screen, 1), "next");
}

TEST(ScreenModel, EmptyLineEndInColumnOneLeavesBlankRow) {
    ScreenModel screen;
    screen.write_item("reply");
    screen.line_end();  // ends the reply's row
    screen.line_end();  // a blank row
    screen.write_item("result");
    EXPECT_EQ(row_text(screen, 1), "");
    EXPECT_EQ(row_text(screen, 2), "result");
}

TEST(ScreenModel, LineEndOnRow24ScrollsTextWindowOnly) {
    ScreenModel screen;
    screen.set_color({2, 0});
    screen.clear();
    screen.teletype_write("");  // nothing
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        screen.write_item("row " + std::to_string(row + 1));
        // No line end follows the last row: 24 texts take 23 line ends, so the cursor is still on
        // index 23 and the line end after the loop causes the single scroll counted below.
        if (row + 1 < TEXT_WINDOW_ROWS) screen.line_end();
    }
    // Changed between filling and scrolling, so that the scrolled-in row and the untouched row 25
    // can be told apart by colour.
    screen.set_color({7, 0});
    screen.line_end();
    EXPECT_EQ(row_text(screen, 0), "row 2");
    EXPECT_EQ(row_text(screen, 22), "row 24");
    EXPECT_EQ(row_text(screen, 23), "");
    EXPECT_EQ(screen.cell(23, 0).color, (ColorPair{7, 0}));  // scrolled-in row takes the current colours
    EXPECT_EQ(screen.cell(24, 0).color, (ColorPair{2, 0}));  // row 25 does not move
    EXPECT_EQ(screen.cursor(), (CursorPosition{23, 0}));
    EXPECT_EQ(screen.scroll_count(), 1u);
}

TEST(ScreenModel, ColourChangeNeverRecoloursWrittenCells) {
    ScreenModel screen;
    screen.write_item("a");
    screen.set_color(HOTKEY_COLOR);
    screen.write_item("b");
    EXPECT_EQ(screen.cell(0, 0).color, NORMAL_COLOR);
    EXPECT_EQ(screen.cell(0, 1).color, HOTKEY_COLOR);
}

TEST(ScreenModel, ClearFillsAllRowsInCurrentColoursAndHomesCursor) {
    ScreenModel screen;
    screen.write_item("text");
    screen.set_color({7, 1});
    screen.clear();
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        EXPECT_EQ(screen.cell(row, 79), (Cell{' ', {7, 1}}));
    }
    EXPECT_EQ(screen.cursor(), (CursorPosition{0, 0}));
}

TEST(ScreenModel, TeletypeUsesRow25AndScrollsWholeScreen) {
    ScreenModel screen;
    screen.write_item("top");
    // 23 line ends take the cursor from index 0 to 23, the text window's last row, without
    // scrolling. The first teletype line end then steps to index 24, and the second moves all rows
    // up by one: "report" goes from 24 to 23.
    for (int i = 0; i < TEXT_WINDOW_ROWS - 1; ++i) screen.line_end();
    screen.teletype_line_end();
    EXPECT_EQ(screen.cursor(), (CursorPosition{24, 0}));
    screen.teletype_write("report");
    screen.teletype_line_end();
    EXPECT_EQ(row_text(screen, 23), "report");
    EXPECT_EQ(row_text(screen, 0), "");  // "top" scrolled off
}

}  // namespace
}  // namespace zandrel
