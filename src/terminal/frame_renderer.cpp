// The frame diff: cells the terminal does not show yet, the cheapest cursor moves, SGR on change.
#include "terminal/frame_renderer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "base/to_index.hpp"

namespace zandrel {
namespace {

constexpr int LAST_COLUMN = SCREEN_COLUMNS - 1;
constexpr int LAST_TEXT_ROW = TEXT_WINDOW_ROWS - 1;
// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order.
constexpr std::array<int, 8> PC_TO_ANSI{0, 4, 2, 6, 1, 5, 3, 7};
// A frame of at most this many bytes that leaves the cursor shown as it was is written with the
// cursor shown: hiding and showing it would cost twelve bytes around a one-byte echo.
constexpr std::size_t SHOWN_CURSOR_FRAME = 16;
// Leftward moves of up to this many columns are backspaces, cheaper than CSI n D.
constexpr int MAX_BACKSPACES = 3;

void append_number(std::string& out, int value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// CSI n <final>, with n left out when it is 1.
void append_csi_count(std::string& out, int count, char final) {
    out += terminal_sequence::CSI;
    if (count != 1) append_number(out, count);
    out += final;
}

void append_absolute_move(std::string& out, CursorPosition target) {
    out += terminal_sequence::CSI;
    if (target.row != 0 || target.column != 0) append_number(out, target.row + 1);
    if (target.column != 0) {
        out += ';';
        append_number(out, target.column + 1);
    }
    out += terminal_sequence::CURSOR_POSITION;
}

void append_right(std::string& out, int columns) {
    if (columns > 0) append_csi_count(out, columns, terminal_sequence::CURSOR_RIGHT);
}

// The bytes each of the appends above would add, counted without making them.
std::size_t digit_count(int value) {
    std::size_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

std::size_t csi_count_cost(int count) {
    return terminal_sequence::CSI.size() + (count != 1 ? digit_count(count) : 0) + 1;
}

std::size_t absolute_move_cost(CursorPosition target) {
    std::size_t cost = terminal_sequence::CSI.size() + 1;
    if (target.row != 0 || target.column != 0) cost += digit_count(target.row + 1);
    if (target.column != 0) cost += 1 + digit_count(target.column + 1);
    return cost;
}

std::size_t right_cost(int columns) { return columns > 0 ? csi_count_cost(columns) : 0; }

// Cells that look alike on the terminal: a blank shows only its background.
bool looks_same(Cell shown, Cell wanted) {
    if (shown.glyph != wanted.glyph || shown.color.background != wanted.color.background) return false;
    return wanted.glyph == ' ' || shown.color.foreground == wanted.color.foreground;
}

bool pen_fits(std::optional<ColorPair> pen, Cell cell) {
    if (!pen || pen->background != cell.color.background) return false;
    return cell.glyph == ' ' || pen->foreground == cell.color.foreground;
}

// The columns from the first to the last cell whose bytes differ, found eight bytes at a time
// from either end; empty (first > last) where the rows are the same byte for byte.
struct ColumnSpan {
    int first;
    int last;
};

ColumnSpan differing_columns(const ScreenModel::Row& shown, const ScreenModel::Row& wanted) {
    constexpr std::size_t BYTES = sizeof(Cell) * SCREEN_COLUMNS;
    constexpr std::size_t WORD = sizeof(std::uint64_t);
    static_assert(BYTES % WORD == 0);
    static_assert(std::has_unique_object_representations_v<Cell>, "a row compares as its bytes");
    const auto* a = reinterpret_cast<const unsigned char*>(shown.data());
    const auto* b = reinterpret_cast<const unsigned char*>(wanted.data());
    const auto word_differs = [&](std::size_t at) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + at, WORD);
        std::memcpy(&y, b + at, WORD);
        return x != y;
    };
    std::size_t front = 0;
    while (front < BYTES && !word_differs(front)) front += WORD;
    if (front == BYTES) return {1, 0};
    std::size_t back = BYTES - WORD;
    while (!word_differs(back)) back -= WORD;
    return {static_cast<int>(front / sizeof(Cell)), static_cast<int>((back + WORD - 1) / sizeof(Cell))};
}

bool row_blank_from(const ScreenModel::Row& row, int column) {
    return std::all_of(row.begin() + column, row.end(), [](Cell cell) { return cell.glyph == ' '; });
}

}  // namespace

int ansi_foreground(int pc_index) {
    const int base = pc_index >= 8 ? 90 : 30;
    return base + PC_TO_ANSI[pc_index & 7];
}

int ansi_background(int pc_index) {
    const int base = pc_index >= 8 ? 100 : 40;
    return base + PC_TO_ANSI[pc_index & 7];
}

std::string_view glyph_utf8(std::uint8_t glyph) {
    static const GlyphEncoding utf8 = GlyphEncoding::utf8();
    return utf8.bytes(glyph);
}

std::string FrameRenderer::render(const ScreenModel& screen) {
    std::string out;
    render(screen, out);
    return out;
}

// After a clear the screen is often mostly the one shown (a screen drawn again to change a row):
// both ways are made, from the same state, and the shorter is kept.
void FrameRenderer::render(const ScreenModel& screen, std::string& out) {
    const std::uint64_t scrolled = screen.scroll_count() - scroll_count_;
    const bool cleared = screen.clear_count() != clear_count_;
    if (content_known_ && cleared && !foreign_text_) {
        render_after_clear(screen, out);
        return;
    }
    const bool repaint =
        !content_known_ || cleared || screen.scroll_count() < scroll_count_ || scrolled >= TEXT_WINDOW_ROWS;
    render_frame(screen, repaint, out);
}

// Out of line: the copy it makes is as large as the renderer, and a frame for a key should not
// carry its stack.
void FrameRenderer::render_after_clear(const ScreenModel& screen, std::string& out) {
    FrameRenderer repainted = *this;
    std::string erased;
    repainted.render_frame(screen, true, erased);
    // Where the terminal's cursor is, is sent again: the clear is the program's own point of
    // return to a known screen.
    at_.reset();
    wrap_pending_ = false;
    std::string diffed;
    render_frame(screen, false, diffed);
    if (erased.size() < diffed.size()) {
        *this = repainted;
        out += erased;
    } else {
        out += diffed;
    }
}

void FrameRenderer::render_frame(const ScreenModel& screen, bool repaint, std::string& out) {
    const std::size_t start = out.size();
    drawn_ = true;
    const std::uint64_t scrolled = screen.scroll_count() - scroll_count_;
    const bool cleared = screen.clear_count() != clear_count_;
    if (repaint) {
        repaint_background(screen, out);
    } else if (scrolled > 0 && !cleared) {
        scroll_region(static_cast<int>(scrolled), out);
    }
    clear_count_ = screen.clear_count();
    scroll_count_ = screen.scroll_count();
    draw_changes(screen, out);
    if (line_drawing_ == true) select_set(false, out);
    // The cursor is hidden while the frame is written, unless it is a small one that leaves the
    // cursor as it is.
    const bool cursor_stays =
        cursor_shown_ == true && screen.cursor_visible() && shape_ == screen.cursor_shape();
    const bool small = out.size() - start <= SHOWN_CURSOR_FRAME;
    if (out.size() != start && cursor_shown_ != false && !(cursor_stays && small)) {
        out.insert(start, terminal_sequence::HIDE_CURSOR);
        cursor_shown_ = false;
    }
    place_cursor(screen, out);
}

void FrameRenderer::set_glyph_encoding(const GlyphEncoding& encoding) {
    encoding_ = encoding;
    invalidate();
}

void FrameRenderer::set_cursor_shapes(const terminal_sequence::CursorShapes& shapes) {
    cursor_shapes_ = shapes;
    shape_.reset();
}

std::string_view FrameRenderer::ascii_set_sequence() const {
    return encoding_.narrow() ? terminal_sequence::ASCII_SET : std::string_view{};
}

void FrameRenderer::invalidate() {
    line_drawing_.reset();
    content_known_ = false;
    region_set_ = false;
    pen_.reset();
    at_.reset();
    wrap_pending_ = false;
    cursor_shown_.reset();
    shape_.reset();
}

void FrameRenderer::release(CursorPosition cursor, std::string& out) {
    if (line_drawing_ != false) out += ascii_set_sequence();
    line_drawing_ = false;
    out += terminal_sequence::RESET_ATTRIBUTES;
    out += terminal_sequence::RESET_REGION;
    append_absolute_move(out, cursor);
    out += cursor_shapes_.terminal_default;
    out += terminal_sequence::SHOW_CURSOR;
    region_set_ = false;
    pen_.reset();
    at_.reset();
    wrap_pending_ = false;
    cursor_shown_ = true;
    shape_.reset();
}

void FrameRenderer::reclaim(std::optional<CursorPosition> cursor) {
    foreign_text_ = true;
    line_drawing_.reset();
    at_.reset();
    if (cursor && cursor->row >= 0 && cursor->row < SCREEN_ROWS && cursor->column >= 0 &&
        cursor->column < SCREEN_COLUMNS)
        at_ = cursor;
    wrap_pending_ = false;
    cursor_shown_ = false;
}

std::string FrameRenderer::end_sequence() const {
    std::string out;
    if (!drawn_) return out;
    out += ascii_set_sequence();  // also when a signal cut a frame short
    out += terminal_sequence::RESET_ATTRIBUTES;
    out += terminal_sequence::RESET_REGION;
    append_absolute_move(out, end_position());
    out += cursor_shapes_.terminal_default;
    out += terminal_sequence::SHOW_CURSOR;
    return out;
}

// Column 1 of the cursor's row when the program's output ended with a line end onto a blank
// row; otherwise column 1 of the row below.
CursorPosition FrameRenderer::end_position() const {
    const bool fresh_line = model_cursor_.column == 0 && !model_row_full_ &&
                            (!content_known_ || row_blank_from(shown_[to_index(model_cursor_.row)], 0));
    return {fresh_line ? model_cursor_.row : model_cursor_.row + 1, 0};
}

void FrameRenderer::ensure_region(std::string& out) {
    if (region_set_) return;
    out += terminal_sequence::TEXT_WINDOW_REGION;
    region_set_ = true;
    at_.reset();  // the region change homes the cursor
    wrap_pending_ = false;
}

// Erases the terminal in the background the model was cleared with; the cells are drawn after.
void FrameRenderer::repaint_background(const ScreenModel& screen, std::string& out) {
    ensure_region(out);
    const Cell fill{' ', screen.cell(SCREEN_ROWS - 1, 0).color};
    set_pen(fill, out);
    out += terminal_sequence::ERASE_SCREEN;
    for (ScreenModel::Row& row : shown_) row.fill(Cell{' ', *pen_});
    forget_stamps();
    content_known_ = true;
    foreign_text_ = false;
}

// Scrolls the terminal's region as the model's text window scrolled; the rows that come in are
// blank in the terminal's current background.
void FrameRenderer::scroll_region(int rows, std::string& out) {
    ensure_region(out);
    if (!pen_) set_pen(Cell{' ', NORMAL_COLOR}, out);
    append_csi_count(out, rows, terminal_sequence::SCROLL_UP);
    forget_stamps();
    std::move(shown_.begin() + rows, shown_.begin() + TEXT_WINDOW_ROWS, shown_.begin());
    std::fill(shown_.begin() + (TEXT_WINDOW_ROWS - rows), shown_.begin() + TEXT_WINDOW_ROWS, [this] {
        ScreenModel::Row blank;
        blank.fill(Cell{' ', *pen_});
        return blank;
    }());
}

void FrameRenderer::draw_changes(const ScreenModel& screen, std::string& out) {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        const std::uint64_t stamp = screen.row_stamp(row);
        if (drawn_stamps_[to_index(row)] == stamp) continue;
        drawn_stamps_[to_index(row)] = stamp;
        const ScreenModel::Row& shown = shown_[to_index(row)];
        const ScreenModel::Row& wanted = screen.row(row);
        ColumnSpan span = differing_columns(shown, wanted);
        while (span.first <= span.last &&
               looks_same(shown[to_index(span.first)], wanted[to_index(span.first)]))
            ++span.first;
        if (span.first > span.last) continue;
        ensure_region(out);
        draw_row(screen, row, span.first, span.last, out);
    }
}

