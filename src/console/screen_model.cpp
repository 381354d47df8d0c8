// Writing into the cell model: the fit rule, wrapping, the deferred line end and scrolling.
#include "console/screen_model.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>

#include "base/to_index.hpp"

namespace zandrel {
namespace {

// Shared by every model, so that a stamp names one content of one row of one model; copies carry
// their stamps with the rows they copy, which is still the same content.
std::atomic<std::uint64_t> last_stamp{0};

}  // namespace

void ScreenModel::begin_change() { stamp_ = last_stamp.fetch_add(1, std::memory_order_relaxed) + 1; }

// A blank in the current colours in every cell, copied as one block from a row of blanks that is
// made again only when the colours have changed since.
void ScreenModel::blank(Row& row) {
    if (!(blank_row_[0].color == color_)) blank_row_.fill(Cell{' ', color_});
    row = blank_row_;
}

void ScreenModel::clear() {
    begin_change();
    touch_rows(SCREEN_ROWS);
    blank(cells_[0]);
    std::fill(cells_.begin() + 1, cells_.end(), cells_[0]);
    top_ = 0;
    cursor_ = {};
    row_full_ = false;
    ++clear_count_;
}

void ScreenModel::write_item(std::string_view text) {
    if (text.empty()) return;
    int room = row_full_ ? 0 : SCREEN_COLUMNS - cursor_.column;
    begin_change();
    if (static_cast<int>(text.size()) > room && (cursor_.column != 0 || row_full_)) line_end_unstamped();
    for (char c : text) write_char_unstamped(static_cast<std::uint8_t>(c));
}

void ScreenModel::write_chars(std::string_view text) {
    begin_change();
    for (char c : text) write_char_unstamped(static_cast<std::uint8_t>(c));
}

void ScreenModel::write_char(std::uint8_t glyph) {
    begin_change();
    write_char_unstamped(glyph);
}

void ScreenModel::write_char_unstamped(std::uint8_t glyph) {
    if (row_full_) line_end_unstamped();
    put_glyph(glyph);
}

// Into the cell at the cursor; the cursor moves right, or the row becomes full at column 80.
void ScreenModel::put_glyph(std::uint8_t glyph) {
    touch(cursor_.row);
    row_at(cursor_.row)[to_index(cursor_.column)] = Cell{glyph, color_};
    if (cursor_.column == SCREEN_COLUMNS - 1) {
        row_full_ = true;
    } else {
        ++cursor_.column;
    }
}

void ScreenModel::line_end() {
    begin_change();
    line_end_unstamped();
}

void ScreenModel::line_end_unstamped() {
    row_full_ = false;
    cursor_.column = 0;
    advance_row();
}

void ScreenModel::advance_row() {
    if (cursor_.row < TEXT_WINDOW_ROWS - 1) {
        ++cursor_.row;
    } else {
        scroll_text_window();
    }
}

// Row 1's slot becomes the new bottom row, blank; every other row moves up by turning `top_`.
void ScreenModel::scroll_text_window() {
    touch_rows(TEXT_WINDOW_ROWS);
    blank(cells_[top_]);
    top_ = top_ + 1 < to_index(TEXT_WINDOW_ROWS) ? top_ + 1 : 0;
    ++scroll_count_;
}

void ScreenModel::teletype_write(std::string_view text) {
    begin_change();
    for (char c : text) {
        if (row_full_) teletype_line_end();
        put_glyph(static_cast<std::uint8_t>(c));
    }
}

void ScreenModel::teletype_line_end() {
    row_full_ = false;
    cursor_.column = 0;
    if (cursor_.row < SCREEN_ROWS - 1) {
        ++cursor_.row;
        return;
    }
    begin_change();
    touch_rows(SCREEN_ROWS);
    // The text window's rows back in screen order, then all 25 rows move up.
    std::rotate(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(top_),
                cells_.begin() + TEXT_WINDOW_ROWS);
    top_ = 0;
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    blank(cells_[SCREEN_ROWS - 1]);
    ++clear_count_;  // the whole screen moved: a renderer repaints it
}

void ScreenModel::set_cursor(CursorPosition position, bool row_full) {
    cursor_.row = std::clamp(position.row, 0, TEXT_WINDOW_ROWS - 1);
    cursor_.column = std::clamp(position.column, 0, SCREEN_COLUMNS - 1);
    row_full_ = row_full && cursor_.column == SCREEN_COLUMNS - 1;
}

std::string_view ScreenModel::row_glyphs(int row, std::array<char, SCREEN_COLUMNS>& buffer) const {
    const Row& cells = this->row(row);
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        buffer[to_index(column)] = static_cast<char>(cells[to_index(column)].glyph);
    return {buffer.data(), buffer.size()};
}

std::string too_small_notice(int columns, int rows) {
    char text[128];
    std::snprintf(text, sizeof text, "Zandrel needs a terminal of at least %dx%d; this one is %dx%d.",
                  SCREEN_COLUMNS, SCREEN_ROWS, columns, rows);
    return text;
}

}  // namespace zandrel
