// The key decoder: terminal input bytes, fed one at a time and told the time, become canonical keys.
// The byte machine (terminal/input_parser.hpp) frames the input; the meaning of its sequences
// (terminal/sequence_meaning.hpp) gives the keys and the replies; this joins them:
//   - printable ASCII and control bytes as characters; DEL (127) and Ctrl+H (8) are Backspace (8);
//   - UTF-8, mapped to code page 437 where the glyph exists, else Unmappable;
//   - a lone ESC as the Esc key once ESCAPE_TIMEOUT has passed without a further byte;
//   - ESC followed at once by a letter or digit as Alt with it; ESC before another key as Alt with
//     that key (urxvt's ESC ESC [ A);
//   - bracketed paste (CSI 200 ~ … CSI 201 ~): the text as typed characters, the markers dropped;
//   - the terminal's replies (the cursor position report, the keyboard flags report), kept apart
//     from the keys.
// Any other complete sequence is one Unrecognised key; its bytes never come out as characters.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/keys.hpp"
#include "console/screen_model.hpp"
#include "terminal/input_parser.hpp"
#include "terminal/key_sequences.hpp"

namespace zandrel {

struct SequenceMeaning;

class KeyDecoder final : private InputHandler {
public:
    using Clock = InputParser::Clock;

    static constexpr std::chrono::milliseconds ESCAPE_TIMEOUT = InputParser::ESCAPE_TIMEOUT;
    static constexpr std::chrono::milliseconds PASTE_TIMEOUT = InputParser::PASTE_TIMEOUT;
    static constexpr std::size_t MAX_SEQUENCE_BYTES = InputParser::MAX_SEQUENCE_BYTES;

    KeyDecoder() = default;
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    void feed(std::uint8_t byte, Clock::time_point now) { parser_.feed(byte, now); }
    void feed(std::string_view bytes, Clock::time_point now);
    // Completes what has timed out by `now` (a lone ESC becomes Esc).
    void advance(Clock::time_point now) { parser_.advance(now); }
    // When advance() next has something to do; none while no sequence is unfinished.
    std::optional<Clock::time_point> deadline() const { return parser_.deadline(); }
    // Completes every unfinished sequence now, as its timeout would (at the end of the input).
    void flush() { parser_.flush(); }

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
    bool mid_sequence() const { return parser_.mid_sequence(); }
    bool in_paste() const { return parser_.in_paste(); }
    // Bytes of the unfinished sequence held (at most MAX_SEQUENCE_BYTES).
    std::size_t buffered_bytes() const { return parser_.buffered_bytes(); }

private:
    // The byte machine's pieces.
    void text(char32_t code_point, bool escaped) override;
    void invalid_text(bool escaped) override;
    void escape() override;
    void escaped_byte(std::uint8_t byte) override;
    void sequence(const InputSequence& complete) override;
    void mouse_report() override;

    void apply(const SequenceMeaning& meaning, bool escape_prefix);
    // A key from a sequence: with the Alt of an ESC right before it applied.
    void deliver(std::optional<Key> key, bool escape_prefix);
    void push(Key key) { keys_.push_back(key); }

    InputParser parser_{*this};
    std::deque<Key> keys_;
    int expected_reports_ = 0;
    std::optional<CursorPosition> cursor_report_;
    std::optional<unsigned> flags_report_;
    bool break_ = false;
};

}  // namespace zandrel
