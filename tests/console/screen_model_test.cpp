// The cell model: the fit rule, wrapping, the deferred line end, scrolling and colours.
#include "console/screen_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel {
namespace {

// Cuts trailing blanks, so a blank row reads as "". Tests that care about the blanks themselves
// look at the cells or the untrimmed glyphs.
std::string row_text(const ScreenModel& screen, int row) {
    std::array<char, SCREEN_COLUMNS> buffer{};
    std::string text(screen.row_glyphs(row, buffer));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// An item is never split when it would fit on a row of its own. The 10 columns left over stay
// blank, and the cursor ends behind the item on the new row.
TEST(ScreenModel, ItemThatDoesNotFitMovesToNextRowWhole) {
    ScreenModel screen;
    screen.write_item(std::string(70, 'a'));
    screen.write_item("0123456789AB");  // 12 characters, 10 columns left
    EXPECT_EQ(row_text(screen, 0), std::string(70, 'a'));
    EXPECT_EQ(row_text(screen, 1), "0123456789AB");
    EXPECT_EQ(screen.cursor(), (CursorPosition{1, 12}));
}

// Moving this item to another row would not help, as it is longer than any row, so it is split: 80
// characters, then 5.
TEST(ScreenModel, ItemInColumnOneLongerThanRowWraps) {
    ScreenModel screen;
    screen.write_item(std::string(85, 'x'));
    EXPECT_EQ(row_text(screen, 0), std::string(80, 'x'));
    EXPECT_EQ(row_text(screen, 1), std::string(5, 'x'));
}

// The fit test includes the last column: 70 + 10 = 80 still stays on the row.
TEST(ScreenModel, ItemThatExactlyFillsRestOfRowStays) {
    ScreenModel screen;
    screen.write_item(std::string(70, 'a'));
    screen.write_item(std::string(10, 'b'));
    EXPECT_EQ(row_text(screen, 0), std::string(70, 'a') + std::string(10, 'b'));
    EXPECT_TRUE(screen.row_full());
    screen.write_item("c");  // a full row has no room: the item starts the next row
    EXPECT_EQ(row_text(screen, 1), "c");
}

// Filling the last column leaves the cursor on column 79 and only marks the row as full. The line
// end then uses up that pending move, so "next" lands on row 1 and not on row 2 behind a blank
// row.
TEST(ScreenModel, FullRowThenLineEndMovesOnce) {
    ScreenModel screen;
    screen.write_item(std::string(80, 'z'));
    EXPECT_EQ(screen.cursor(), (CursorPosition{0, 79}));
    EXPECT_TRUE(screen.row_full());
    screen.line_end();
    EXPECT_EQ(screen.cursor(), (CursorPosition{1, 0}));
    screen.write_item("next");
    EXPECT_EQ(row_text(screen, 1), "next");
}

// Only a full row absorbs a line end. Here the first one leaves row 0 and the second moves on from
// an empty row 1, so the result stands on row 2.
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
    // Clearing in colour 2 gives row 25 a colour that differs from the one used for the scroll
    // below, so the test can tell which rows the scroll touched.
    screen.set_color({2, 0});
    screen.clear();
    screen.teletype_write("");  // nothing
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        screen.write_item("row " + std::to_string(row + 1));
        // No line end after the last row: it would scroll too early, while colour 2 is still set.
        if (row + 1 < TEXT_WINDOW_ROWS) screen.line_end();
    }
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

// Each cell keeps the colour that was current when it was written; set_color affects only what is
// written later.
TEST(ScreenModel, ColourChangeNeverRecoloursWrittenCells) {
    ScreenModel screen;
    screen.write_item("a");
    screen.set_color(HOTKEY_COLOR);
    screen.write_item("b");
    EXPECT_EQ(screen.cell(0, 0).color, NORMAL_COLOR);
    EXPECT_EQ(screen.cell(0, 1).color, HOTKEY_COLOR);
}

// Clear covers row 25 as well, which a scroll of the text window leaves alone.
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

// The rows whose stamps each change moves on, and the rows it leaves alone.
TEST(ScreenModel, StampsMoveOnForTheRowsAChangeTouches) {
    // Rows in touched count from 0, while the failure messages print them from 1.
    struct Case {
        const char* change;
        void (*apply)(ScreenModel&);
        std::vector<int> touched;
        bool every_row = false;
    };
    // Every case starts at row 3, column 5, with 75 columns free. The 79-character item does not
    // fit there and goes whole to row 4, so row 3 keeps its stamp. The 90 plain characters are
    // split instead, 75 on row 3 and 15 on row 4. A line end without a scroll and a cursor move
    // change no cells, so no stamp moves.
    const std::vector<Case> cases = {
        {"a character", [](ScreenModel& s) { s.write_char('x'); }, {3}},
        {"an item that moves to the next row",
         [](ScreenModel& s) { s.write_item(std::string(79, 'y')); },
         {4}},
        {"characters that wrap", [](ScreenModel& s) { s.write_chars(std::string(90, 'z')); }, {3, 4}},
        {"a line end", [](ScreenModel& s) { s.line_end(); }, {}},
        {"a cursor move",
         [](ScreenModel& s) {
             s.set_cursor({10, 0});
         },
         {}},
        {"a clear", [](ScreenModel& s) { s.clear(); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ScreenModel screen;
        screen.set_cursor({3, 5});
        // The copy must be taken after the cursor is placed and before the change, so that any
        // difference in stamps comes from the change alone.
        const ScreenModel before = screen;  // a copy carries the stamps of the rows it copies
        c.apply(screen);
        for (int row = 0; row < SCREEN_ROWS; ++row) {
            const bool touched =
                c.every_row || std::find(c.touched.begin(), c.touched.end(), row) != c.touched.end();
            // Checks both directions: a touched row must get a new stamp, and every other row must
            // keep its old one.
            EXPECT_EQ(screen.row_stamp(row) != before.row_stamp(row), touched) << "row " << row + 1;
        }
    }
    ScreenModel bottom;
    // From the last row of the text window a line end has to scroll, unlike the line end in the
    // cases above. Row 25 is outside the window and keeps its stamp.
    bottom.set_cursor({TEXT_WINDOW_ROWS - 1, 0});
    const ScreenModel unscrolled = bottom;
    bottom.line_end();
    for (int row = 0; row < SCREEN_ROWS; ++row)
        EXPECT_EQ(bottom.row_stamp(row) != unscrolled.row_stamp(row), row < TEXT_WINDOW_ROWS)
            << "a scroll moves every row of the text window, row " << row + 1;
    // Both models are blank, yet their stamps differ: equal stamps come from copying, not from
    // equal contents.
    ScreenModel other;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        EXPECT_NE(other.row_stamp(row), unscrolled.row_stamp(row)) << "no two models share a stamp";
}

// The teletype may enter row 25, so its first line end only moves the cursor from row 24 to row
// 25. The second one, given on row 25, moves all 25 rows up and takes "report" to row 24.
TEST(ScreenModel, TeletypeUsesRow25AndScrollsWholeScreen) {
    ScreenModel screen;
    screen.write_item("top");
    for (int i = 0; i < TEXT_WINDOW_ROWS - 1; ++i) screen.line_end();
    screen.teletype_line_end();
    EXPECT_EQ(screen.cursor(), (CursorPosition{24, 0}));
    screen.teletype_write("report");
    screen.teletype_line_end();
    EXPECT_EQ(row_text(screen, 23), "report");
    EXPECT_EQ(row_text(screen, 0), "");  // "top" scrolled off
}

// The text window's rows after `scrolls` scrolls, each written as "line N": whatever the number of
// scrolls, a few or many times the window's height, every row reads in order, rows and cursor
// agree, and clear_screen and the teletype put the rows back in screen order.
class ScreenModelAfterScrolls : public testing::TestWithParam<int> {
protected:
    // Lines 1 to 24 + scrolls, each in its own colour; the last one is left without a line end.
    void fill_and_scroll(int scrolls) {
        screen_.set_color({1, 0});
        screen_.clear();  // row 25 in colour 1
        for (int line = 1; line <= TEXT_WINDOW_ROWS + scrolls; ++line) {
            // The line end comes before the new colour is set, so a row that scrolls in is blanked
            // in the colour of the line before it.
            if (line > 1) screen_.line_end();
            screen_.set_color(line_color(line));
            screen_.write_item("line " + std::to_string(line));
        }
    }
    // Gives colours 2 to 4, so neighbouring lines always differ and none matches colour 1 from the
    // clear.
    static ColorPair line_color(int line) { return {static_cast<std::uint8_t>(2 + line % 3), 0}; }

    ScreenModel screen_;
};

TEST_P(ScreenModelAfterScrolls, EveryRowReadsInOrder) {
    const int scrolls = GetParam();
    fill_and_scroll(scrolls);
    ASSERT_EQ(screen_.scroll_count(), static_cast<std::uint64_t>(scrolls));
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        const int line = scrolls + row + 1;
        EXPECT_EQ(row_text(screen_, row), "line " + std::to_string(line)) << "row " << row + 1;
        EXPECT_EQ(screen_.cell(row, 0).color, line_color(line)) << "row " << row + 1;
        EXPECT_EQ(screen_.row(row)[79],
                  (Cell{' ', line > TEXT_WINDOW_ROWS ? line_color(line - 1) : ColorPair{1, 0}}))
            << "row " << row + 1 << ": blanked in the colours current when it scrolled in";
    }
    EXPECT_EQ(row_text(screen_, 24), "");
    EXPECT_EQ(screen_.cell(24, 0).color, (ColorPair{1, 0}));
    // "line " takes 5 columns and the number its digits: after 1000 scrolls the last line is 1024
    // and the cursor stands at column 9.
    EXPECT_EQ(screen_.cursor(),
              (CursorPosition{23, 5 + static_cast<int>(std::to_string(scrolls + 24).size())}));
}

TEST_P(ScreenModelAfterScrolls, CursorWritesIntoTheRowItNames) {
    fill_and_scroll(GetParam());
    // All rows are written before any is read, so a mark that lands in the wrong row also shows up
    // when it hits a row handled earlier.
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        screen_.set_cursor({row, 40});
        screen_.write_char('#');
    }
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        std::array<char, SCREEN_COLUMNS> buffer{};
        const std::string text(screen_.row_glyphs(row, buffer));
        // The padding makes the comparison cover the blanks behind the number, so remains of a
        // longer line would be noticed.
        EXPECT_EQ(text.substr(0, 10),
                  ("line " + std::to_string(GetParam() + row + 1)).append(10, ' ').substr(0, 10));
        EXPECT_EQ(text.substr(40), "#" + std::string(39, ' ')) << "row " << row + 1;
    }
}

