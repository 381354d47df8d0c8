// Tests of the frame renderer: the bytes for colour changes, changed cells, scrolling, clears, the cursor and
// glyphs.
#include "terminal/frame_renderer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zandrel {
namespace {

using namespace std::string_literals;

constexpr std::string_view HIDE = "\x1b[?25l";
constexpr std::string_view SHOW = "\x1b[?25h";

// A renderer that has already sent its first frame of a cleared screen.
struct RendererAfterClear : ::testing::Test {
    void SetUp() override {
        screen.clear();
        renderer.render(screen);
    }
    std::string frame() { return renderer.render(screen); }

    ScreenModel screen;
    FrameRenderer renderer;
};

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PaletteMapping, PcIndicesMapToAnsiColours) {
    // black, blue, green, cyan, red, magenta, brown, light grey; then the bright ones.
    const std::vector<int> foreground{30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    const std::vector<int> background{40, 44, 42, 46, 41, 45, 43, 47};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_foreground(pc), foreground[pc]) << "PC " << pc;
    for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(ansi_background(pc), background[pc]) << "PC " << pc;
}

TEST(GlyphOutput, EveryByteHasOneGlyphInUtf8) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string_view utf8 = glyph_utf8(static_cast<std::uint8_t>(byte));
        ASSERT_FALSE(utf8.empty()) << byte;
        ASSERT_LE(utf8.size(), 3u) << byte;  // code page 437 lies in the basic plane
        const auto lead = static_cast<unsigned char>(utf8[0]);
        // Never a raw control character: the terminal would act on it instead of showing it.
        EXPECT_FALSE(lead < 0x20 || lead == 0x7f) << "byte " << byte << " goes out as control " << int(lead);
        if (byte >= 0x20 && byte < 0x7f) {
            EXPECT_EQ(utf8, std::string(1, static_cast<char>(byte)));
        }
    }
    EXPECT_EQ(glyph_utf8(196), "\u2500");  // the rule under the titles
    EXPECT_EQ(glyph_utf8(1), "\u263A");
    EXPECT_EQ(glyph_utf8(7), "\u2022");  // the bell character shows as its glyph
    EXPECT_EQ(glyph_utf8(27), "\u2190");
    EXPECT_EQ(glyph_utf8(0x7f), "\u2302");
    EXPECT_EQ(glyph_utf8(0xb0), "\u2591");
}

TEST(FirstFrame, SetsRegionErasesBlackAndDrawsOnlyText) {
    ScreenModel screen;
    screen.write_item("Hi");
    FrameRenderer renderer;
    EXPECT_EQ(renderer.render(screen), "\x1b[?25l\x1b[1;24r\x1b[0;37;40m\x1b[2J\x1b[HHi");
    EXPECT_EQ(renderer.render(screen), "") << "an unchanged screen sends nothing";
}

TEST_F(RendererAfterClear, SendsOnlyTheChangedCells) {
    screen.set_cursor({4, 10});
    screen.write_item("abc");
    EXPECT_EQ(frame(), "\x1b[5;11Habc");
    screen.set_cursor({4, 11});
    screen.write_item("X");
    EXPECT_EQ(frame(), "\b\bX") << "two columns back from behind the c: two backspaces";
    screen.set_cursor({4, 13});
    screen.write_item("Z");
    EXPECT_EQ(frame(), "cZ") << "one unchanged cell is cheaper to write again than to move over";
    screen.set_cursor({6, 0});
    screen.write_item("next");
    EXPECT_EQ(frame(), "\r\n\nnext") << "down two rows inside the text window";
}

TEST_F(RendererAfterClear, SgrOnlyWhenTheColourChanges) {
    screen.set_color(NORMAL_COLOR);
    screen.write_chars("[");
    screen.set_color(HOTKEY_COLOR);
    screen.write_chars("D");
    screen.set_color(NORMAL_COLOR);
    screen.write_chars("]ata");
    screen.set_color({15, 1});
    screen.write_chars("W");
    screen.set_color({15, 0});
    screen.write_chars("b");
    screen.set_color({4, 0});
    screen.write_chars("r");
    EXPECT_EQ(frame(), "\x1b[H[\x1b[93mD\x1b[37m]ata\x1b[97;44mW\x1b[40mb\x1b[31mr");
}

