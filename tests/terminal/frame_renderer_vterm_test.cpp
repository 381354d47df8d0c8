// The renderer's bytes played into libvterm: after every frame the emulated terminal shows the model.
#include <vterm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "terminal/frame_renderer.hpp"
#include "vterm_emulator.hpp"
#include "console/screen_model.hpp"

namespace zandrel {
namespace {

using testing::Emulator;

// Takes one to three valid bytes, which is what the glyph table gives. E2 94 80 yields 0x2000,
// 0x500 and 0, together U+2500.
char32_t decode_utf8(std::string_view bytes) {
    // Going through unsigned char keeps a byte such as 0xE2 from being sign-extended into a huge
    // code.
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    if (bytes.size() == 1) return byte(0);
    if (bytes.size() == 2) return ((byte(0) & 0x1f) << 6) | (byte(1) & 0x3f);
    return ((byte(0) & 0x0f) << 12) | ((byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
}


// Empty when the emulator shows the model; else the first differences.
std::string differences(const Emulator& terminal, const ScreenModel& screen) {
    std::ostringstream out;
    // Both loops stop at five differences, so a frame that is wrong all over still gives a
    // readable message.
    int found = 0;
    for (int row = 0; row < SCREEN_ROWS && found < 5; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS && found < 5; ++column) {
            const Cell want = screen.cell(row, column);
            const VTermScreenCell got = terminal.cell(row, column);
            const char32_t want_code = decode_utf8(glyph_utf8(want.glyph));
            // Decided on the decoded glyph rather than the byte, so glyph 0, which goes out as a
            // space, counts as blank too. A blank's foreground is not compared because the
            // renderer does not send it.
            const bool blank = want_code == U' ';
            const int got_bg = Emulator::pc_color(got.bg, true);
            const int got_fg = Emulator::pc_color(got.fg, false);
            if (terminal.code_point(row, column) != want_code || got_bg != want.color.background ||
                (!blank && got_fg != want.color.foreground) || got.width != 1) {
                // Positions are printed from 1, as in the terminal's own sequences. The colours
                // are cast because 8-bit values would print as characters.
                out << "cell " << row + 1 << "," << column + 1 << ": want U+" << std::hex << uint32_t(want_code)
                    << std::dec << " fg " << int(want.color.foreground) << " bg " << int(want.color.background)
                    << ", got U+" << std::hex << uint32_t(terminal.code_point(row, column)) << std::dec << " fg "
                    << got_fg << " bg " << got_bg << "\n";
                ++found;
            }
        }
    }
    if (terminal.cursor_visible != screen.cursor_visible()) out << "cursor visibility differs\n";
    // A hidden cursor may lag behind the model, since the renderer does not spend bytes on moving
    // it, so place and shape count just while it shows.
    if (screen.cursor_visible()) {
        if (terminal.cursor() != screen.cursor())
            out << "cursor at " << terminal.cursor().row + 1 << "," << terminal.cursor().column + 1 << ", want "
                << screen.cursor().row + 1 << "," << screen.cursor().column + 1 << "\n";
        // The half block is expected as a full block, which is what ESC [ 2 q selects.
        const int shape = screen.cursor_shape() == CursorShape::Underline ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                                                           : VTERM_PROP_CURSORSHAPE_BLOCK;
        if (terminal.cursor_shape != shape) out << "cursor shape differs\n";
    }
    return out.str();
}

// Random work of the kind the screens do: items, characters, line ends (scrolling at the bottom),
// colours, clears, cursor moves of the line editor, the cursor shown and hidden.
class RandomScreenWork {
public:
    // One seed gives the same work on each run, so the seed and step in a failure message are
    // enough to repeat it.
    explicit RandomScreenWork(unsigned seed) : random_(seed) {}

    void step(ScreenModel& screen) {
        // The limits below add up to 100, so each gap is a percentage: 25 for items, 20 for
        // characters, 25 for line ends, 12 for colours, 2 for clears, 6 for moves, 5 each for
        // showing and hiding.
        const int what = pick(0, 99);
        if (what < 25) {
            // Lengths up to 90 pass the 80 columns, so wrapping onto the next row is covered, as
            // is an empty item.
            screen.write_item(text(pick(0, 90)));
        } else if (what < 45) {
            screen.write_chars(text(pick(1, 12)));
        } else if (what < 70) {
            for (int n = pick(1, 6); n > 0; --n) screen.line_end();
        } else if (what < 82) {
            // Foregrounds span all 16 colours, backgrounds just 0 to 7. Eight draws in ten take a
            // black background outright.
            screen.set_color({static_cast<std::uint8_t>(pick(0, 15)), static_cast<std::uint8_t>(pick(0, 9) < 8 ? 0 : pick(0, 7))});
        } else if (what < 84) {
            screen.clear();
        } else if (what < 90) {
            screen.set_cursor({pick(0, TEXT_WINDOW_ROWS - 1), pick(0, SCREEN_COLUMNS - 1)}, pick(0, 1) == 1);
        } else if (what < 95) {
            screen.show_cursor(pick(0, 1) ? CursorShape::Underline : CursorShape::HalfBlock);
        } else {
            screen.hide_cursor();
        }
    }
    // Both ends are included. The test draws from here as well, so its choice of frames repeats
    // with the seed.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    std::string text(int length) {
        std::string out;
        for (int i = 0; i < length; ++i) {
            const int kind = pick(0, 9);
            // About six in ten are letters, two are blanks and two are any byte at all, control
            // characters included, which must come out as glyphs.
            out += static_cast<char>(kind < 6 ? pick('a', 'z') : kind < 8 ? ' ' : pick(0, 255));
        }
        return out;
    }
    std::mt19937 random_;
};

TEST(RendererInEmulator, RandomWorkShowsTheModelAfterEveryFrame) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        RandomScreenWork work(seed);
        ScreenModel screen;
        FrameRenderer renderer;
        Emulator terminal;
        for (int step = 0; step < 400; ++step) {
            work.step(screen);
            // About one step in four is followed by a frame, so a frame often has to combine
            // several changes, such as a clear, some text and a scroll.
            if (work.pick(0, 3) != 0) continue;
            terminal.feed(renderer.render(screen));
            const std::string diff = differences(terminal, screen);
            // Stops at the first wrong frame, since the renderer's record and the terminal no
            // longer agree after it.
            ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step;
        }
    }
}