// After a clear, row 0 must be the top again however far the window had scrolled. The last line
// gets no line end, which would scroll "again 1" away.
TEST_P(ScreenModelAfterScrolls, ClearThenWritingStartsAtTheTop) {
    fill_and_scroll(GetParam());
    screen_.clear();
    for (int row = 0; row < SCREEN_ROWS; ++row) EXPECT_EQ(row_text(screen_, row), "") << "row " << row + 1;
    for (int line = 1; line <= TEXT_WINDOW_ROWS; ++line) {
        screen_.write_item("again " + std::to_string(line));
        if (line < TEXT_WINDOW_ROWS) screen_.line_end();
    }
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row)
        EXPECT_EQ(row_text(screen_, row), "again " + std::to_string(row + 1)) << "row " << row + 1;
}

TEST_P(ScreenModelAfterScrolls, TeletypeScrollKeepsScreenOrder) {
    const int scrolls = GetParam();
    fill_and_scroll(scrolls);
    screen_.teletype_line_end();  // to row 25
    screen_.teletype_write("report");
    screen_.teletype_line_end();  // the whole screen moves up
    for (int row = 0; row < TEXT_WINDOW_ROWS - 1; ++row)
        EXPECT_EQ(row_text(screen_, row), "line " + std::to_string(scrolls + row + 2)) << "row " << row + 1;
    EXPECT_EQ(row_text(screen_, 23), "report");
    EXPECT_EQ(row_text(screen_, 24), "");
    screen_.line_end();  // and the text window scrolls on from there
    // This third step up takes row 0 to line scrolls + 3 and carries "report" from row 24 to row
    // 23, so the teletype's text has become an ordinary row of the window.
    EXPECT_EQ(row_text(screen_, 0), "line " + std::to_string(scrolls + 3));
    EXPECT_EQ(row_text(screen_, 22), "report");
}

// None, one, just short of, at and past one and two window heights, and many.
INSTANTIATE_TEST_SUITE_P(Scrolls, ScreenModelAfterScrolls,
                         testing::Values(0, 1, 23, 24, 25, 47, 48, 49, 1000));

}  // namespace
}  // namespace zandrel
