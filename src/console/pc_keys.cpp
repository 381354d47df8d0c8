// The PC's key rules: typed characters, Ctrl and Alt with characters, the cursor keys' forms.
#include "console/pc_keys.hpp"

#include "console/cp437.hpp"

namespace zandrel {
namespace {

// Turns a reported character or cursor key, with its modifiers, into one canonical Key. The
// functions keep no state, and a combination with no key of its own still yields a Key, marked
// Unmappable or Unrecognised.
constexpr char32_t BACKSPACE = 8, ESC = 27, DEL = 127;

Key unrecognised() { return Key::of(KeyCode::Unrecognised); }
Key control(char32_t byte) { return Key::character(static_cast<std::uint8_t>(byte)); }

}  // namespace

Key pc_character_key(char32_t code_point) {
    // Must come before the ASCII test, which would let 127 through as a character the line editor
    // types.
    if (code_point == DEL) return control(BACKSPACE);
    if (code_point < 0x80) return control(code_point);
    const std::optional<std::uint8_t> byte = unicode_to_cp437(code_point);
    // Real control codes have returned above, so a byte below 32 here comes from a picture glyph.
    if (!byte || *byte < 0x20) return Key::of(KeyCode::Unmappable);
    return Key::character(*byte);
}

Key pc_ctrl_key(char32_t character) {
    // Both cases give the same byte: c and C become 3.
    if (character >= 'a' && character <= 'z') return control(character - 'a' + 1);
    if (character >= 'A' && character <= 'Z') return control(character - 'A' + 1);
    switch (character) {
    case ' ':
    case '2':
    case '@': return control(0);
    case '3':
    case '[': return control(ESC);
    case '4':
    case '\\': return control(28);
    case '5':
    case ']': return control(29);
    case '6':
    case '^':
    case '~': return control(30);
    case '7':
    case '/':
    case '_':
    case '-': return control(31);
    case '8':
    case '?': return control(BACKSPACE);
    default: return unrecognised();
    }
}

bool is_ascii_alnum(char32_t character) {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z');
}

Key pc_alt_key(char32_t character) {
    // The test also keeps the cast to one byte lossless.
    return is_ascii_alnum(character) ? Key::alt(static_cast<std::uint8_t>(character)) : unrecognised();
}

std::optional<KeyCode> ctrl_variant(KeyCode code) {
    switch (code) {
    case KeyCode::Left: return KeyCode::CtrlLeft;
    case KeyCode::Right: return KeyCode::CtrlRight;
    case KeyCode::Home: return KeyCode::CtrlHome;
    case KeyCode::End: return KeyCode::CtrlEnd;
    case KeyCode::PageUp: return KeyCode::CtrlPageUp;
    case KeyCode::PageDown: return KeyCode::CtrlPageDown;
    default: return std::nullopt;
    }
}

// Alt is refused first, whatever else is held. Ctrl moves into the key code and only Shift stays
// in the modifiers: Left with 5 (Shift and Ctrl) becomes CtrlLeft with 1.
Key pc_cursor_key(KeyCode code, std::uint8_t modifiers) {
    if (modifiers & modifier::ALT) return unrecognised();
    const auto shift = static_cast<std::uint8_t>(modifiers & modifier::SHIFT);
    if (!(modifiers & modifier::CTRL)) return Key::of(code, shift);
    const std::optional<KeyCode> ctrl = ctrl_variant(code);
    return ctrl ? Key::of(*ctrl, shift) : unrecognised();
}

}  // namespace zandrel
