// The console display: cells through WriteConsoleOutputW, the cursor, the saved console put back.
#include "windows/console_display.hpp"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "base/to_index.hpp"
#include "console/cp437.hpp"

namespace zandrel {
namespace {

std::atomic<bool> console_resized{false};

// Keys as records, Ctrl+C as a key (not a signal), no echo and no line editing; the window's
// size changes are reported.
constexpr DWORD PROGRAM_INPUT_MODE = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

bool same_rect(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

}  // namespace

WORD console_attribute(ColorPair color) {
    return static_cast<WORD>((color.foreground & 0x0F) | ((color.background & 0x07) << 4));
}

CHAR_INFO console_cell(const Cell& cell) {
    CHAR_INFO info{};
    info.Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(cell.glyph));  // all in the BMP
    info.Attributes = console_attribute(cell.color);
    return info;
}

void note_console_resized() noexcept { console_resized.store(true); }

ConsoleDisplay::ConsoleDisplay(HANDLE output, HANDLE input) : output_(output), input_(input) {
    saved_.has_input_mode = input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &saved_.input_mode);
    GetConsoleMode(output_, &saved_.output_mode);
    saved_.output_code_page = GetConsoleOutputCP();
    saved_.input_code_page = GetConsoleCP();
    GetConsoleScreenBufferInfo(output_, &saved_.buffer);
    GetConsoleCursorInfo(output_, &saved_.cursor);
    size_to_screen();
    enter_program_mode();
}

// The window 80x25 where the console allows it, at the rows the user was looking at. The buffer
// only grows (where it is narrower or shorter than the screen), so the user's scrollback stays.
void ConsoleDisplay::size_to_screen() noexcept {
    const COORD had = saved_.buffer.dwSize;
    const COORD wanted{std::max<SHORT>(had.X, SCREEN_COLUMNS), std::max<SHORT>(had.Y, SCREEN_ROWS)};
    if (wanted.X != had.X || wanted.Y != had.Y) SetConsoleScreenBufferSize(output_, wanted);
    const auto top =
        static_cast<SHORT>(std::clamp<int>(saved_.buffer.srWindow.Top, 0, wanted.Y - SCREEN_ROWS));
    SMALL_RECT window{0, top, SCREEN_COLUMNS - 1, static_cast<SHORT>(top + SCREEN_ROWS - 1)};
    SetConsoleWindowInfo(output_, TRUE, &window);
    place_screen();
}

// The screen goes at the window's top left, inside the buffer.
void ConsoleDisplay::place_screen() noexcept {
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (!GetConsoleScreenBufferInfo(output_, &now)) return;
    origin_.X =
        static_cast<SHORT>(std::clamp<int>(now.srWindow.Left, 0, std::max(0, now.dwSize.X - SCREEN_COLUMNS)));
    origin_.Y =
        static_cast<SHORT>(std::clamp<int>(now.srWindow.Top, 0, std::max(0, now.dwSize.Y - SCREEN_ROWS)));
}

void ConsoleDisplay::enter_program_mode() noexcept {
    if (saved_.has_input_mode) SetConsoleMode(input_, PROGRAM_INPUT_MODE);
    CONSOLE_CURSOR_INFO hidden{UNDERLINE_CURSOR_SIZE, FALSE};
    SetConsoleCursorInfo(output_, &hidden);
    cursor_shown_ = hidden;
}

void ConsoleDisplay::enter_user_mode() noexcept {
    if (saved_.has_input_mode) SetConsoleMode(input_, saved_.input_mode);
    SetConsoleMode(output_, saved_.output_mode);
    SetConsoleTextAttribute(output_, saved_.buffer.wAttributes);
    SetConsoleCursorInfo(output_, &saved_.cursor);
    cursor_shown_.reset();
}

