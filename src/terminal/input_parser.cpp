// The byte machine: its states, the timeouts, and the pieces it hands on.
#include "terminal/input_parser.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "terminal/sequences.hpp"

namespace zandrel {
namespace {

constexpr auto ESC = static_cast<std::uint8_t>(terminal_sequence::ESC);
// The end marker of a paste after its ESC.
constexpr std::string_view PASTE_END = terminal_sequence::PASTE_END_MARKER.substr(1);
constexpr int MOUSE_REPORT_BYTES = 3;

bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void InputParser::feed(std::uint8_t byte, Clock::time_point now) {
    advance(now);
    last_byte_ = now;
    process(byte);
}

void InputParser::advance(Clock::time_point now) {
    for (std::optional<Clock::time_point> due = deadline(); due && now >= *due; due = deadline()) expire();
}

std::optional<InputParser::Clock::time_point> InputParser::deadline() const {
    if (state_ != State::Ground) return last_byte_ + ESCAPE_TIMEOUT;
    if (paste_) return last_byte_ + PASTE_TIMEOUT;
    return std::nullopt;
}

void InputParser::flush() {
    while (state_ != State::Ground || paste_) expire();
}

void InputParser::reset() {
    state_ = State::Ground;
    length_ = 0;
    overflow_ = false;
    escape_prefix_ = false;
    paste_ = false;
    utf8_left_ = 0;
}

void InputParser::expect_mouse_report() {
    state_ = State::Mouse;
    mouse_left_ = MOUSE_REPORT_BYTES;
}

void InputParser::process(std::uint8_t byte) {
    switch (state_) {
    case State::Ground: ground(byte); break;
    case State::Escape: escape(byte); break;
    case State::Csi:
    case State::Ss3: sequence(byte); break;
    case State::LinuxFunction: linux_function(byte); break;
    case State::Mouse: mouse(byte); break;
    case State::Utf8: utf8(byte); break;
    case State::PasteEscape: paste_escape(byte); break;
    }
}

void InputParser::ground(std::uint8_t byte) {
    if (paste_) {
        paste_text(byte);
    } else if (byte == ESC) {
        state_ = State::Escape;
        escape_prefix_ = false;
    } else {
        typed(byte);
    }
}

// Pasted text is typed as it stands, except ESC: an escape sequence in the text must not act.
void InputParser::paste_text(std::uint8_t byte) {
    if (byte == ESC) {
        begin_sequence(State::PasteEscape);
    } else {
        typed(byte);
    }
}

// A byte that is not part of a sequence: ASCII is itself, a higher byte begins a UTF-8 character.
void InputParser::typed(std::uint8_t byte) {
    if (byte < 0x80) {
        handler_.text(byte, false);
    } else {
        start_utf8(byte, false);
    }
}

void InputParser::escape(std::uint8_t byte) {
    if (byte == ESC) {
        if (escape_prefix_) handler_.escape();
        escape_prefix_ = true;
        return;
    }
    if (byte == '[') return begin_sequence(State::Csi);
    if (byte == 'O') return begin_sequence(State::Ss3);
    release_escape_prefix();
    state_ = State::Ground;
    if (byte >= 0x80) return start_utf8(byte, true);
    handler_.escaped_byte(byte);
}

void InputParser::sequence(std::uint8_t byte) {
    if (state_ == State::Csi && length_ == 0 && !overflow_ && byte == '[') {
        state_ = State::LinuxFunction;
    } else if (state_ == State::Csi && byte == '$' && rxvt_shift_final()) {
        finish(InputSequence::Type::Csi, byte);
    } else if (byte >= 0x20 && byte <= 0x3F) {
        keep(byte);
    } else if (is_final_byte(byte)) {
        finish(state_ == State::Csi ? InputSequence::Type::Csi : InputSequence::Type::Ss3, byte);
    } else {
        abandon_sequence(byte);
    }
}

// rxvt ends Shift with a key of the ~ form in '$' (CSI 7 $), which is otherwise an intermediate
// byte: it is the final byte after a lone number.
bool InputParser::rxvt_shift_final() const {
    if (length_ == 0 || overflow_) return false;
    return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_),
                       [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

void InputParser::linux_function(std::uint8_t byte) {
    if (!is_final_byte(byte)) return abandon_sequence(byte);
    finish(InputSequence::Type::LinuxFunction, byte);
}

void InputParser::mouse(std::uint8_t) {
    if (--mouse_left_ > 0) return;
    state_ = State::Ground;
    handler_.mouse_report();
}

void InputParser::utf8(std::uint8_t byte) {
    if (byte < utf8_low_ || byte > utf8_high_) {
        end_utf8_invalid();
        return process(byte);
    }
    utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (--utf8_left_ > 0) return;
    state_ = State::Ground;
    handler_.text(utf8_code_, utf8_escaped_);
}

void InputParser::paste_escape(std::uint8_t byte) {
    if (byte == static_cast<std::uint8_t>(PASTE_END[length_])) {
        keep(byte);
        if (length_ < PASTE_END.size()) return;
        state_ = State::Ground;
        length_ = 0;
        paste_ = false;
        return;
    }
    replay_paste_escape();
    process(byte);
}

// A timeout: what is unfinished is completed as it stands.
void InputParser::expire() {
    const State state = std::exchange(state_, State::Ground);
    switch (state) {
    case State::Ground: paste_ = false; break;
    case State::Escape:
        release_escape_prefix();
        handler_.escape();
        break;
    case State::Ss3: expire_ss3(); break;
    case State::Csi:
    case State::LinuxFunction: broken(); break;
    case State::Mouse: handler_.mouse_report(); break;
    case State::Utf8: end_utf8_invalid(); break;
    case State::PasteEscape: replay_paste_escape(); break;
    }
    length_ = 0;
}

// ESC O alone is Alt+Shift+O.
void InputParser::expire_ss3() {
    if (length_ != 0 || overflow_) return broken();
    release_escape_prefix();
    handler_.escaped_byte('O');
}

void InputParser::begin_sequence(State state) {
    state_ = state;
    length_ = 0;
    overflow_ = false;
}

void InputParser::keep(std::uint8_t byte) {
    if (length_ < bytes_.size()) bytes_[length_++] = byte;
    else
        overflow_ = true;
}

void InputParser::finish(InputSequence::Type type, std::uint8_t final_byte) {
    state_ = State::Ground;
    const InputSequence complete{overflow_ ? InputSequence::Type::Broken : type,
                                 std::span<const std::uint8_t>(bytes_.data(), length_), final_byte,
                                 std::exchange(escape_prefix_, false)};
    length_ = 0;
    handler_.sequence(complete);
}

void InputParser::broken() {
    handler_.sequence(
        InputSequence{InputSequence::Type::Broken, {}, 0, std::exchange(escape_prefix_, false)});
}

// A byte that cannot continue the sequence: the sequence is broken, the byte starts afresh.
void InputParser::abandon_sequence(std::uint8_t byte) {
    state_ = State::Ground;
    length_ = 0;
    broken();
    process(byte);
}

void InputParser::start_utf8(std::uint8_t lead, bool escaped) {
    utf8_escaped_ = escaped;
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        utf8_left_ = 1;
        utf8_code_ = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        utf8_left_ = 2;
        utf8_code_ = lead & 0x0F;
        if (lead == 0xE0) utf8_low_ = 0xA0;   // no overlong forms
        if (lead == 0xED) utf8_high_ = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        utf8_left_ = 3;
        utf8_code_ = lead & 0x07;
        if (lead == 0xF0) utf8_low_ = 0x90;
        if (lead == 0xF4) utf8_high_ = 0x8F;  // nothing past U+10FFFF
    } else {
        state_ = State::Ground;
        handler_.invalid_text(escaped);
        return;
    }
    state_ = State::Utf8;
}

void InputParser::end_utf8_invalid() {
    state_ = State::Ground;
    utf8_left_ = 0;
    handler_.invalid_text(utf8_escaped_);
}

// The ESC of a paste was not its end marker: the ESC is dropped, what followed it is text.
void InputParser::replay_paste_escape() {
    state_ = State::Ground;
    const std::size_t length = std::exchange(length_, 0);
    for (std::size_t i = 0; i < length; ++i) paste_text(bytes_[i]);
}

void InputParser::release_escape_prefix() {
    if (std::exchange(escape_prefix_, false)) handler_.escape();
}

}  // namespace zandrel
