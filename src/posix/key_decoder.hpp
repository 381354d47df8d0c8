// The key decoder: terminal input bytes, fed one at a time and told the time, become canonical keys.
//
// What it understands (CSI is ESC [, SS3 is ESC O):
//   - printable ASCII and control bytes as characters; DEL (127) and Ctrl+H (8) are Backspace (8);
//   - UTF-8, mapped to code page 437 where the glyph exists, else Unmappable;
//   - a lone ESC as the Esc key once ESCAPE_TIMEOUT has passed without a further byte;
//   - ESC followed at once by a letter or digit as Alt with it; ESC before another key as Alt with
//     that key (urxvt's ESC ESC [ A);
//   - the cursor and editing keys and F1..F12 in their xterm, VT220, rxvt and Linux console forms
//     (key_sequences() lists them), with xterm's modifier parameter (CSI 1 ; 5 D) and rxvt's
//     $ ^ @ finals;
//   - the kitty keyboard protocol (CSI code[:shifted] ; mods[:event] ; text u), with lock and
//     modifier keys alone as ModifierOnly, Ctrl+Num Lock as CtrlNumLock, and releases dropped;
//     xterm's modifyOtherKeys form (CSI 27 ; mods ; code ~) the same way;
//   - bracketed paste (CSI 200 ~ … CSI 201 ~): the text as typed characters, the markers dropped;
//   - the terminal's replies: the cursor position report (CSI row ; col R, also CSI ? row ; col ;
//     page R) and the keyboard flags report (CSI ? flags u), kept apart from the keys.
// Any other complete sequence is one Unrecognised key; its bytes never come out as characters.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>

#include "console/keys.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

// One fixed sequence and the key it means. The decoder looks sequences up here (with any modifier
// parameter taken off); the tests feed every entry.
struct KeySequence {
    std::string_view bytes;
    Key key;
};
std::span<const KeySequence> key_sequences();

// What a complete escape sequence means (defined with the decoder).
struct SequenceMeaning;

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    // How long an unfinished sequence waits for its next byte.
    static constexpr std::chrono::milliseconds ESCAPE_TIMEOUT{40};
    // A bracketed paste whose end marker never comes ends after this much silence.
    static constexpr std::chrono::milliseconds PASTE_TIMEOUT{500};
    // The longest sequence kept; a longer one is read to its end and is Unrecognised.
    static constexpr std::size_t MAX_SEQUENCE_BYTES = 32;

    void feed(std::uint8_t byte, Clock::time_point now);
    void feed(std::string_view bytes, Clock::time_point now);
    // Completes what has timed out by `now` (a lone ESC becomes Esc).
    void advance(Clock::time_point now);
    // When advance() next has something to do; none while no sequence is unfinished.
    std::optional<Clock::time_point> deadline() const;
    // Completes every unfinished sequence now, as its timeout would (at the end of the input).
    void flush();

    bool has_key() const { return !keys_.empty(); }
    std::size_t queued_keys() const { return keys_.size(); }
    std::optional<Key> take_key();
    // Drops the decoded keys, the unfinished sequence and a paste in progress. The replies and an
    // expected cursor report are kept.
    void discard_input();

    // A cursor position report has been asked for: CSI 1 ; n R is then that report, not
    // Shift/Ctrl/Alt+F3 in xterm's form.
    void expect_cursor_report();
    // The latest report, 0-based; taking it empties the store.
    std::optional<CursorPosition> take_cursor_report();
    std::optional<unsigned> take_keyboard_flags_report();
    // Ctrl+Break (Ctrl+Pause, where the terminal reports it): true once per press.
    bool take_break();

    // A sequence is unfinished and waits for its next byte or its timeout.
    bool mid_sequence() const { return state_ != State::Ground; }
    bool in_paste() const { return paste_; }
    // Bytes of the unfinished sequence held (at most MAX_SEQUENCE_BYTES).
    std::size_t buffered_bytes() const { return length_; }

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Mouse, Utf8, PasteEscape };

    void process(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void paste_text(std::uint8_t byte);
    void typed(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void sequence(std::uint8_t byte);
    bool rxvt_shift_final() const;
    void linux_function(std::uint8_t byte);
    void mouse(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void paste_escape(std::uint8_t byte);
    void expire();

    void begin_sequence(State state);
    void keep(std::uint8_t byte);
    void finish_csi(std::uint8_t final_byte);
    void finish_ss3(std::uint8_t final_byte);
    void abandon_sequence(std::uint8_t byte);
    void start_utf8(std::uint8_t lead, bool alt);
    void end_utf8_invalid();
    void replay_paste_escape();

    void push(Key key);
    // A key from a sequence: with the Alt prefix of a preceding ESC applied.
    void deliver(std::optional<Key> key);
    // The ESC kept as a possible Alt prefix, given out as Esc.
    void release_alt_prefix();
    void character_from_code_point(char32_t code_point, bool alt);

    void apply(const SequenceMeaning& meaning);

    std::deque<Key> keys_;
    State state_ = State::Ground;
    Clock::time_point last_byte_{};
    std::array<std::uint8_t, MAX_SEQUENCE_BYTES> bytes_{};
    std::size_t length_ = 0;
    bool overflow_ = false;
    bool alt_prefix_ = false;  // an ESC came right before the ESC that began this sequence
    bool paste_ = false;
    int mouse_left_ = 0;
    char32_t utf8_code_ = 0;
    int utf8_left_ = 0;
    std::uint8_t utf8_low_ = 0x80, utf8_high_ = 0xBF;
    bool utf8_alt_ = false;
    int expected_reports_ = 0;
    std::optional<CursorPosition> cursor_report_;
    std::optional<unsigned> flags_report_;
    bool break_ = false;
};

}  // namespace zandrel
