// The terminal backend: draws the screen model on a terminal device and lends it to child programs.
// The escape sequences it sends are listed in terminal/sequences.hpp; terminal/frame_renderer.hpp
// builds its frames.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/devices.hpp"
#include "terminal/frame_renderer.hpp"

namespace zandrel {

// The terminal settings of the keyboard (standard input, when it is a terminal) and of the
// display, which may be the same device. The user's settings are saved on construction.
class TerminalModes {
public:
    // Either descriptor may be -1 (none) or not a terminal; such descriptors are left alone.
    TerminalModes(int keyboard_fd, int display_fd);

    // Keyboard: raw (no echo, no line editing, no flow control, and no signals from keys, so that
    // Ctrl+C arrives as a key). A display that is not the keyboard: no echo and no line editing,
    // but Ctrl+C still sends SIGINT, the break.
    bool enter_program_mode() const noexcept;
    // The settings saved at construction.
    bool enter_user_mode() const noexcept;

    struct Saved {
        int fd = -1;
        termios user{};
        termios program{};
    };
    const std::vector<Saved>& saved() const { return saved_; }
    // The display is the keyboard's terminal.
    bool display_is_keyboard() const { return display_is_keyboard_; }

private:
    std::vector<Saved> saved_;
    bool display_is_keyboard_ = false;
};

// Async-signal-safe: marks the terminal size as changed (SIGWINCH); the next frame checks it.
void note_terminal_resized() noexcept;

class TerminalDisplay final : public Display, public TerminalHandover {
public:
    static constexpr std::chrono::milliseconds CURSOR_REPORT_TIMEOUT{300};

    // Draws on `output_fd` and reads cursor reports from `report_fd` (-1: the cursor is not read
    // back). `modes` switches the terminals around a hand-over; null leaves them alone. Nothing is
    // owned.
    TerminalDisplay(int output_fd, int report_fd, const TerminalModes* modes);

    // One write per frame with what changed; the too-small notice while the terminal is smaller
    // than 80x25, and a full repaint once it is big enough again.
    void present(const ScreenModel& screen) override;
    void bell() override;
    // The too-small notice stands instead of the screen (the size is looked at afresh after a
    // resize).
    bool screen_hidden() override;

    // The screen presented, colours, cursor shape and scroll region at the terminal's defaults,
    // the cursor shown at the model's cursor, the user's terminal settings back.
    void release(const ScreenModel& screen) override;
    // Program settings again, cursor hidden, and the model's cursor set to where the terminal
    // says its cursor is (kept when the terminal does not answer within the timeout).
    void reclaim(ScreenModel& screen) override;

    // Asks the terminal where its cursor is, for reclaim. By default the display writes the
    // request and reads the answer from `report_fd` itself, keeping other bytes for
    // take_pending_input; a keyboard that reads the same terminal should do it instead, so that
    // keys typed meanwhile stay queued in order.
    using CursorReporter = std::function<std::optional<CursorPosition>()>;
    void set_cursor_reporter(CursorReporter reporter) { cursor_reporter_ = std::move(reporter); }

    // Bytes read from the terminal while waiting for its cursor report (keys typed meanwhile),
    // for the keyboard to take before it reads the terminal again. Empties the store.
    std::string take_pending_input();

    // The bytes that end the program's use of the terminal: defaults back and the cursor at
    // column 1 of a fresh line below the program's output.
    std::string end_sequence() const;
    // Called with end_sequence() whenever it changes, so that a signal handler has it ready.
    void set_end_sequence_listener(std::function<void(std::string_view)> listener);

    // Asks the terminal whether it speaks the kitty keyboard protocol (answered CSI ? flags u).
    // Asked before anything was sent, the question goes out in one write with the first frame.
    void query_keyboard_protocol();
    // It does: from now on, while the program holds the terminal, every key is reported as an
    // escape code (flags 29: disambiguate, alternate keys, all keys, associated text), so that
    // Ctrl+Num Lock arrives. The flags are popped on hand-over and at the end.
    void enable_keyboard_protocol();

    // How glyphs are sent (UTF-8 unless set): the locale's character set decides.
    void set_glyph_encoding(const GlyphEncoding& encoding);
    // How the cursor's shape is set (DECSCUSR unless set): the terminal's type decides.
    void set_cursor_shapes(const terminal_sequence::CursorShapes& shapes);

    // The program no longer uses the terminal: later frames, bells and hand-overs do nothing.
    void detach();

    int output_fd() const { return output_fd_; }
    bool showing_notice() const { return notice_size_.has_value(); }

private:
    bool terminal_too_small();
    void show_notice(int columns, int rows);
    std::optional<CursorPosition> read_cursor_report();
    void send(std::string_view bytes);
    void publish_end_sequence();
    void publish_end_sequence_after_frame();

    int output_fd_;
    int report_fd_;
    const TerminalModes* modes_;
    FrameRenderer renderer_;
    std::string frame_;
    std::string pending_input_;
    std::string held_;  // bytes that go out in front of the first ones sent
    bool sent_ = false;
    bool size_checked_ = false;
    std::optional<std::pair<int, int>> size_;         // columns, rows at the last look
    std::optional<std::pair<int, int>> notice_size_;  // columns, rows of the notice on show
    std::function<void(std::string_view)> end_listener_;
    // What the last end sequence published was made from, as far as a frame can change it.
    struct PublishedEnd {
        FrameRenderer::EndPlace place;
        bool notice;
        bool keyboard_protocol;
        friend bool operator==(const PublishedEnd&, const PublishedEnd&) = default;
    };
    std::optional<PublishedEnd> published_end_;
    CursorReporter cursor_reporter_;
    bool keyboard_protocol_ = false;
};

}  // namespace zandrel
