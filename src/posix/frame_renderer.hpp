// Turns the screen model into the bytes that bring a terminal from the frame it shows to the next.
// Pure: it keeps its own copy of what the terminal shows and never touches a file descriptor.
//
// The terminal contract: every escape sequence Zandrel sends (ESC is byte 27, CSI is ESC [):
//   CSI ? 25 l         hide the cursor (first in every frame that writes while it is shown)
//   CSI ? 25 h         show the cursor (last in a frame that leaves an entry waiting)
//   CSI 4 SP q         steady underline cursor (insert mode off)
//   CSI 2 SP q         steady block cursor (insert mode on)
//   CSI 0 SP q         the terminal's default cursor shape (on hand-over and at the end)
//   CSI 1 ; 24 r       scroll region rows 1 to 24, so that row 25 stays put (DECSTBM)
//   CSI r              scroll region reset to the whole screen (on hand-over and at the end)
//   CSI n S            scroll the region up by n rows
//   CSI 2 J            erase the whole screen in the current background (first frame after a clear)
//   CSI row ; col H    cursor to a place (CSI row H for column 1, CSI H for the top left)
//   CSI n C, CSI n D   cursor n columns right, left (CSI C, CSI D for one)
//   CR, LF             cursor to column 1, one row down (never at the bottom of the scroll region)
//   CSI 0 ; f ; b m    colours from an unknown state: attributes off, then foreground, background
//   CSI f ; b m, CSI f m, CSI b m   colours changed: both, the foreground, the background
//   CSI 0 m            attributes and colours back to the terminal's defaults
//   CSI 6 n            cursor position report request (answered CSI row ; col R) on taking the
//                      terminal back from a child
//   CSI ? u            asks whether the terminal speaks the kitty keyboard protocol, once at start
//   CSI > 29 u         where it does: every key as an escape code (so Ctrl+Num Lock arrives)
//   CSI < u            those keyboard flags popped again (on hand-over and at the end)
//   BEL                the bell
//   ESC ( 0, ESC ( B   the line-drawing set and ASCII as G0, only where the locale's character
//                      set is not UTF-8: around the box glyphs, and ASCII again at the end of
//                      every frame, on hand-over and at the end
// Colours: PC foreground 0..7 are SGR 30 + ANSI(i), 8..15 are 90 + ANSI(i - 8); PC background
// 0..7 are SGR 40 + ANSI(i), where ANSI swaps the PC's blue/red and cyan/brown (1<->4, 3<->6).
// Text is UTF-8: every code page 437 byte, controls included, is sent as its glyph; or, under a
// locale whose character set is not UTF-8, in that set with the boxes in the line-drawing set
// (console/glyph_encoding.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_model.hpp"
#include "posix/glyph_encoding.hpp"

namespace zandrel {

namespace terminal_sequence {
inline constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
inline constexpr std::string_view UNDERLINE_CURSOR = "\x1b[4 q";
inline constexpr std::string_view BLOCK_CURSOR = "\x1b[2 q";
inline constexpr std::string_view DEFAULT_CURSOR = "\x1b[0 q";
inline constexpr std::string_view TEXT_WINDOW_REGION = "\x1b[1;24r";
inline constexpr std::string_view RESET_REGION = "\x1b[r";
inline constexpr std::string_view ERASE_SCREEN = "\x1b[2J";
inline constexpr std::string_view RESET_ATTRIBUTES = "\x1b[0m";
inline constexpr std::string_view REQUEST_CURSOR_POSITION = "\x1b[6n";
inline constexpr std::string_view BELL = "\a";
inline constexpr std::string_view QUERY_KEYBOARD_PROTOCOL = "\x1b[?u";
inline constexpr std::string_view PUSH_KEYBOARD_PROTOCOL = "\x1b[>29u";
inline constexpr std::string_view POP_KEYBOARD_PROTOCOL = "\x1b[<u";
}  // namespace terminal_sequence

// SGR numbers of a PC palette index.
int ansi_foreground(int pc_index);
int ansi_background(int pc_index);

// The UTF-8 bytes of a code page 437 glyph.
std::string_view glyph_utf8(std::uint8_t glyph);

class FrameRenderer {
public:
    using Frame = std::array<ScreenModel::Row, SCREEN_ROWS>;