TEST_F(RendererAfterClear, BlanksShowOnlyTheirBackground) {
    screen.set_color(HOTKEY_COLOR);
    screen.write_chars("A");
    screen.set_color({2, 0});
    screen.write_chars("  ");  // blanks in another foreground: no SGR needed
    screen.set_color(HOTKEY_COLOR);
    screen.write_chars("B");
    EXPECT_EQ(frame(), "\x1b[H\x1b[93mA  B");
    // Rewriting a blank in another foreground changes nothing that shows.
    screen.set_color({5, 0});
    screen.set_cursor({0, 1});
    screen.write_chars(" ");
    EXPECT_EQ(frame(), "");
    // A blank on another background does show.
    screen.set_color({5, 3});
    screen.set_cursor({0, 2});
    screen.write_chars(" ");
    EXPECT_EQ(frame(), "\b\b\x1b[46m ");
}

TEST_F(RendererAfterClear, ScrollsTheRegionAndSendsOnlyTheNewRow) {
    for (int row = 0; row < TEXT_WINDOW_ROWS; ++row) {
        screen.write_item("row " + std::to_string(row));
        if (row < TEXT_WINDOW_ROWS - 1) screen.line_end();
    }
    frame();
    screen.line_end();
    screen.write_item("new");
    EXPECT_EQ(frame(), "\x1b[S\rnew") << "one scroll, then only the text of the row that came in";
    screen.line_end();
    screen.line_end();
    screen.line_end();
    EXPECT_EQ(frame(), "\x1b[3S");
    const auto& shown = renderer.shown();
    EXPECT_EQ(shown[TEXT_WINDOW_ROWS - 4][0].glyph, 'n');
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            ASSERT_EQ(shown[row][column].glyph, screen.cell(row, column).glyph) << row << "," << column;
    }
}

TEST_F(RendererAfterClear, RowTwentyFiveDoesNotScroll) {
    // Only a clear touches row 25; a frame never writes a line feed on the region's last row.
    screen.set_cursor({TEXT_WINDOW_ROWS - 1, 0});
    screen.write_item("bottom");
    frame();
    screen.line_end();
    screen.write_item("x");
    const std::string bytes = frame();
    EXPECT_EQ(bytes, "\x1b[S\rx");
    EXPECT_EQ(count(bytes, "\n"), 0u);
}

TEST_F(RendererAfterClear, AWholeWindowOfScrollingRepaints) {
    screen.write_item("top");
    frame();
    for (int i = 0; i < 2 * TEXT_WINDOW_ROWS; ++i) screen.line_end();  // 25 scrolls
    screen.write_item("after");
    const std::string bytes = frame();
    EXPECT_EQ(count(bytes, "\x1b[2J"), 1u);
    EXPECT_EQ(count(bytes, "S"), 0u);
    EXPECT_NE(bytes.find("after"), std::string::npos);
    EXPECT_EQ(bytes.find("top"), std::string::npos);
}

TEST_F(RendererAfterClear, AClearRepaintsFromAnErasedScreen) {
    screen.write_item("old text");
    frame();
    screen.clear();
    screen.write_item("new");
    EXPECT_EQ(frame(), "\x1b[2J\rnew") << "the old text goes with the erase, not cell by cell";
    screen.clear();
    EXPECT_EQ(frame(), "\x1b[2J") << "a clear is sent even when the model looks the same after it";
}

// A screen cleared and drawn again with one row changed, as a refused menu reply does: only that
// row goes out, the cursor placed anew, no erase.
TEST_F(RendererAfterClear, AClearThatRedrawsTheSameScreenSendsWhatChanged) {
    const auto draw_menu = [this](std::string_view reply) {
        screen.clear();
        for (int row = 0; row < 12; ++row) {
            screen.write_item("menu row " + std::to_string(row) + " with some text to it");
            screen.line_end();
        }
        screen.write_item("Select option [M,W,R]? ");
        screen.write_chars(reply);
        screen.show_cursor(CursorShape::Underline);
    };
    draw_menu("xy");
    frame();
    draw_menu("");
    const std::string bytes = frame();
    EXPECT_EQ(bytes, "[13;24H  ") << "the reply's two cells blanked, the cursor back";
    draw_menu("");
    EXPECT_EQ(frame(), "[13;24H") << "nothing changed: the cursor is placed again all the same";
}

