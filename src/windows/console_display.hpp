// The Windows console as the program's display: the 80x25 model drawn with WriteConsoleOutputW,
// the cursor placed and shaped through the Console API, the user's console saved and put back.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "console/devices.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

// The console attribute of a colour pair: the PC palette is the console's own (blue 1, green 2,
// red 4, intensity 8), foreground in the low four bits, background in the next three.
WORD console_attribute(ColorPair color);
// A cell as the console holds it: the code page 437 glyph as UTF-16, and its attribute.
CHAR_INFO console_cell(const Cell& cell);

// Cursor heights in percent of the cell: a thin underline, and the insert cursor's half block.
inline constexpr DWORD UNDERLINE_CURSOR_SIZE = 15;
inline constexpr DWORD HALF_BLOCK_CURSOR_SIZE = 50;

// Async-safe: the console's size changed (a resize event was read); the next frame places the
// screen at the window's top left again, looks at the window's size and repaints all.
void note_console_resized() noexcept;

// What the program changes on the console, as the user had it.
struct SavedConsole {
    DWORD input_mode = 0;
    bool has_input_mode = false;
    DWORD output_mode = 0;
    UINT output_code_page = 0;
    UINT input_code_page = 0;
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    CONSOLE_CURSOR_INFO cursor{};
};

// Draws on a console screen buffer (`output`) and switches the keyboard (`input`, a console
// input handle or INVALID_HANDLE_VALUE) between the program's mode and the user's. On
// construction it saves the console, makes the window 80x25 where the console lets it (the buffer
// only grows, so the user's scrollback stays), and takes the program's modes; restore() puts
// everything back, once.
//
// The screen is drawn at the top left of the window: where the window cannot be made 80x25, the
// program's screen sits in the top left of the larger one; where the window is smaller, the
// too-small notice stands instead of the screen until a resize makes it large enough.
class ConsoleDisplay final : public Display, public TerminalHandover {
public:
    ConsoleDisplay(HANDLE output, HANDLE input);
    ~ConsoleDisplay() override { restore(); }
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

    // The cells that changed since the last frame (all of them after a clear or a resize), then
    // the cursor.
    void present(const ScreenModel& screen) override;
    void bell() override;
    // The too-small notice stands instead of the screen (the size is looked at afresh after a
    // resize).
    bool screen_hidden() override;

    // The screen presented, the user's modes and cursor, the cursor at the model's cursor.
    void release(const ScreenModel& screen) override;
    // The program's modes, cursor hidden, and the model's cursor where the child left the
    // console's cursor (inside the text window).
    void reclaim(ScreenModel& screen) override;

    // The regular end: the screen presented, then restore().
    void finish(const ScreenModel& screen);
    // The user's buffer and window size, modes, code pages, colours and cursor, with the cursor
    // on a fresh line below the program's output. Idempotent and safe from the control handler.
    void restore() noexcept;

private:
    void enter_program_mode() noexcept;
    void enter_user_mode() noexcept;
    void size_to_screen() noexcept;
    void place_screen() noexcept;
    bool window_too_small();
    void show_notice(const SMALL_RECT& window);
    void write_rows(const ScreenModel& screen, int first, int last);
    void show_cursor(const ScreenModel& screen);
    COORD to_console(CursorPosition position) const;

    HANDLE output_;
    HANDLE input_;
    SavedConsole saved_{};
    COORD origin_{0, 0};
    std::array<ScreenModel::Row, SCREEN_ROWS> shown_{};
    bool shown_valid_ = false;
    std::uint64_t shown_clear_count_ = 0;
    std::optional<CONSOLE_CURSOR_INFO> cursor_shown_;
    CursorPosition last_cursor_{};
    bool end_on_cursor_row_ = false;  // the output ended with a line end onto a blank row
    bool size_checked_ = false;
    std::optional<SMALL_RECT> notice_window_;  // the window the notice on show fills
    struct Layout {
        COORD buffer;
        SMALL_RECT window;
    };
    std::optional<Layout> layout_;  // the buffer and window at the last look
    std::atomic<bool> restored_{false};
};

}  // namespace zandrel
