// The console display's cells: code page 437 glyphs as UTF-16 and the PC colours as attributes.
#include "windows/console_display.hpp"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// The console's palette is the PC's: blue, green and red bits and intensity, in that order.
TEST(ConsoleAttribute, ThePcColoursAreTheConsolesOwn) {
    EXPECT_EQ(console_attribute(NORMAL_COLOR), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    EXPECT_EQ(console_attribute(HOTKEY_COLOR), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY);
    EXPECT_EQ(console_attribute({1, 0}), FOREGROUND_BLUE);
    EXPECT_EQ(console_attribute({4, 0}), FOREGROUND_RED);
    EXPECT_EQ(console_attribute({9, 0}), FOREGROUND_BLUE | FOREGROUND_INTENSITY);
    EXPECT_EQ(console_attribute({15, 6}), 0x0F | BACKGROUND_RED | BACKGROUND_GREEN);
    for (std::uint8_t foreground = 0; foreground < 16; ++foreground) {
        for (std::uint8_t background = 0; background < 8; ++background)
            EXPECT_EQ(console_attribute({foreground, background}), foreground | (background << 4));
    }
}

TEST(ConsoleCell, GlyphsOfCodePage437) {
    const struct {
        std::uint8_t byte;
        wchar_t glyph;
    } cases[] = {{'A', L'A'}, {' ', L' '}, {0, L' '}, {1, L'\u263A'}, {13, L'\u266A'}, {127, L'\u2302'},
                 {196, L'\u2500'}, {0x84, L'\u00E4'}, {0xDB, L'\u2588'}, {0xFF, L'\u00A0'}};
    for (const auto& c : cases) {
        const CHAR_INFO cell = console_cell(Cell{c.byte, HOTKEY_COLOR});
        EXPECT_EQ(cell.Char.UnicodeChar, c.glyph) << "byte " << int(c.byte);
        EXPECT_EQ(cell.Attributes, console_attribute(HOTKEY_COLOR));
    }
}

}  // namespace
}  // namespace zandrel