// A changed cell is found wherever it stands in its row, alone or with another far from it, and
// a cell that differs only in what cannot be seen sends nothing.
TEST_F(RendererAfterClear, EveryChangedCellOfARowIsFound) {
    for (const int column : {0, 1, 2, 7, 8, 13, 40, 77, 78, 79}) {
        SCOPED_TRACE(column);
        screen.set_cursor({5, column});
        screen.write_char('x');
        const std::string bytes = frame();
        EXPECT_EQ(count(bytes, "x"), 1u) << bytes;
        screen.set_cursor({5, column});
        screen.write_char(' ');
        EXPECT_EQ(count(frame(), " "), 1u);
    }
    screen.set_cursor({7, 0});
    screen.write_char('a');
    screen.set_cursor({7, 79});
    screen.write_char('z');
    const std::string both = frame();
    EXPECT_EQ(count(both, "a"), 1u) << both;
    EXPECT_EQ(count(both, "z"), 1u) << both;
    screen.set_color({14, 0});
    screen.set_cursor({9, 30});
    screen.write_char(' ');
    EXPECT_EQ(frame(), "") << "a blank in another foreground looks the same";
}

// A child has written over the screen since it was erased: the model's clear erases its text.
TEST_F(RendererAfterClear, AClearAfterAChildErases) {
    screen.write_item("menu");
    frame();
    std::string bytes;
    renderer.release(screen.cursor(), bytes);
    renderer.reclaim(CursorPosition{3, 0});
    screen.clear();
    screen.write_item("menu");
    EXPECT_EQ(count(frame(), "\x1b[2J"), 1u);
}

// Where the terminal turns a line feed into carriage return and line feed, a move down to
// column 1 sends no carriage return of its own.
TEST(LineFeeds, AMoveDownLeavesOutTheReturnTheTerminalAdds) {
    for (const bool returns : {false, true}) {
        SCOPED_TRACE(returns ? "mapped" : "not mapped");
        ScreenModel screen;
        FrameRenderer renderer;
        renderer.set_line_feed_returns(returns);
        screen.write_item("one");
        renderer.render(screen);
        screen.line_end();
        screen.line_end();
        screen.write_item("three");
        EXPECT_EQ(renderer.render(screen), returns ? "\n\nthree" : "\r\n\nthree");
    }
}

TEST_F(RendererAfterClear, CursorShapeAndVisibility) {
    screen.write_item("? ");
    screen.show_cursor(CursorShape::Underline);
    EXPECT_EQ(frame(), "\x1b[H? \x1b[4 q"s + std::string(SHOW));
    screen.show_cursor(CursorShape::HalfBlock);
    EXPECT_EQ(frame(), "\x1b[2 q") << "insert mode: the block, no other bytes";
    screen.hide_cursor();
    EXPECT_EQ(frame(), HIDE);
    screen.show_cursor(CursorShape::HalfBlock);
    screen.set_cursor({0, 0});
    EXPECT_EQ(frame(), "\r"s + std::string(SHOW)) << "the shape is remembered while hidden";
}

TEST_F(RendererAfterClear, CursorIsHiddenWhileAFrameIsWritten) {
    screen.show_cursor(CursorShape::Underline);
    frame();
    screen.write_item("a row long enough to be worth hiding the cursor for");
    const std::string bytes = frame();
    ASSERT_GE(bytes.size(), HIDE.size() + SHOW.size());
    EXPECT_EQ(bytes.substr(0, HIDE.size()), HIDE);
    EXPECT_EQ(bytes.substr(bytes.size() - SHOW.size()), SHOW);
    // A few characters written where the cursor stays shown, in the same shape: no hiding.
    screen.write_chars("abc");
    EXPECT_EQ(frame(), "abc");
    screen.show_cursor(CursorShape::HalfBlock);
    screen.write_chars("d");
    EXPECT_EQ(frame(), std::string(HIDE) + "d\x1b[2 q" + std::string(SHOW))
        << "a new shape: hidden meanwhile";
}

TEST_F(RendererAfterClear, ControlCharactersGoOutAsGlyphs) {
    screen.write_chars(std::string{'\x07', '\x0d', '\x0a', '\x1b', '\x00', '\x7f'});
    EXPECT_EQ(frame(), "\x1b[H\u2022\u266A\u25D9\u2190 \u2302");
}

TEST_F(RendererAfterClear, AfterColumnEightyOnlyASafeMoveFollows) {
    // The terminal waits to wrap after column 80; a relative move from there is not trusted.
    screen.set_cursor({2, 78});
    screen.write_chars("ab");
    EXPECT_EQ(frame(), "\x1b[3;79Hab");
    screen.write_chars("c");  // wraps in the model onto the next row
    EXPECT_EQ(frame(), "\r\nc");
    screen.set_cursor({2, 79});
    screen.write_chars("Z");
    screen.show_cursor(CursorShape::Underline);
    const std::string bytes = frame();
    EXPECT_EQ(bytes, "\x1b[3;80HZ\r\x1b[79C\x1b[4 q"s + std::string(SHOW));
}

