// The renderer under a locale that is not UTF-8, played into a libvterm that decodes no UTF-8: the
// boxes come through the line-drawing set, nothing but 7-bit bytes is sent, and every frame leaves
// the terminal in its ASCII set.
#include <vterm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "terminal/frame_renderer.hpp"
#include "terminal/glyph_encoding.hpp"
#include "vterm_emulator.hpp"
#include "console/screen_model.hpp"

namespace zandrel {
namespace {

// An 80x25 terminal in memory whose character set is not UTF-8.
struct NarrowTerminal : testing::Emulator {
    NarrowTerminal() : Emulator(false) {}
};

bool box_drawing(char32_t code_point) { return code_point >= U'\u2500' && code_point <= U'\u257F'; }
bool single_line(char32_t code_point) {
    return std::u32string_view(U"\u2500\u2502\u250C\u2510\u2514\u2518\u251C\u2524\u252C\u2534\u253C").find(code_point) !=
           std::u32string_view::npos;
}

// Every glyph once, rows 1 to 4 of the screen, in two colours.
ScreenModel all_glyphs() {
    ScreenModel screen;
    for (int glyph = 0; glyph < 256; ++glyph) {
        screen.set_color(glyph % 3 == 0 ? HOTKEY_COLOR : NORMAL_COLOR);
        screen.write_char(static_cast<std::uint8_t>(glyph));
    }
    return screen;
}

void expect_shows(const NarrowTerminal& terminal, const ScreenModel& screen) {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const std::uint8_t glyph = screen.cell(row, column).glyph;
            const char32_t want = cp437_to_unicode(glyph);
            const char32_t got = terminal.code_point(row, column);
            SCOPED_TRACE("glyph " + std::to_string(glyph) + " at " + std::to_string(row + 1) + "," +
                         std::to_string(column + 1));
            if (want >= 0x20 && want < 0x7f) {
                EXPECT_EQ(got, want);
            } else if (single_line(want)) {
                EXPECT_EQ(got, want) << "a single line is drawn as itself";
            } else if (box_drawing(want)) {
                EXPECT_TRUE(box_drawing(got)) << "a double line is drawn as a line";
            } else if (want >= U'\u2591' && want <= U'\u2593') {
                EXPECT_EQ(got, U'\u2592') << "a shade is drawn as the checkerboard";
            }
        }
    }
}

// Bytes that are not 7-bit would be another character, or a C1 control, in the terminal's set.
bool seven_bit(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// A letter written right after the frame shows as that letter: G0 is ASCII again. The probe is
// blanked and the cursor put back (DECSC, DECRC), so the next frame finds the terminal as it was.
bool ascii_set_in_force(NarrowTerminal& terminal) {
    terminal.feed("\x1b" "7\x1b[25;80Hq");
    const bool ascii = terminal.code_point(SCREEN_ROWS - 1, SCREEN_COLUMNS - 1) == U'q';
    terminal.feed("\x1b[25;80H \x1b" "8");
    return ascii;
}

TEST(LineDrawingRender, BoxesThroughTheLineDrawingSetInSevenBitBytes) {
    FrameRenderer renderer;
    renderer.set_glyph_encoding(GlyphEncoding::narrow({}));
    NarrowTerminal terminal;
    ScreenModel screen = all_glyphs();

    const std::string first = renderer.render(screen);
    terminal.feed(first);
    EXPECT_TRUE(seven_bit(first));
    expect_shows(terminal, screen);
    EXPECT_TRUE(ascii_set_in_force(terminal));

    // Changes that mix both sets within a row, and a scroll: drawn the same way.
    screen.set_cursor(CursorPosition{1, 10});
    screen.write_chars("\xC4\xC4" "ab" "\xCD\xBA" "c");
    for (int line = 0; line < 24; ++line) screen.line_end();
    screen.write_chars("\xC9\xCD\xBB x \xC0\xC4\xD9");
    const std::string second = renderer.render(screen);
    terminal.feed(second);
    EXPECT_TRUE(seven_bit(second));
    expect_shows(terminal, screen);
    EXPECT_TRUE(ascii_set_in_force(terminal));
}

// A child, the end of the program and a signal that cuts a frame short all find ASCII.
TEST(LineDrawingRender, HandOverAndEndGiveTheAsciiSetBack) {
    FrameRenderer renderer;
    renderer.set_glyph_encoding(GlyphEncoding::narrow({}));
    NarrowTerminal terminal;
    ScreenModel screen = all_glyphs();
    terminal.feed(renderer.render(screen));
    EXPECT_NE(renderer.end_sequence().find(terminal_sequence::ASCII_SET), std::string::npos);
    std::string released;
    renderer.release(screen.cursor(), released);
    terminal.feed(released);
    EXPECT_TRUE(ascii_set_in_force(terminal)) << "the child starts in ASCII";

    // Whatever set the child left, the next glyphs select theirs.
    terminal.feed(terminal_sequence::LINE_DRAWING_SET);
    renderer.reclaim(std::nullopt);
    screen.clear();
    for (int glyph = 255; glyph >= 0; --glyph) screen.write_char(static_cast<std::uint8_t>(glyph));
    terminal.feed(renderer.render(screen));
    expect_shows(terminal, screen);
    EXPECT_TRUE(ascii_set_in_force(terminal));
}

TEST(LineDrawingRender, UnderUtf8NoCharacterSetIsEverSelected) {
    FrameRenderer renderer;
    ScreenModel screen = all_glyphs();
    std::string bytes = renderer.render(screen);
    renderer.release(screen.cursor(), bytes);
    bytes += renderer.end_sequence();
    EXPECT_EQ(bytes.find("\x1b("), std::string::npos);
}

}  // namespace
}  // namespace zandrel
