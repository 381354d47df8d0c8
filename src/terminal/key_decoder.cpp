// The key decoder: the byte machine's pieces as keys, the Alt of a preceding ESC, the replies.
#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <utility>

#include "console/pc_keys.hpp"
#include "terminal/sequence_meaning.hpp"

namespace zandrel {
namespace {

constexpr std::uint8_t ESC = 0x1B;
// Reports asked for and not yet answered, at most.
constexpr int MAX_EXPECTED_REPORTS = 4;

Key unrecognised() { return Key::of(KeyCode::Unrecognised); }

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c), now);
}

std::optional<Key> KeyDecoder::take_key() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::discard_input() {
    keys_.clear();
    parser_.reset();
}

void KeyDecoder::expect_cursor_report() {
    expected_reports_ = std::min(expected_reports_ + 1, MAX_EXPECTED_REPORTS);
}

std::optional<CursorPosition> KeyDecoder::take_cursor_report() {
    return std::exchange(cursor_report_, std::nullopt);
}

std::optional<unsigned> KeyDecoder::take_keyboard_flags_report() {
    return std::exchange(flags_report_, std::nullopt);
}

bool KeyDecoder::take_break() { return std::exchange(break_, false); }

// A character after an ESC is no PC key (Alt with a letter or digit comes as escaped_byte).
void KeyDecoder::text(char32_t code_point, bool escaped) {
    push(escaped ? unrecognised() : pc_character_key(code_point));
}

void KeyDecoder::invalid_text(bool escaped) { push(escaped ? unrecognised() : Key::of(KeyCode::Unmappable)); }

void KeyDecoder::escape() { push(Key::character(ESC)); }

void KeyDecoder::escaped_byte(std::uint8_t byte) { push(pc_alt_key(byte)); }

void KeyDecoder::sequence(const InputSequence& complete) {
    switch (complete.type) {
    case InputSequence::Type::Csi:
        return apply(csi_meaning(complete.parameters, complete.final_byte, expected_reports_ > 0),
                     complete.escape_prefix);
    case InputSequence::Type::Ss3:
        return apply(ss3_meaning(complete.parameters, complete.final_byte), complete.escape_prefix);
    case InputSequence::Type::LinuxFunction:
        return deliver(linux_function_key(complete.final_byte), complete.escape_prefix);
    case InputSequence::Type::Broken: return deliver(unrecognised(), complete.escape_prefix);
    }
}

void KeyDecoder::mouse_report() { push(unrecognised()); }

void KeyDecoder::apply(const SequenceMeaning& meaning, bool escape_prefix) {
    using Kind = SequenceMeaning::Kind;
    switch (meaning.kind) {
    case Kind::Key: return deliver(meaning.key, escape_prefix);
    case Kind::Nothing:
    case Kind::PasteEnd: break;
    case Kind::CursorReport:
        cursor_report_ = meaning.position;
        if (expected_reports_ > 0) --expected_reports_;
        break;
    case Kind::FlagsReport: flags_report_ = meaning.flags; break;
    case Kind::PasteStart: parser_.begin_paste(); break;
    case Kind::Break: break_ = true; break;
    case Kind::Mouse: parser_.expect_mouse_report(); break;
    }
    deliver(std::nullopt, escape_prefix);
}

// Alt with a function key is the PC's; with a lone modifier it is an Esc before it; with any other
// key it is no PC key.
void KeyDecoder::deliver(std::optional<Key> key, bool escape_prefix) {
    if (!escape_prefix) {
        if (key) push(*key);
        return;
    }
    if (!key) return push(Key::character(ESC));
    if (key->code == KeyCode::Function)
        return push(Key::function(key->number, static_cast<std::uint8_t>(key->modifiers | modifier::ALT)));
    if (key->code == KeyCode::ModifierOnly || key->code == KeyCode::CtrlNumLock) {
        push(Key::character(ESC));
        return push(*key);
    }
    push(unrecognised());
}

}  // namespace zandrel