// Each changed cell from `first` to `last` is written where it stands.
void FrameRenderer::draw_row(const ScreenModel& screen, int row, int first, int last, std::string& out) {
    const ScreenModel::Row& wanted = screen.row(row);
    for (int column = first; column <= last; ++column) {
        if (looks_same(shown_[to_index(row)][to_index(column)], wanted[to_index(column)])) continue;
        go_to(screen, {row, column}, out);
        write_cell(row, column, wanted[to_index(column)], out);
    }
}

// Brings the cursor to `target`; a short run of cells before it on the same row is written again
// when that is cheaper than the move (they already show what the model holds).
void FrameRenderer::go_to(const ScreenModel& screen, CursorPosition target, std::string& out) {
    if (at_ && *at_ == target && !wrap_pending_) return;
    const Move move = plan_move(target);
    if (at_ && !wrap_pending_ && at_->row == target.row && at_->column < target.column &&
        gap_is_cheap(screen, target.row, at_->column, target.column, move.cost)) {
        for (int column = at_->column; column < target.column; ++column)
            write_cell(target.row, column, screen.cell(target.row, column), out);
        return;
    }
    append_move(move, target, out);
    at_ = target;
    wrap_pending_ = false;
}

bool FrameRenderer::gap_is_cheap(const ScreenModel& screen, int row, int from, int to,
                                 std::size_t move_cost) const {
    std::size_t cost = 0;
    for (int column = from; column < to; ++column) {
        const Cell cell = screen.cell(row, column);
        if (!pen_fits(pen_, cell)) return false;
        if (encoding_.narrow() && line_drawing_ != encoding_.line_drawing(cell.glyph)) return false;
        cost += encoding_.bytes(cell.glyph).size();
        if (cost > move_cost) return false;
    }
    return true;
}