    // Appends to `out` the bytes that make the terminal show `screen`: nothing when nothing
    // changed. A changed clear count, or a terminal whose content is unknown, repaints fully; a
    // scroll of the text window scrolls the terminal's region and sends only the new rows.
    void render(const ScreenModel& screen, std::string& out);
    std::string render(const ScreenModel& screen);

    // Nothing about the terminal is known (start, resize, a notice drawn over it): the next frame
    // repaints everything.
    void invalidate();

    // How glyphs are sent from the next frame on (UTF-8 unless set); the next frame repaints.
    void set_glyph_encoding(const GlyphEncoding& encoding);
    // The bytes that give the terminal its ASCII set back (empty when the encoding never leaves it),
    // for text written beside the frames.
    std::string_view ascii_set_sequence() const;

    // Lends the terminal to a child: appends the bytes that leave it as a shell expects it (the
    // whole screen as scroll region, default colours and cursor shape, the cursor shown at
    // `cursor`), and forgets colours, cursor and region. The copy of the last frame stays, so
    // later frames leave the child's text alone wherever the model does not change.
    void release(CursorPosition cursor, std::string& out);
    // The terminal is back from the child, with the cursor hidden and, when the terminal told
    // it, at `cursor`.
    void reclaim(std::optional<CursorPosition> cursor);

    // The bytes that end the program's use of the terminal: like release, with the cursor at
    // column 1 of a fresh line below the program's output, so that the shell's prompt overwrites
    // nothing. Empty before the first frame: the terminal is still as the program found it.
    std::string end_sequence() const;

    // What the renderer believes the terminal shows.
    const Frame& shown() const { return shown_; }
    bool content_known() const { return content_known_; }

private:
    void ensure_region(std::string& out);
    void repaint_background(const ScreenModel& screen, std::string& out);
    void scroll_region(int rows, std::string& out);
    void draw_changes(const ScreenModel& screen, std::string& out);
    void draw_row(const ScreenModel& screen, int row, std::string& out);
    void go_to(const ScreenModel& screen, CursorPosition target, std::string& out);
    bool gap_is_cheap(const ScreenModel& screen, int row, int from, int to, std::size_t move_cost) const;
    void write_cell(int row, int column, Cell cell, std::string& out);
    void set_pen(Cell cell, std::string& out);
    void select_set(bool line_drawing, std::string& out);
    void move_to(CursorPosition target, std::string& out);
    void place_cursor(const ScreenModel& screen, std::string& out);
    CursorPosition end_position() const;

    GlyphEncoding encoding_ = GlyphEncoding::utf8();
    // Whether the terminal's G0 is the line-drawing set; unknown after a child or an invalidation.
    std::optional<bool> line_drawing_;
    Frame shown_{};
    bool content_known_ = false;
    bool drawn_ = false;  // a frame was sent: the terminal is no longer as the program found it
    std::uint64_t scroll_count_ = 0;
    std::uint64_t clear_count_ = 0;
    bool region_set_ = false;
    std::optional<ColorPair> pen_;
    // Where the terminal's cursor is; after a write into column 80 it waits to wrap, so only a
    // carriage return or an absolute move may follow.
    std::optional<CursorPosition> at_;
    bool wrap_pending_ = false;
    std::optional<bool> cursor_shown_;
    std::optional<CursorShape> shape_;
    // The model's cursor at the last frame: where the program's output ends.
    CursorPosition model_cursor_{};
    bool model_row_full_ = false;
};

}  // namespace zandrel
