// The byte machine of the terminal's input: bytes, fed one at a time and told the time, become
// complete pieces (typed text, an escape, a whole sequence), handed on as they complete. What a
// sequence means is read elsewhere (terminal/sequence_meaning.hpp).
//
// It frames (CSI is ESC [, SS3 is ESC O):
//   - bytes outside sequences as text: ASCII as it is, higher bytes as UTF-8 characters, checked
//     for overlong forms, surrogates and code points past U+10FFFF;
//   - a lone ESC as the Esc key once ESCAPE_TIMEOUT has passed without a further byte; ESC before
//     another ESC, or before a byte that begins no sequence, as the Esc key too;
//   - ESC and a byte that begins no sequence, or a UTF-8 character, as that byte after an escape;
//   - CSI, SS3 and the Linux console's CSI [ up to their final byte (rxvt's $ after a lone number
//     included), with an ESC right before the ESC that began them noted as a prefix;
//   - the three raw bytes of an X10 mouse report, once told that one has begun;
//   - a bracketed paste, once told that one has begun: ESC in the text only ever begins the end
//     marker (CSI 201 ~), which is dropped; any other ESC is dropped and what followed it is text.
// A sequence that a byte cuts short, that times out or that is longer than MAX_SEQUENCE_BYTES is
// handed on as broken.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zandrel {

// A complete sequence as the byte machine found it.
struct InputSequence {
    enum class Type : std::uint8_t { Csi, Ss3, LinuxFunction, Broken };
    Type type = Type::Broken;
    std::span<const std::uint8_t> parameters;  // between the introducer and the final byte
    std::uint8_t final_byte = 0;
    bool escape_prefix = false;  // an ESC came right before the ESC that began it
};

// Where the byte machine hands its pieces.
class InputHandler {
public:
    virtual ~InputHandler() = default;

    // A typed character: an ASCII byte (DEL included) or a whole UTF-8 character; `escaped` when
    // an ESC came right before it.
    virtual void text(char32_t code_point, bool escaped) = 0;
    // Bytes that are no UTF-8 character.
    virtual void invalid_text(bool escaped) = 0;
    // The Esc key.
    virtual void escape() = 0;
    // ESC and an ASCII byte that begins no sequence.
    virtual void escaped_byte(std::uint8_t byte) = 0;
    virtual void sequence(const InputSequence& complete) = 0;
    // The raw bytes of a mouse report have all come.
    virtual void mouse_report() = 0;
};

class InputParser {
public:
    using Clock = std::chrono::steady_clock;

    // How long an unfinished sequence waits for its next byte.
    static constexpr std::chrono::milliseconds ESCAPE_TIMEOUT{40};
    // A bracketed paste whose end marker never comes ends after this much silence.
    static constexpr std::chrono::milliseconds PASTE_TIMEOUT{500};
    // The longest sequence kept; a longer one is read to its end and is broken.
    static constexpr std::size_t MAX_SEQUENCE_BYTES = 32;

    // Hands its pieces to `handler` (not owned), which may call begin_paste and
    // expect_mouse_report while it takes one.
    explicit InputParser(InputHandler& handler) : handler_(handler) {}

    void feed(std::uint8_t byte, Clock::time_point now);
    // Completes what has timed out by `now`.
    void advance(Clock::time_point now);
    // When advance() next has something to do; none while nothing is unfinished.
    std::optional<Clock::time_point> deadline() const;
    // Completes everything unfinished now, as its timeout would.
    void flush();
    // Drops the unfinished sequence and a paste in progress.
    void reset();

    // A bracketed paste begins with the next byte.
    void begin_paste() { paste_ = true; }
    // The next three bytes are a mouse report's.
    void expect_mouse_report();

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
    void expire_ss3();

    void begin_sequence(State state);
    void keep(std::uint8_t byte);
    void finish(InputSequence::Type type, std::uint8_t final_byte);
    void broken();
    void abandon_sequence(std::uint8_t byte);
    void start_utf8(std::uint8_t lead, bool escaped);
    void end_utf8_invalid();
    void replay_paste_escape();
    // The ESC kept as a possible prefix, handed on as Esc.
    void release_escape_prefix();

    InputHandler& handler_;
    State state_ = State::Ground;
    Clock::time_point last_byte_{};
    std::array<std::uint8_t, MAX_SEQUENCE_BYTES> bytes_{};
    std::size_t length_ = 0;
    bool overflow_ = false;
    bool escape_prefix_ = false;  // an ESC came right before the ESC that began this sequence
    bool paste_ = false;
    int mouse_left_ = 0;
    char32_t utf8_code_ = 0;
    int utf8_left_ = 0;
    std::uint8_t utf8_low_ = 0x80, utf8_high_ = 0xBF;
    bool utf8_escaped_ = false;
};

}  // namespace zandrel
