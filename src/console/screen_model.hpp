// The 80x25 text screen as cells: writing, the fit rule, the deferred line end and scrolling.
// Pure state, no I/O: the terminal backend renders it and the tests read it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/to_index.hpp"

namespace zandrel {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int TEXT_WINDOW_ROWS = 24;  // rows 1..24 scroll; row 25 only clear_screen touches

// PC palette indices: foreground 0..15, background 0..7.
struct ColorPair {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    friend bool operator==(ColorPair, ColorPair) = default;
};

inline constexpr ColorPair HOTKEY_COLOR{14, 0};
inline constexpr ColorPair NORMAL_COLOR{7, 0};

struct Cell {
    std::uint8_t glyph = ' ';  // a code page 437 byte
    ColorPair color{};
    friend bool operator==(Cell, Cell) = default;
};

enum class CursorShape { Underline, HalfBlock };

// Rows and columns are 0-based here; row 0 is the screen's row 1.
struct CursorPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(CursorPosition, CursorPosition) = default;
};

class ScreenModel {
public:
    using Row = std::array<Cell, SCREEN_COLUMNS>;

    ScreenModel() { clear(); }

    // Every cell of all 25 rows blank in the current colours; cursor home.
    void clear();
    void set_color(ColorPair color) { color_ = color; }
    ColorPair color() const { return color_; }

    // One item under the fit rule: moved to the next row as a whole when it does not fit the
    // rest of the row and the cursor is not in column 1.
    void write_item(std::string_view text);
    // Characters one by one, with wrapping but without the fit rule (prompt texts, entries).
    void write_chars(std::string_view text);
    void write_char(std::uint8_t glyph);
    void line_end();

    // The operating system's console output: characters at the cursor over all 25 rows, a line end
    // on row 25 scrolling the whole screen. Used for the fatal error report and the break.
    void teletype_write(std::string_view text);
    void teletype_line_end();

    // The cursor as the next character sees it. When the row is full the cursor stays on column
    // 80 with row_full() set, and the move to the next row waits for the next character.
    CursorPosition cursor() const { return cursor_; }
    bool row_full() const { return row_full_; }
    // Places the cursor inside the text window (the line editor moves over its entry).
    void set_cursor(CursorPosition position, bool row_full = false);

    // How many times the text window has scrolled since the model was made; the line editor uses
    // it to follow an entry whose rows move up.
    std::uint64_t scroll_count() const { return scroll_count_; }
    // How many times the whole screen has been cleared; a renderer repaints fully after a clear.
    std::uint64_t clear_count() const { return clear_count_; }

    // A stamp of the row's content: it changes whenever the row may have changed, and no two
    // contents of any model's rows ever share one, so a renderer that drew a row at a stamp need
    // not look at the row again while the stamp stays. Never 0.
    std::uint64_t row_stamp(int index) const { return stamps_[to_index(index)]; }

    const Row& row(int index) const { return cells_[stored_row(index)]; }
    const Cell& cell(int row, int column) const { return this->row(row)[to_index(column)]; }
    // Text of a row, trailing blanks kept, as code page 437 bytes.
    std::string_view row_glyphs(int row, std::array<char, SCREEN_COLUMNS>& buffer) const;

    // The cursor the user sees while an entry waits; hidden while the program writes.
    bool cursor_visible() const { return cursor_visible_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    void show_cursor(CursorShape shape) {
        cursor_visible_ = true;
        cursor_shape_ = shape;
    }
    void hide_cursor() { cursor_visible_ = false; }

private:
    // Where the screen's row `index` is kept: the text window's rows turn round in their slots
    // (a scroll moves `top_` on by one, not 23 rows of cells); row 25 keeps its own.
    std::size_t stored_row(int index) const {
        if (index >= TEXT_WINDOW_ROWS) return to_index(index);
        const std::size_t slot = to_index(index) + top_;
        return slot < to_index(TEXT_WINDOW_ROWS) ? slot : slot - to_index(TEXT_WINDOW_ROWS);
    }
    Row& row_at(int index) { return cells_[stored_row(index)]; }
    // A new stamp for the rows the change that starts now touches.
    void begin_change();
    void touch(int index) { stamps_[to_index(index)] = stamp_; }
    void touch_rows(int count) { std::fill_n(stamps_.begin(), count, stamp_); }
    void write_char_unstamped(std::uint8_t glyph);
    void line_end_unstamped();
    void blank(Row& row);
    void put_glyph(std::uint8_t glyph);
    void scroll_text_window();
    void advance_row();

    std::array<Row, SCREEN_ROWS> cells_{};
    std::array<std::uint64_t, SCREEN_ROWS> stamps_{};
    std::uint64_t stamp_ = 0;
    std::size_t top_ = 0;  // the slot that holds row 1
    Row blank_row_{};      // blanks in the colours of blank_row_[0]
    ColorPair color_ = NORMAL_COLOR;
    CursorPosition cursor_{};
    bool row_full_ = false;
    std::uint64_t scroll_count_ = 0;
    std::uint64_t clear_count_ = 0;
    bool cursor_visible_ = false;
    CursorShape cursor_shape_ = CursorShape::Underline;
};

// The text a display shows instead of the screen while it is smaller than SCREEN_COLUMNS x
// SCREEN_ROWS, the same on every system.
std::string too_small_notice(int columns, int rows);

}  // namespace zandrel
