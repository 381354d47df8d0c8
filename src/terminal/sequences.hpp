// The terminal contract: every escape sequence Zandrel sends and every reply it reads.
//
// Sent (ESC is byte 27, CSI is ESC [):
//   CSI ? 25 l         hide the cursor (first in a frame that writes more than a few bytes while
//                      it is shown; an echo of a few characters leaves it shown)
//   CSI ? 25 h         show the cursor (last in a frame that leaves an entry waiting)
//   CSI 4 SP q         steady underline cursor (insert mode off)
//   CSI 2 SP q         steady block cursor (insert mode on)
//   CSI 0 SP q         the terminal's default cursor shape (on hand-over and at the end)
//   CSI ? 2 c          underline cursor    } instead of the three above on the Linux console
//   CSI ? 4 c          lower-half cursor   } (TERM linux and its variants), which sets the
//   CSI ? 0 c          the default cursor  } cursor's size with a sequence of its own
//   CSI 1 ; 24 r       scroll region rows 1 to 24, so that row 25 stays put (DECSTBM)
//   CSI r              scroll region reset to the whole screen (on hand-over and at the end)
//   CSI n S            scroll the region up by n rows
//   CSI 2 J            erase the whole screen in the current background (first frame after a clear)
//   CSI row ; col H    cursor to a place (CSI row H for column 1, CSI H for the top left)
//   CSI n C, CSI n D   cursor n columns right, left (CSI C, CSI D for one)
//   CR, LF             cursor to column 1, one row down (never at the bottom of the scroll region)
//   BS                 cursor one column left (one BS a column, for short moves)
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
// (terminal/glyph_encoding.hpp).
//
// Read, besides the keys (terminal/key_sequences.hpp lists their fixed forms):
//   CSI row ; col R            the cursor position report (also CSI ? row ; col ; page R)
//   CSI ? flags u              the kitty keyboard flags report, the answer to CSI ? u
//   CSI 200 ~ ... CSI 201 ~    a bracketed paste: the text between the markers is typed
#pragma once

#include <cstdint>
#include <string_view>

namespace zandrel::terminal_sequence {

inline constexpr char ESC = '\x1b';
inline constexpr std::string_view CSI = "\x1b[";

// Sent whole.
inline constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
inline constexpr std::string_view UNDERLINE_CURSOR = "\x1b[4 q";
inline constexpr std::string_view BLOCK_CURSOR = "\x1b[2 q";
inline constexpr std::string_view DEFAULT_CURSOR = "\x1b[0 q";
inline constexpr std::string_view CONSOLE_UNDERLINE_CURSOR = "\x1b[?2c";
inline constexpr std::string_view CONSOLE_HALF_BLOCK_CURSOR = "\x1b[?4c";
inline constexpr std::string_view CONSOLE_DEFAULT_CURSOR = "\x1b[?0c";
inline constexpr std::string_view TEXT_WINDOW_REGION = "\x1b[1;24r";
inline constexpr std::string_view RESET_REGION = "\x1b[r";
inline constexpr std::string_view ERASE_SCREEN = "\x1b[2J";
inline constexpr std::string_view CURSOR_HOME = "\x1b[H";
inline constexpr std::string_view RESET_ATTRIBUTES = "\x1b[0m";
inline constexpr std::string_view REQUEST_CURSOR_POSITION = "\x1b[6n";
inline constexpr std::string_view BELL = "\a";
inline constexpr std::string_view QUERY_KEYBOARD_PROTOCOL = "\x1b[?u";
inline constexpr std::string_view PUSH_KEYBOARD_PROTOCOL = "\x1b[>29u";
inline constexpr std::string_view POP_KEYBOARD_PROTOCOL = "\x1b[<u";
inline constexpr std::string_view LINE_DRAWING_SET = "\x1b(0";  // G0 = DEC special graphics
inline constexpr std::string_view ASCII_SET = "\x1b(B";         // G0 = ASCII

// The cursor shapes in one kind of terminal's terms.
struct CursorShapes {
    std::string_view underline;         // insert mode off
    std::string_view half_block;        // insert mode on
    std::string_view terminal_default;  // on hand-over and at the end
};
inline constexpr CursorShapes DECSCUSR_CURSOR_SHAPES{UNDERLINE_CURSOR, BLOCK_CURSOR, DEFAULT_CURSOR};
inline constexpr CursorShapes LINUX_CONSOLE_CURSOR_SHAPES{CONSOLE_UNDERLINE_CURSOR, CONSOLE_HALF_BLOCK_CURSOR,
                                                          CONSOLE_DEFAULT_CURSOR};

// The shapes for a terminal of type `term` (the value of TERM): the Linux console's own for
// "linux" and its variants ("linux-16color", "linux2.6", ...), DECSCUSR for every other.
constexpr const CursorShapes& cursor_shapes_for(std::string_view term) {
    return term.starts_with("linux") ? LINUX_CONSOLE_CURSOR_SHAPES : DECSCUSR_CURSOR_SHAPES;
}

// The final bytes of the sequences built with numbers, after CSI.
inline constexpr char CURSOR_POSITION = 'H';
inline constexpr char CURSOR_RIGHT = 'C';
inline constexpr char CURSOR_LEFT = 'D';
inline constexpr char SCROLL_UP = 'S';
inline constexpr char GRAPHIC_RENDITION = 'm';

// Read: the final bytes and parameters of the replies and the paste markers.
inline constexpr std::uint8_t CURSOR_REPORT_FINAL = 'R';
inline constexpr std::uint8_t KEYBOARD_FLAGS_FINAL = 'u';
inline constexpr int PASTE_START = 200;
inline constexpr int PASTE_END = 201;
inline constexpr std::string_view PASTE_END_MARKER = "\x1b[201~";

}  // namespace zandrel::terminal_sequence