void ConsoleDisplay::present(const ScreenModel& screen) {
    if (restored_.load() || window_too_small()) return;
    // A cleared screen is drawn whole, which also wipes what a child program left on the console.
    if (screen.clear_count() != shown_clear_count_) shown_valid_ = false;
    shown_clear_count_ = screen.clear_count();
    int first = -1;
    int last = -1;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        if (shown_valid_ && shown_[static_cast<std::size_t>(row)] == screen.row(row)) continue;
        if (first < 0) first = row;
        last = row;
    }
    if (first >= 0) write_rows(screen, first, last);
    show_cursor(screen);
    last_cursor_ = screen.cursor();
    const ScreenModel::Row& cursor_row = screen.row(last_cursor_.row);
    end_on_cursor_row_ =
        last_cursor_.column == 0 && !screen.row_full() &&
        std::all_of(cursor_row.begin(), cursor_row.end(), [](Cell cell) { return cell.glyph == ' '; });
}

bool ConsoleDisplay::screen_hidden() { return !restored_.load() && window_too_small(); }

// Looks at the window at the first frame and after every resize, placing the screen at its top
// left again; draws the notice while it is smaller than 80x25 and forgets what the console
// shows, so that the next good frame repaints everything. A resize that left the buffer, the
// window and the screen's place as they were needs nothing drawn.
bool ConsoleDisplay::window_too_small() {
    const bool resized = console_resized.exchange(false);
    if (size_checked_ && !resized) return notice_window_.has_value();
    size_checked_ = true;
    if (resized) {
        const COORD origin = origin_;
        place_screen();
        if (origin.X != origin_.X || origin.Y != origin_.Y) shown_valid_ = false;
    }
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (!GetConsoleScreenBufferInfo(output_, &now)) return false;
    const SMALL_RECT& window = now.srWindow;
    const bool same_layout = layout_ && layout_->buffer.X == now.dwSize.X &&
                             layout_->buffer.Y == now.dwSize.Y && same_rect(layout_->window, window);
    if (resized && !same_layout) shown_valid_ = false;
    layout_ = Layout{now.dwSize, window};
    if (window.Right - window.Left + 1 >= SCREEN_COLUMNS && window.Bottom - window.Top + 1 >= SCREEN_ROWS) {
        if (notice_window_) shown_valid_ = false;
        notice_window_.reset();
        return false;
    }
    if (!notice_window_ || !same_rect(*notice_window_, window)) show_notice(window);
    return true;
}

// The window blank in the user's colours, the notice from its top left, wrapped at its width,
// the cursor hidden.
void ConsoleDisplay::show_notice(const SMALL_RECT& window) {
    const int columns = window.Right - window.Left + 1;
    const int rows = window.Bottom - window.Top + 1;
    DWORD written = 0;
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        const COORD start{window.Left, row};
        FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(columns), start, &written);
        FillConsoleOutputAttribute(output_, saved_.buffer.wAttributes, static_cast<DWORD>(columns), start,
                                   &written);
    }
    const std::string text = too_small_notice(columns, rows);
    const std::wstring notice(text.begin(), text.end());  // ASCII
    const auto width = static_cast<std::size_t>(columns);
    for (int row = 0; row < rows && static_cast<std::size_t>(row) * width < notice.size(); ++row) {
        const std::wstring part = notice.substr(static_cast<std::size_t>(row) * width, width);
        WriteConsoleOutputCharacterW(output_, part.c_str(), static_cast<DWORD>(part.size()),
                                     COORD{window.Left, static_cast<SHORT>(window.Top + row)}, &written);
    }
    CONSOLE_CURSOR_INFO hidden{UNDERLINE_CURSOR_SIZE, FALSE};
    if (SetConsoleCursorInfo(output_, &hidden)) cursor_shown_ = hidden;
    shown_valid_ = false;
    notice_window_ = window;
}

void ConsoleDisplay::write_rows(const ScreenModel& screen, int first, int last) {
    std::array<CHAR_INFO, to_index(SCREEN_COLUMNS) * to_index(SCREEN_ROWS)> cells{};
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            cells[to_index(row - first) * to_index(SCREEN_COLUMNS) + to_index(column)] =
                console_cell(screen.cell(row, column));
        shown_[static_cast<std::size_t>(row)] = screen.row(row);
    }
    SMALL_RECT region{origin_.X, static_cast<SHORT>(origin_.Y + first),
                      static_cast<SHORT>(origin_.X + SCREEN_COLUMNS - 1),
                      static_cast<SHORT>(origin_.Y + last)};
    const COORD size{SCREEN_COLUMNS, static_cast<SHORT>(last - first + 1)};
    shown_valid_ = WriteConsoleOutputW(output_, cells.data(), size, COORD{0, 0}, &region) != 0;
}

