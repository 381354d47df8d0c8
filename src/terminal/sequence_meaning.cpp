// The meaning of complete sequences: modifiers, the kitty and xterm key forms, the replies.
#include "terminal/sequence_meaning.hpp"

#include <algorithm>
#include <optional>

#include "console/pc_keys.hpp"
#include "terminal/key_sequences.hpp"
#include "terminal/sequence_parameters.hpp"
#include "terminal/sequences.hpp"

namespace zandrel {
namespace {

// Turns the parameters and final byte of one finished escape sequence into a key or a terminal
// reply. csi_meaning and ss3_meaning parse the bytes first; decode_csi then picks a handler from
// the marker and the final byte. The key handlers look up a base key or take a code point, and
// with_modifiers or text_key applies the modifiers, giving Unrecognised for combinations the PC
// keys do not have. Nothing is kept between calls, so the caller has to say whether a cursor
// report is awaited.
constexpr std::uint8_t ESC = 0x1B, DEL = 0x7F, BACKSPACE = 8, ENTER = 13, TAB = 9;
constexpr std::uint8_t SHIFT = modifier::SHIFT, ALT = modifier::ALT, CTRL = modifier::CTRL;

using Kind = SequenceMeaning::Kind;

Key unrecognised() { return Key::of(KeyCode::Unrecognised); }
Key ch(std::uint8_t byte) { return Key::character(byte); }
Key of(KeyCode code, std::uint8_t mods = 0) { return Key::of(code, mods); }
Key fn(std::uint8_t number, std::uint8_t mods = 0) { return Key::function(number, mods); }

// ---- Modifiers: the parameter is 1 + bits (Shift 1, Alt 2, Ctrl 4, then Super/Meta 8, Hyper 16,
// Meta 32, Caps Lock 64, Num Lock 128), with kitty's event type (1 press, 2 repeat, 3 release).

struct Modifiers {
    std::uint8_t keys = 0;  // modifier::SHIFT | ALT | CTRL
    bool other = false;     // Super, Hyper or Meta: no PC key has them
    bool caps_lock = false;
    bool num_lock = false;
    bool release = false;
};

// A missing or zero parameter counts as 1, no modifiers, so the subtraction cannot go below 0. CSI
// 1 ; 5 D gives 5 - 1 = 4, which is Ctrl; a parameter of 65 gives 64, Caps Lock alone.
Modifiers modifiers_of(const SequenceParameters& params, int field) {
    const int value = std::max(1, params.value(field, 0, 1));
    const unsigned bits = static_cast<unsigned>(value - 1);
    Modifiers mods;
    // The low three bits are stored as they come, so modifier::SHIFT, ALT and CTRL have to keep
    // the values 1, 2 and 4.
    mods.keys = static_cast<std::uint8_t>(bits & 7);
    mods.other = (bits & 0x38) != 0;
    mods.caps_lock = (bits & 0x40) != 0;
    mods.num_lock = (bits & 0x80) != 0;
    mods.release = params.value(field, 1, 1) == 3;
    return mods;
}

// This range test and the next rest on the order of KeyCode: moving or inserting an enumerator
// changes what they accept.
bool is_cursor_key(KeyCode code) { return code >= KeyCode::Up && code <= KeyCode::Delete; }

bool is_ctrl_cursor_key(KeyCode code) { return code >= KeyCode::CtrlLeft && code <= KeyCode::CtrlPageDown; }

// The key that `base` becomes with modifiers held: the PC's rules for the cursor keys, and Shift,
// Ctrl or Alt with the function keys; any other combination (Alt+Tab, Super with anything) is
// Unrecognised.
Key with_modifiers(Key base, std::uint8_t mods, bool other = false) {
    if (base.code == KeyCode::ModifierOnly || base.code == KeyCode::CtrlNumLock) return base;
    if (other) return unrecognised();
    if (mods == 0) return base;
    if (base.code == KeyCode::Function) return fn(base.number, base.modifiers | mods);
    // The base already stands for Shift, so a terminal that reports Shift again changes nothing;
    // Ctrl or Alt on top is refused.
    if (base.code == KeyCode::ShiftTab) return mods == SHIFT ? base : unrecognised();
    const auto held = static_cast<std::uint8_t>(base.modifiers | mods);
    if (is_cursor_key(base.code)) return pc_cursor_key(base.code, held);
    if ((mods & ALT) || !is_ctrl_cursor_key(base.code)) return unrecognised();
    // The code itself already says Ctrl, so only Shift is carried over as a modifier.
    return of(base.code, held & SHIFT);
}

// A key reported by its code point (kitty's CSI u, xterm's modifyOtherKeys): `shifted` and `text`
// are -1 when the terminal left them out; without them Shift and Caps Lock give the capital of a
// letter.
Key text_key(int code, int shifted, int text, std::uint8_t mods, bool caps_lock = false) {
    // These keys are settled before the Ctrl branch, so Ctrl+Enter is plain Enter and does not go
    // to pc_ctrl_key. DEL and BACKSPACE both become 8, whichever the terminal sends.
    switch (code) {
    case ENTER: return mods & ALT ? unrecognised() : ch(ENTER);
    case TAB: return mods == 0 ? ch(TAB) : mods == SHIFT ? of(KeyCode::ShiftTab) : unrecognised();
    case ESC: return mods & ALT ? unrecognised() : ch(ESC);
    case DEL:
    case BACKSPACE: return mods & ALT ? unrecognised() : ch(BACKSPACE);
    default: break;
    }
    if ((mods & CTRL) && (mods & ALT)) return unrecognised();
    // Ctrl goes by the unshifted code; `shifted` and `text` play no part.
    if (mods & CTRL) return pc_ctrl_key(static_cast<char32_t>(code));
    const bool shift = (mods & SHIFT) != 0;
    int typed = code;
    // Reported text wins, then the shifted code, then the rule for a to z. There Shift and Caps
    // Lock cancel out: code 97 with one of them gives 97 - 97 + 65 = 65, with both it stays 97.
    if (text >= 0) typed = text;
    else if (shift && shifted >= 0)
        typed = shifted;
    else if (shift != caps_lock && code >= 'a' && code <= 'z')
        typed = code - 'a' + 'A';
    if (mods & ALT) return pc_alt_key(static_cast<char32_t>(typed));
    // A missing code arrives as 0 from kitty's form and as -1 from modifyOtherKeys, and must not
    // be cast to a character.
    if (typed <= 0) return unrecognised();
    return pc_character_key(static_cast<char32_t>(typed));
}

// kitty's functional key numbers.
constexpr int KITTY_CAPS_LOCK = 57358, KITTY_SCROLL_LOCK = 57359, KITTY_NUM_LOCK = 57360, KITTY_PAUSE = 57362,
              KITTY_KP_0 = 57399, KITTY_KP_BEGIN = 57427, KITTY_FIRST_MODIFIER = 57441,
              KITTY_LAST_MODIFIER = 57454, PRIVATE_USE_FIRST = 57344, PRIVATE_USE_LAST = 63743;

// The keypad: 0..9 and the point are digits with Num Lock on, cursor keys with it off.
Key keypad_key(int code, int text, const Modifiers& mods) {
    // Indexed by the distance from KITTY_KP_0, so the order is fixed: 0 to 9, then the point. The
    // 5 has no cursor key.
    static constexpr KeyCode NAVIGATION[] = {KeyCode::Insert,   KeyCode::End,   KeyCode::Down,
                                             KeyCode::PageDown, KeyCode::Left,  KeyCode::Unrecognised,
                                             KeyCode::Right,    KeyCode::Home,  KeyCode::Up,
                                             KeyCode::PageUp,   KeyCode::Delete};
    static constexpr char TYPED[] = "0123456789./*-+\r=,";
    // Starts at offset 18, the first code after those in TYPED, and covers 57417 to 57426.
    static constexpr KeyCode ARROWS[] = {KeyCode::Left,   KeyCode::Right,    KeyCode::Up,   KeyCode::Down,
                                         KeyCode::PageUp, KeyCode::PageDown, KeyCode::Home, KeyCode::End,
                                         KeyCode::Insert, KeyCode::Delete};
    const int offset = code - KITTY_KP_0;
    if (mods.other) return unrecognised();
    if (offset <= 10) {
        // Reported text counts as Num Lock on, but Ctrl or Alt select the cursor key even then.
        // Code 57403 is offset 4: a 4 with Num Lock on, Left with it off, and Left with Ctrl held
        // when Ctrl is down.
        const bool digit = (mods.num_lock || text >= 0) && !(mods.keys & (CTRL | ALT));
        if (digit) return text_key(TYPED[offset], -1, text, mods.keys & SHIFT);
        return with_modifiers(of(NAVIGATION[offset]), mods.keys);
    }
    // The keypad's Enter is the '\r' at offset 15, so it follows text_key's rule for Enter.
    if (offset <= 17) return text_key(TYPED[offset], -1, text, mods.keys);
    if (code < KITTY_KP_BEGIN) return with_modifiers(of(ARROWS[offset - 18]), mods.keys);
    return unrecognised();
}

SequenceMeaning key_meaning(Key key) { return {Kind::Key, key, {}, 0}; }
SequenceMeaning nothing() { return {}; }
SequenceMeaning of_kind(Kind kind) { return {kind, {}, {}, 0}; }

// Reports count from 1 and CursorPosition from 0, so 25 ; 80 becomes 24, 79. A missing number
// reads as -1 and makes the reply Nothing.
SequenceMeaning cursor_report(int row, int column) {
    if (row < 1 || column < 1) return nothing();
    return {Kind::CursorReport, {}, CursorPosition{row - 1, column - 1}, 0};
}

SequenceMeaning kitty_key(const SequenceParameters& params) {
    const int code = params.value(0, 0, 0);
    const int shifted = params.value(0, 1);
    // Text of several code points cannot be one key, so it is passed over and the key code
    // decides.
    const int text = params.subfields(2) == 1 ? params.value(2) : -1;
    const Modifiers mods = modifiers_of(params, 1);
    // This comes before every branch that returns a key; otherwise letting a key go would report
    // it a second time.
    if (mods.release) return nothing();
    if ((code >= KITTY_FIRST_MODIFIER && code <= KITTY_LAST_MODIFIER) || code == KITTY_CAPS_LOCK ||
        code == KITTY_SCROLL_LOCK)
        return key_meaning(of(KeyCode::ModifierOnly));
    // On the PC the Pause key is Ctrl+Num Lock, and Ctrl+Pause is Ctrl+Break.
    if (code == KITTY_NUM_LOCK)
        return key_meaning(of(mods.keys & CTRL ? KeyCode::CtrlNumLock : KeyCode::ModifierOnly));
    if (code == KITTY_PAUSE)
        return mods.keys & CTRL ? of_kind(Kind::Break) : key_meaning(of(KeyCode::CtrlNumLock));
    if (code >= KITTY_KP_0 && code <= KITTY_KP_BEGIN) return key_meaning(keypad_key(code, text, mods));
    // The lock, Pause, keypad and modifier codes lie inside this range, so their tests have to
    // come first. The rest must not reach text_key, which would take them for characters.
    if (code >= PRIVATE_USE_FIRST && code <= PRIVATE_USE_LAST) return key_meaning(unrecognised());
    if (mods.other) return key_meaning(unrecognised());
    return key_meaning(text_key(code, shifted, text, mods.keys, mods.caps_lock));
}

SequenceMeaning tilde_key(const SequenceParameters& params, std::uint8_t final_byte) {
    const int number = params.value(0);
    if (final_byte == '~' && number == terminal_sequence::PASTE_START) return of_kind(Kind::PasteStart);
    if (final_byte == '~' && number == terminal_sequence::PASTE_END) return of_kind(Kind::PasteEnd);
    const Modifiers mods = modifiers_of(params, 1);
    if (mods.release) return nothing();
    if (final_byte == '~' && number == 27 && params.count >= 3) {  // xterm's modifyOtherKeys
        // The code is in the third field, with no shifted code or text: CSI 27 ; 5 ; 97 ~ is code
        // 97 with Ctrl.
        return key_meaning(mods.other ? unrecognised() : text_key(params.value(2), -1, -1, mods.keys));
    }
    // rxvt keeps the number and changes the final byte, so all four finals are looked up as '~'
    // and the byte adds the modifiers: CSI 3 ^ is CSI 3 ~ with Ctrl.
    const std::optional<Key> base = lookup_key_sequence(SequenceIntroducer::Csi, number, '~');
    if (!base) return key_meaning(unrecognised());
    const std::uint8_t rxvt = final_byte == '$'   ? SHIFT
                              : final_byte == '^' ? CTRL
                              : final_byte == '@' ? CTRL | SHIFT
                                                  : 0;
    return key_meaning(with_modifiers(*base, mods.keys | rxvt, mods.other));
}

// CSI or SS3 with a letter: the modifiers are the second parameter (CSI 1 ; 5 D), or the only one
// in the older form (CSI 5 D, SS3 5 D).
SequenceMeaning letter_key(const SequenceParameters& params, SequenceIntroducer intro,
                           std::uint8_t final_byte) {
    const std::optional<Key> base = lookup_key_sequence(intro, 0, final_byte);
    if (!base) return key_meaning(unrecognised());
    int field = -1;
    // A sole parameter of 0 or 1 holds no modifiers, so the field stays -1 and the base key is
    // returned as it is.
    if (params.count >= 2) field = 1;
    else if (params.count == 1 && params.value(0, 0, 1) > 1)
        field = 0;
    if (field < 0) return key_meaning(*base);
    const Modifiers mods = modifiers_of(params, field);
    if (mods.release) return nothing();
    return key_meaning(with_modifiers(*base, mods.keys, mods.other));
}

// CSI row ; col R, unless it is xterm's F3 with modifiers (CSI 1 ; m R) and no report is awaited.
std::optional<SequenceMeaning> plain_cursor_report(const SequenceParameters& params, bool report_expected) {
    // A sub-field marks a key event, as in CSI 1 ; 5 : 3 R, so such a sequence is left to
    // letter_key.
    if (params.count != 2 || params.subfields(0) != 1 || params.subfields(1) != 1) return std::nullopt;
    const int row = params.value(0), column = params.value(1);
    // Columns 2 to 16 are 1 plus modifier bits 1 to 15. CSI 1 ; 1 R and CSI 1 ; 17 R are therefore
    // reports even when none is awaited.
    const bool could_be_f3 = row == 1 && column >= 2 && column <= 16;
    if (could_be_f3 && !report_expected) return std::nullopt;
    return cursor_report(row, column);
}

SequenceMeaning private_reply(const SequenceParameters& params, std::uint8_t final_byte) {
    // A third field, the page, is accepted but not read.
    if (params.marker == '?' && final_byte == terminal_sequence::CURSOR_REPORT_FINAL && params.count >= 2) {
        return cursor_report(params.value(0), params.value(1));
    }
    if (params.marker == '?' && final_byte == terminal_sequence::KEYBOARD_FLAGS_FINAL) {
        return {Kind::FlagsReport, {}, {}, static_cast<unsigned>(std::max(0, params.value(0, 0, 0)))};
    }
    return key_meaning(unrecognised());
}

SequenceMeaning decode_csi(const SequenceParameters& params, std::uint8_t final_byte, bool report_expected) {
    if (params.intermediate || params.malformed) return key_meaning(unrecognised());
    // Marked sequences leave here, so CSI ? 5 u is read as flags and not as a kitty key.
    if (params.marker != 0) return private_reply(params, final_byte);
    if (final_byte == terminal_sequence::CURSOR_REPORT_FINAL) {
        // An 'R' that is no report goes on to the switch and is looked up as a letter key.
        if (std::optional<SequenceMeaning> report = plain_cursor_report(params, report_expected))
            return *report;
    }
    switch (final_byte) {
    case 'u': return kitty_key(params);
    case '~':
    case '$':
    case '^':
    case '@': return tilde_key(params, final_byte);
    case 'M': return params.count == 0 ? of_kind(Kind::Mouse) : key_meaning(unrecognised());
    default: return letter_key(params, SequenceIntroducer::Csi, final_byte);
    }
}

SequenceMeaning decode_ss3(const SequenceParameters& params, std::uint8_t final_byte) {
    // No reply is read in SS3 form, so a marker is refused here instead of going to private_reply.
    if (params.intermediate || params.malformed || params.marker != 0) return key_meaning(unrecognised());
    return letter_key(params, SequenceIntroducer::Ss3, final_byte);
}

}  // namespace

SequenceMeaning csi_meaning(std::span<const std::uint8_t> parameters, std::uint8_t final_byte,
                            bool report_expected) {
    return decode_csi(parse_parameters(parameters), final_byte, report_expected);
}

SequenceMeaning ss3_meaning(std::span<const std::uint8_t> parameters, std::uint8_t final_byte) {
    return decode_ss3(parse_parameters(parameters), final_byte);
}

Key linux_function_key(std::uint8_t final_byte) {
    return lookup_key_sequence(SequenceIntroducer::LinuxFunction, 0, final_byte).value_or(unrecognised());
}

}  // namespace zandrel