TEST(RendererInEmulator, AStartOnAFullTerminalRepaintsIt) {
    Emulator terminal;
    std::string garbage;
    // The colours are left set on purpose: a first frame that relied on the terminal's defaults
    // would erase and write in red on yellow.
    for (int i = 0; i < 30; ++i) garbage += "\x1b[31;43mthe shell's text, line " + std::to_string(i) + "\r\n";
    terminal.feed(garbage + "\x1b[5;10r\x1b[?25l");  // and a region the program did not set
    ScreenModel screen;
    FrameRenderer renderer;
    screen.write_item("first");
    // From row 0, 23 line ends reach the last row and 7 scroll, so "first" is gone before anything
    // is drawn.
    for (int i = 0; i < 30; ++i) screen.line_end();
    screen.write_item("bottom");
    terminal.feed(renderer.render(screen));
    EXPECT_EQ(differences(terminal, screen), "");
}

// A child writes on the terminal between release and reclaim; its text stays until the model
// changes those cells, and scrolls with the model.
TEST(RendererInEmulator, TheChildsTextStaysAndScrollsWithTheModel) {
    Emulator terminal;
    ScreenModel screen;
    FrameRenderer renderer;
    for (int row = 0; row < 10; ++row) {
        screen.write_item("menu row " + std::to_string(row));
        screen.line_end();
    }
    terminal.feed(renderer.render(screen));
    std::string bytes;
    renderer.release(screen.cursor(), bytes);
    terminal.feed(bytes);
    EXPECT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(terminal.cursor(), screen.cursor());
    terminal.feed("Delete RESULTS.TXT (Y/N)? y\r\n");  // the child, in the user's settings
    // The first frame after a reclaim does not hide the cursor itself, so it is hidden here by
    // hand.
    terminal.feed("\x1b[?25l");
    renderer.reclaim(terminal.cursor());
    // The renderer and the model each keep a position, and both have to learn where the child
    // stopped.
    screen.set_cursor(terminal.cursor());
    EXPECT_EQ(screen.cursor(), (CursorPosition{11, 0}));
    screen.line_end();
    screen.write_item("Press any key to continue...");
    terminal.feed(renderer.render(screen));
    std::string row11;
    // The cells are read straight from the terminal because the model knows nothing of the child's
    // text, so a full comparison would fail here. The text is 27 characters long.
    for (int column = 0; column < 27; ++column) row11 += static_cast<char>(terminal.code_point(10, column));
    EXPECT_EQ(row11, "Delete RESULTS.TXT (Y/N)? y");
    EXPECT_EQ(terminal.code_point(12, 0), U'P');
    // Scrolling the model scrolls the child's text with it.
    for (int i = 0; i < 20; ++i) screen.line_end();
    terminal.feed(renderer.render(screen));
    std::string moved;
    // The prompt was on row 12, so 11 of the 20 line ends reach row 23 and 9 scroll, taking the
    // child's row from 10 to 1.
    for (int column = 0; column < 6; ++column) moved += static_cast<char>(terminal.code_point(10 - 9, column));
    EXPECT_EQ(moved, "Delete");
    // The next clear repaints everything.
    screen.clear();
    terminal.feed(renderer.render(screen));
    // The erase removed the child's text, so terminal and model can be compared in full again.
    EXPECT_EQ(differences(terminal, screen), "");
}

}  // namespace
}  // namespace zandrel