void FrameRenderer::write_cell(int row, int column, Cell cell, std::string& out) {
    set_pen(cell, out);
    select_set(encoding_.line_drawing(cell.glyph), out);
    const std::string_view bytes = encoding_.bytes(cell.glyph);
    if (bytes.size() == 1) {
        out.push_back(bytes.front());  // the usual glyph, without a call to append
    } else {
        out += bytes;
    }
    shown_[to_index(row)][to_index(column)] = cell;
    wrap_pending_ = column == LAST_COLUMN;
    at_ = CursorPosition{row, wrap_pending_ ? column : column + 1};
}

// G0 switched only where the encoding uses the line-drawing set and the terminal's set differs.
void FrameRenderer::select_set(bool line_drawing, std::string& out) {
    if (!encoding_.narrow() || line_drawing_ == line_drawing) return;
    out += line_drawing ? terminal_sequence::LINE_DRAWING_SET : terminal_sequence::ASCII_SET;
    line_drawing_ = line_drawing;
}

// SGR only for what changed; a blank keeps the foreground, since it shows only its background.
void FrameRenderer::set_pen(Cell cell, std::string& out) {
    if (pen_fits(pen_, cell)) return;
    const ColorPair want = cell.color;
    out += terminal_sequence::CSI;
    if (!pen_) {
        out += "0;";
        append_number(out, ansi_foreground(want.foreground));
        out += ';';
        append_number(out, ansi_background(want.background));
        pen_ = want;
    } else if (pen_->background != want.background &&
               (cell.glyph == ' ' || pen_->foreground == want.foreground)) {
        append_number(out, ansi_background(want.background));
        pen_->background = want.background;
    } else if (pen_->background == want.background) {
        append_number(out, ansi_foreground(want.foreground));
        pen_->foreground = want.foreground;
    } else {
        append_number(out, ansi_foreground(want.foreground));
        out += ';';
        append_number(out, ansi_background(want.background));
        pen_ = want;
    }
    out += terminal_sequence::GRAPHIC_RENDITION;
}