// The main menu as the screens draw it: the text, two colours, rows with blanks between.
void draw_menu(ScreenModel& screen) {
    auto piece = [&](std::string_view text) { screen.write_item(text); };
    auto hot = [&](std::string_view letter) {
        screen.set_color(HOTKEY_COLOR);
        screen.write_item(letter);
        screen.set_color(NORMAL_COLOR);
    };
    auto end = [&](std::string_view text) {
        screen.write_item(text);
        screen.line_end();
    };
    screen.clear();
    end("Zandrel v1.0");
    end(std::string(20, '\xc4'));
    end("Copyright (C) the Zandrel authors");
    end("");
    piece("Calculate [");
    hot("D");
    piece("]ata Entry MSB # and [");
    hot("D");
    end("]ata Entry LSB # (using Actual NRPN Value)");
    piece("Calculate [");
    hot("A");
    end("]ctual NRPN Value (using Data Entry MSB # and Data Entry LSB #)");
    end("");
    piece("View [");
    hot("R");
    end("]esults File from Previous Calculations (Results.txt)");
    piece("Delete Results [");
    hot("F");
    end("]ile from Previous Calculations (Results.txt)");
    end("");
    piece("View [");
    hot("H");
    end("]elp and Readme File (Zandrel.txt)");
    end("");
    piece("[");
    hot("Q");
    end("]uit");
    end("");
    screen.write_chars("Select option [D,A,R,H,Q]? ");
    screen.show_cursor(CursorShape::Underline);
}

// The least any renderer must send: each row's text up to its last non-blank, one SGR per colour
// change (ESC [ n m), and one cursor move per row counted as CR LF.
std::size_t minimal_frame_bytes(const ScreenModel& screen) {
    std::size_t bytes = 0;
    ColorPair pen = NORMAL_COLOR;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        int last = SCREEN_COLUMNS - 1;
        while (last >= 0 && screen.cell(row, last).glyph == ' ') --last;
        if (last < 0) continue;
        bytes += 2;
        for (int column = 0; column <= last; ++column) {
            const Cell cell = screen.cell(row, column);
            if (cell.glyph != ' ' && cell.color != pen) {
                bytes += 5;
                pen = cell.color;
            }
            bytes += glyph_utf8(cell.glyph).size();
        }
    }
    return bytes;
}

TEST(FrameBytes, AFullMenuDrawStaysNearTheMinimalFrame) {
    ScreenModel screen;
    FrameRenderer renderer;
    draw_menu(screen);
    const std::size_t minimal = minimal_frame_bytes(screen);
    const std::size_t first = renderer.render(screen).size();
    EXPECT_LE(first * 4, minimal * 5) << first << " bytes against a minimal " << minimal;
    screen.hide_cursor();
    renderer.render(screen);
    draw_menu(screen);  // drawn again after a reply it does not accept
    const std::size_t again = renderer.render(screen).size();
    EXPECT_LE(again * 4, minimal * 5) << again << " bytes against a minimal " << minimal;
}

TEST(FrameBytes, OneTypedCharacterAtAPrompt) {
    ScreenModel screen;
    FrameRenderer renderer;
    draw_menu(screen);
    renderer.render(screen);
    screen.hide_cursor();
    screen.write_chars("d");
    screen.show_cursor(CursorShape::Underline);
    const std::string bytes = renderer.render(screen);
    EXPECT_EQ(bytes, "d") << "the cursor stays shown and moves on with the character";
    EXPECT_LE(bytes.size(), 2u);
    // Backspace: the cell blanked, the cursor back on it.
    const CursorPosition typed_at{screen.cursor().row, screen.cursor().column - 1};
    screen.hide_cursor();
    screen.set_cursor(typed_at);
    screen.write_chars(" ");
    screen.set_cursor(typed_at);
    screen.show_cursor(CursorShape::Underline);
    const std::string backspace = renderer.render(screen);
    EXPECT_EQ(backspace, "\b \b");
    EXPECT_LE(backspace.size(), 4u);
}

