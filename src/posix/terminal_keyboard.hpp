// The keyboard of a terminal: a key source that reads the terminal device and decodes its bytes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "console/devices.hpp"
#include "terminal/key_decoder.hpp"

namespace zandrel {

// Reads `fd` (not owned) so that a wait never blocks past its timeout and a lone Esc is decided by
// the decoder's timeout. The terminal should be in raw mode. A hang-up (end of file, EIO) is the
// end of the input. A timed wait (an escape sequence waiting for its next byte, the caller's
// timeout) sleeps in one poll on the terminal and the wake-up descriptor (a break, a resize); a
// wait without one in a read of the terminal that a wake-up ends, so a key costs one read.
class TerminalKeyboard final : public KeySource {
public:
    // Input is left unread while this many keys wait undecided by anyone.
    static constexpr std::size_t MAX_QUEUED_KEYS = 4096;
    // How long a read that took all the terminal had (or a look that found nothing) answers
    // key_waiting(): far below what a hand can type in, far above the work between a key's read
    // and its echo.
    static constexpr std::chrono::microseconds LOOK_LASTS{1000};

    explicit TerminalKeyboard(int fd) : fd_(fd) {}
    ~TerminalKeyboard() override;
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // The next key, waiting at most `timeout` (NO_TIMEOUT: for ever). A Timeout also comes early
    // when a signal interrupts the wait, the terminal is resized or a break is requested during
    // it, so that the caller's check point runs; a break already pending when the call begins
    // does not shorten it (the end-of-program notice waits for a key then).
    InputEvent next_key(std::chrono::milliseconds timeout) override;
    // A key is decoded and queued, or the bytes read just now are finishing one (an Esc that waits
    // for its timeout). A look at the terminal that found it empty stands for LOOK_LASTS: a key
    // just read and echoed costs no further system call.
    bool key_waiting() override;
    // Drops the queued keys, the terminal's unread input (TCIFLUSH) and whatever else is readable.
    void discard_type_ahead() override;
    bool redirected() const override { return false; }

    // Bytes that were read from this terminal elsewhere (while the display waited for a cursor
    // report), decoded as if read here, before anything read later.
    void feed_bytes(std::string_view bytes);
    // Reads what the terminal has sent without waiting, so that a Ctrl+Break reported as a key is
    // noticed at once.
    void poll_input();

    // Writes ESC [ 6 n to `output_fd` and waits up to `timeout` for the report; keys that arrive
    // meanwhile stay queued in order. 0-based; none on timeout, a failed write, a hang-up or a break.
    std::optional<CursorPosition> request_cursor_position(int output_fd, std::chrono::milliseconds timeout);
    // The latest cursor report decoded from the input, if any (taking it empties the store).
    std::optional<CursorPosition> take_cursor_report() { return decoder_.take_cursor_report(); }
    // The kitty keyboard flags the terminal reported (answer to CSI ? u), if any.
    std::optional<unsigned> take_keyboard_flags_report() { return decoder_.take_keyboard_flags_report(); }
    // Called when the terminal answers the query for its keyboard protocol (CSI ? u): it can
    // report every key, Ctrl+Num Lock included.
    void set_keyboard_protocol_listener(std::function<void()> listener) {
        protocol_listener_ = std::move(listener);
    }

    bool at_end() const { return at_end_; }

private:
    enum class ReadResult { Data, Nothing, Interrupted, End };
    using Clock = KeyDecoder::Clock;

    // Waits up to `wait` milliseconds (-1: no timeout) for input and reads one chunk of it.
    ReadResult read_input(int wait);
    void read_available();
    // Bytes read at `now`.
    void feed(const unsigned char* bytes, std::size_t count, Clock::time_point now);
    // Lets the decoder's timeouts (a lone Esc) run out; the clock is read only when one runs.
    void advance_decoder();
    void mark_end();
    // Milliseconds for poll until `end`; -1 (no timeout) without one.
    int wait_until(std::optional<Clock::time_point> end) const;

    int fd_;
    int reader_ = -1;  // the keyboard's own copy of fd_ for the waits without a timeout
    KeyDecoder decoder_;
    // When the terminal was last seen with nothing more to read.
    std::optional<Clock::time_point> seen_empty_;
    bool at_end_ = false;
    std::function<void()> protocol_listener_;
};

}  // namespace zandrel