// The shortest way from where the cursor is: relative on the same row, carriage return and line
// feeds downwards inside the text window (a line feed on its last row would scroll), else absolute.
// Of two ways as short, the one considered first is taken. Only the costs are worked out here.
FrameRenderer::Move FrameRenderer::plan_move(CursorPosition target) const {
    Move best{Move::Kind::Absolute, 0, absolute_move_cost(target)};
    const auto consider = [&best](Move::Kind kind, int count, std::size_t cost) {
        if (cost < best.cost) best = {kind, count, cost};
    };
    if (!at_) return best;
    const CursorPosition from = *at_;
    if (from.row == target.row) {
        if (!wrap_pending_ && target.column > from.column) {
            const int columns = target.column - from.column;
            consider(Move::Kind::Right, columns, csi_count_cost(columns));
        } else if (!wrap_pending_ && target.column < from.column) {
            const int columns = from.column - target.column;
            consider(Move::Kind::Left, columns, csi_count_cost(columns));
            if (columns <= MAX_BACKSPACES)
                consider(Move::Kind::Backspaces, columns, static_cast<std::size_t>(columns));
        } else if (!wrap_pending_) {
            return {Move::Kind::None, 0, 0};
        }
        consider(Move::Kind::ReturnRight, target.column, 1 + right_cost(target.column));
    } else if (from.row < target.row && target.row <= LAST_TEXT_ROW) {
        const int rows = target.row - from.row;
        consider(Move::Kind::LineFeeds, rows,
                 (line_feed_returns_ ? 0 : 1) + static_cast<std::size_t>(rows) + right_cost(target.column));
    }
    return best;
}