TEST(HandOver, ReleaseLeavesShellDefaultsAndForgetsTheTerminalState) {
    ScreenModel screen;
    FrameRenderer renderer;
    screen.write_item("before");
    renderer.render(screen);
    std::string bytes;
    renderer.release({3, 5}, bytes);
    EXPECT_EQ(bytes, "\x1b[0m\x1b[r\x1b[4;6H\x1b[0 q\x1b[?25h");
    // Back from the child at row 10: colours, region and cursor are sent afresh, the child's text
    // stays where the model does not change.
    renderer.reclaim(CursorPosition{9, 0});
    screen.set_cursor({9, 0});
    screen.write_item("x");
    EXPECT_EQ(renderer.render(screen), "\x1b[1;24r\x1b[10H\x1b[0;37;40mx");
}

TEST(HandOver, EndLeavesTheCursorOnAFreshLine) {
    struct Case {
        const char* name;
        CursorPosition cursor;
        bool text_on_cursor_row;
        std::string_view move;
    };
    const std::vector<Case> cases{
        {"after a line end onto a blank row", {5, 0}, false, "\x1b[6H"},
        {"behind text", {5, 7}, true, "\x1b[7H"},
        {"column 1 of a row with old text", {5, 0}, true, "\x1b[7H"},
        {"on the last text row", {23, 3}, true, "\x1b[25H"},
    };
    for (const Case& c : cases) {
        ScreenModel screen;
        FrameRenderer renderer;
        if (c.text_on_cursor_row) {
            screen.set_cursor({c.cursor.row, 0});
            screen.write_item("text...");
        }
        screen.set_cursor(c.cursor);
        renderer.render(screen);
        EXPECT_EQ(renderer.end_sequence(), "\x1b[0m\x1b[r"s + std::string(c.move) + "\x1b[0 q\x1b[?25h")
            << c.name;
    }
    EXPECT_EQ(FrameRenderer{}.end_sequence(), "") << "nothing drawn, nothing to undo";
}

// The terminal's type chooses how the cursor's shape is set: the Linux console's own size sequence
// there (its lower half for insert mode), DECSCUSR everywhere else; the hand-over and the end put
// that terminal's default back.
TEST(CursorShapes, TheTerminalsTypeChoosesTheSequences) {
    struct Bytes {
        std::string_view underline;
        std::string_view half_block;
        std::string_view terminal_default;
    };
    constexpr Bytes DECSCUSR{"\x1b[4 q", "\x1b[2 q", "\x1b[0 q"};
    constexpr Bytes CONSOLE{"\x1b[?2c", "\x1b[?4c", "\x1b[?0c"};
    struct Case {
        const char* term;
        Bytes bytes;
    };
    for (const Case& c :
         {Case{"xterm-256color", DECSCUSR}, Case{"vt100", DECSCUSR}, Case{"screen.linux", DECSCUSR},
          Case{"", DECSCUSR}, Case{"linux", CONSOLE}, Case{"linux-16color", CONSOLE}}) {
        SCOPED_TRACE(c.term);
        ScreenModel screen;
        FrameRenderer renderer;
        renderer.set_cursor_shapes(terminal_sequence::cursor_shapes_for(c.term));
        screen.clear();
        renderer.render(screen);
        screen.write_item("? ");
        screen.show_cursor(CursorShape::Underline);
        EXPECT_EQ(renderer.render(screen), "\x1b[H? "s + std::string(c.bytes.underline) + std::string(SHOW));
        screen.show_cursor(CursorShape::HalfBlock);
        EXPECT_EQ(renderer.render(screen), c.bytes.half_block) << "insert mode";
        const std::string end =
            "\x1b[0m\x1b[r\x1b[2H"s + std::string(c.bytes.terminal_default) + std::string(SHOW);
        EXPECT_EQ(renderer.end_sequence(), end);
        std::string released;
        renderer.release({0, 2}, released);
        EXPECT_EQ(released,
                  "\x1b[0m\x1b[r\x1b[1;3H"s + std::string(c.bytes.terminal_default) + std::string(SHOW));
        renderer.reclaim(CursorPosition{0, 2});
        const std::string back = renderer.render(screen);
        EXPECT_NE(back.find(c.bytes.half_block), std::string::npos)
            << "the child may have changed it: sent again";
    }
}

TEST(Invalidate, TheNextFrameRepaintsEverything) {
    ScreenModel screen;
    FrameRenderer renderer;
    screen.write_item("kept");
    screen.show_cursor(CursorShape::Underline);
    renderer.render(screen);
    renderer.invalidate();
    const std::string bytes = renderer.render(screen);
    EXPECT_EQ(bytes, "\x1b[?25l\x1b[1;24r\x1b[0;37;40m\x1b[2J\x1b[Hkept\x1b[4 q\x1b[?25h");
}

}  // namespace
}  // namespace zandrel