// Shown only while an entry waits: an underline, or the half block in insert mode.
void ConsoleDisplay::show_cursor(const ScreenModel& screen) {
    CONSOLE_CURSOR_INFO wanted{UNDERLINE_CURSOR_SIZE, FALSE};
    if (screen.cursor_visible()) {
        wanted.bVisible = TRUE;
        wanted.dwSize =
            screen.cursor_shape() == CursorShape::HalfBlock ? HALF_BLOCK_CURSOR_SIZE : UNDERLINE_CURSOR_SIZE;
        SetConsoleCursorPosition(output_, to_console(screen.cursor()));
    }
    if (cursor_shown_ && cursor_shown_->bVisible == wanted.bVisible && cursor_shown_->dwSize == wanted.dwSize)
        return;
    if (SetConsoleCursorInfo(output_, &wanted)) cursor_shown_ = wanted;
}

COORD ConsoleDisplay::to_console(CursorPosition position) const {
    return COORD{static_cast<SHORT>(origin_.X + position.column),
                 static_cast<SHORT>(origin_.Y + position.row)};
}

void ConsoleDisplay::bell() {
    if (restored_.load()) return;
    DWORD written = 0;
    WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

void ConsoleDisplay::release(const ScreenModel& screen) {
    present(screen);
    enter_user_mode();
    SetConsoleCursorPosition(output_, to_console(screen.cursor()));
}

void ConsoleDisplay::reclaim(ScreenModel& screen) {
    enter_program_mode();
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (!GetConsoleScreenBufferInfo(output_, &now)) return;
    const int row = std::clamp<int>(now.dwCursorPosition.Y - origin_.Y, 0, TEXT_WINDOW_ROWS - 1);
    const int column = std::clamp<int>(now.dwCursorPosition.X - origin_.X, 0, SCREEN_COLUMNS - 1);
    screen.set_cursor(CursorPosition{row, column});
    // A child may have drawn over the notice: the next frame looks at the size afresh.
    if (notice_window_) {
        notice_window_.reset();
        size_checked_ = false;
    }
}

void ConsoleDisplay::finish(const ScreenModel& screen) {
    present(screen);
    restore();
}

// The user's size comes back first (the window before a buffer that grows back), then the modes,
// code pages, colours and cursor; the cursor goes to column 1 of a fresh line: the cursor's row
// when the program's output ended with a line end onto a blank row, else the row below.
void ConsoleDisplay::restore() noexcept {
    if (restored_.exchange(true)) return;
    CONSOLE_SCREEN_BUFFER_INFO now{};
    bool fresh_line = end_on_cursor_row_;
    SHORT last_row = static_cast<SHORT>(origin_.Y + last_cursor_.row);
    if (notice_window_) {  // the notice's text ends on the window's first rows
        fresh_line = false;
        last_row = notice_window_->Top;
    }
    if (GetConsoleScreenBufferInfo(output_, &now))
        last_row = std::min<SHORT>(last_row, static_cast<SHORT>(now.dwSize.Y - 1));
    const bool grown = now.dwSize.X != saved_.buffer.dwSize.X || now.dwSize.Y != saved_.buffer.dwSize.Y;
    if (grown && !SetConsoleScreenBufferSize(output_, saved_.buffer.dwSize)) {
        SetConsoleWindowInfo(output_, TRUE, &saved_.buffer.srWindow);  // a window too large for it first
        SetConsoleScreenBufferSize(output_, saved_.buffer.dwSize);
    }
    SetConsoleWindowInfo(output_, TRUE, &saved_.buffer.srWindow);
    enter_user_mode();
    SetConsoleOutputCP(saved_.output_code_page);
    SetConsoleCP(saved_.input_code_page);
    SetConsoleCursorPosition(output_, COORD{0, last_row});
    DWORD written = 0;
    if (!fresh_line) WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
}

}  // namespace zandrel