void FrameRenderer::append_move(const Move& move, CursorPosition target, std::string& out) const {
    switch (move.kind) {
    case Move::Kind::None: return;
    case Move::Kind::Absolute: append_absolute_move(out, target); return;
    case Move::Kind::Right: append_csi_count(out, move.count, terminal_sequence::CURSOR_RIGHT); return;
    case Move::Kind::Left: append_csi_count(out, move.count, terminal_sequence::CURSOR_LEFT); return;
    case Move::Kind::Backspaces: out.append(static_cast<std::size_t>(move.count), '\b'); return;
    case Move::Kind::ReturnRight:
        out += '\r';
        append_right(out, target.column);
        return;
    case Move::Kind::LineFeeds:
        if (!line_feed_returns_) out += '\r';
        out.append(static_cast<std::size_t>(move.count), '\n');
        append_right(out, target.column);
        return;
    }
}

void FrameRenderer::place_cursor(const ScreenModel& screen, std::string& out) {
    model_cursor_ = screen.cursor();
    model_row_full_ = screen.row_full();
    if (!screen.cursor_visible()) {
        if (cursor_shown_ != false) out += terminal_sequence::HIDE_CURSOR;
        cursor_shown_ = false;
        return;
    }
    go_to(screen, screen.cursor(), out);
    if (shape_ != screen.cursor_shape()) {
        out += screen.cursor_shape() == CursorShape::HalfBlock ? cursor_shapes_.half_block
                                                               : cursor_shapes_.underline;
        shape_ = screen.cursor_shape();
    }
    if (cursor_shown_ != true) out += terminal_sequence::SHOW_CURSOR;
    cursor_shown_ = true;
}

}  // namespace zandrel
