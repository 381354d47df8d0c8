// The key decoder's state machine, its sequence table and the meaning of complete sequences.
#include "posix/key_decoder.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/to_index.hpp"
#include "console/cp437.hpp"

namespace zandrel {

namespace {

constexpr std::uint8_t ESC = 0x1B, DEL = 0x7F, BACKSPACE = 8, ENTER = 13, TAB = 9;
constexpr std::uint8_t SHIFT = modifier::SHIFT, ALT = modifier::ALT, CTRL = modifier::CTRL;

Key unrecognised() { return Key::of(KeyCode::Unrecognised); }
Key unmappable() { return Key::of(KeyCode::Unmappable); }
Key ch(std::uint8_t byte) { return Key::character(byte); }
Key of(KeyCode code, std::uint8_t mods = 0) { return Key::of(code, mods); }
Key fn(std::uint8_t number, std::uint8_t mods = 0) { return Key::function(number, mods); }

// The sequences without a modifier parameter. xterm adds one as CSI 1 ; m X or CSI n ; m ~,
// rxvt ends the ~ forms with $ (Shift), ^ (Ctrl) or @ (Ctrl+Shift); both are applied on lookup.
// clang-format off
const KeySequence SEQUENCES[] = {
    // Cursor keys: xterm normal and application mode, VT220, rxvt, Linux console.
    {"\x1b[A", of(KeyCode::Up)},    {"\x1bOA", of(KeyCode::Up)},
    {"\x1b[B", of(KeyCode::Down)},  {"\x1bOB", of(KeyCode::Down)},
    {"\x1b[C", of(KeyCode::Right)}, {"\x1bOC", of(KeyCode::Right)},
    {"\x1b[D", of(KeyCode::Left)},  {"\x1bOD", of(KeyCode::Left)},
    // Home and End: xterm, xterm application mode, VT220 (Find, Select), rxvt.
    {"\x1b[H", of(KeyCode::Home)}, {"\x1bOH", of(KeyCode::Home)},
    {"\x1b[1~", of(KeyCode::Home)}, {"\x1b[7~", of(KeyCode::Home)},
    {"\x1b[F", of(KeyCode::End)}, {"\x1bOF", of(KeyCode::End)},
    {"\x1b[4~", of(KeyCode::End)}, {"\x1b[8~", of(KeyCode::End)},
    {"\x1b[2~", of(KeyCode::Insert)}, {"\x1b[3~", of(KeyCode::Delete)},
    {"\x1b[5~", of(KeyCode::PageUp)}, {"\x1b[6~", of(KeyCode::PageDown)},
    {"\x1b[Z", of(KeyCode::ShiftTab)},
    // rxvt: Shift with the arrows, Ctrl with the arrows (Ctrl+Up and Ctrl+Down mean nothing here).
    {"\x1b[a", of(KeyCode::Up, SHIFT)},    {"\x1b[b", of(KeyCode::Down, SHIFT)},
    {"\x1b[c", of(KeyCode::Right, SHIFT)}, {"\x1b[d", of(KeyCode::Left, SHIFT)},
    {"\x1bOa", unrecognised()},            {"\x1bOb", unrecognised()},
    {"\x1bOc", of(KeyCode::CtrlRight)},    {"\x1bOd", of(KeyCode::CtrlLeft)},
    // F1..F4: xterm (SS3, and CSI 1 ; m P with modifiers), VT220 and rxvt, Linux console.
    {"\x1bOP", fn(1)}, {"\x1bOQ", fn(2)}, {"\x1bOR", fn(3)}, {"\x1bOS", fn(4)},
    {"\x1b[P", fn(1)}, {"\x1b[Q", fn(2)}, {"\x1b[R", fn(3)}, {"\x1b[S", fn(4)},
    {"\x1b[11~", fn(1)}, {"\x1b[12~", fn(2)}, {"\x1b[13~", fn(3)}, {"\x1b[14~", fn(4)},
    {"\x1b[[A", fn(1)}, {"\x1b[[B", fn(2)}, {"\x1b[[C", fn(3)}, {"\x1b[[D", fn(4)}, {"\x1b[[E", fn(5)},
    // F5..F12, the same everywhere.
    {"\x1b[15~", fn(5)}, {"\x1b[17~", fn(6)}, {"\x1b[18~", fn(7)}, {"\x1b[19~", fn(8)},
    {"\x1b[20~", fn(9)}, {"\x1b[21~", fn(10)}, {"\x1b[23~", fn(11)}, {"\x1b[24~", fn(12)},
    // rxvt and the Linux console send Shift+F3..F10 as the VT220's F13..F20.
    {"\x1b[25~", fn(3, SHIFT)}, {"\x1b[26~", fn(4, SHIFT)}, {"\x1b[28~", fn(5, SHIFT)},
    {"\x1b[29~", fn(6, SHIFT)}, {"\x1b[31~", fn(7, SHIFT)}, {"\x1b[32~", fn(8, SHIFT)},
    {"\x1b[33~", fn(9, SHIFT)}, {"\x1b[34~", fn(10, SHIFT)},
    // The keypad in application mode.
    {"\x1bOM", ch(ENTER)}, {"\x1bOp", ch('0')}, {"\x1bOq", ch('1')}, {"\x1bOr", ch('2')},
    {"\x1bOs", ch('3')}, {"\x1bOt", ch('4')}, {"\x1bOu", ch('5')}, {"\x1bOv", ch('6')},
    {"\x1bOw", ch('7')}, {"\x1bOx", ch('8')}, {"\x1bOy", ch('9')}, {"\x1bOj", ch('*')},
    {"\x1bOk", ch('+')}, {"\x1bOl", ch(',')}, {"\x1bOm", ch('-')}, {"\x1bOn", ch('.')},
    {"\x1bOo", ch('/')}, {"\x1bOX", ch('=')},
};
// clang-format on

// A table entry taken apart: introducer ('[' CSI, 'O' SS3, 'L' the Linux console's CSI [),
// the first parameter (0 for none) and the final byte.
struct IndexEntry {
    char intro;
    int number;
    std::uint8_t final_byte;
    Key key;
};

IndexEntry index_entry(const KeySequence& sequence) {
    const std::string_view bytes = sequence.bytes;
    const auto final_byte = static_cast<std::uint8_t>(bytes.back());
    if (bytes[1] == 'O') return {'O', 0, final_byte, sequence.key};
    if (bytes[2] == '[') return {'L', 0, final_byte, sequence.key};
    int number = 0;
    for (char c : bytes.substr(2, bytes.size() - 3)) number = number * 10 + (c - '0');
    return {'[', number, final_byte, sequence.key};
}

const std::vector<IndexEntry>& sequence_index() {
    static const std::vector<IndexEntry> index = [] {
        std::vector<IndexEntry> entries;
        for (const KeySequence& sequence : SEQUENCES) entries.push_back(index_entry(sequence));
        return entries;
    }();
    return index;
}

std::optional<Key> lookup(char intro, int number, std::uint8_t final_byte) {
    for (const IndexEntry& entry : sequence_index()) {
        if (entry.intro == intro && entry.number == number && entry.final_byte == final_byte)
            return entry.key;
    }
    return std::nullopt;
}

// ---- Parameters: fields separated by ';', sub-fields by ':'. -1 is a missing value.

constexpr int MAX_FIELDS = 6, MAX_SUBFIELDS = 4, MAX_VALUE = 1'000'000;

struct Field {
    std::array<int, MAX_SUBFIELDS> sub{-1, -1, -1, -1};
    int count = 1;  // sub-fields present
};

struct Params {
    std::uint8_t marker = 0;  // '<', '=', '>' or '?' before the parameters
    bool intermediate = false;
    bool malformed = false;
    std::array<Field, MAX_FIELDS> fields{};
    int count = 0;  // fields; 0 when there are no parameters

    int value(int field, int sub = 0, int missing = -1) const {
        if (field >= count || field >= MAX_FIELDS || sub >= MAX_SUBFIELDS) return missing;
        const int v = fields[to_index(field)].sub[to_index(sub)];
        return v < 0 ? missing : v;
    }
    int subfields(int field) const {
        return field < count && field < MAX_FIELDS ? fields[to_index(field)].count : 0;
    }
};

void add_digit(Params& params, int field, int sub, std::uint8_t digit) {
    if (field >= MAX_FIELDS || sub >= MAX_SUBFIELDS) return;
    int& v = params.fields[to_index(field)].sub[to_index(sub)];
    v = std::min(MAX_VALUE, (v < 0 ? 0 : v) * 10 + (digit - '0'));
}

Params parse_params(const std::uint8_t* bytes, std::size_t length) {
    Params params;
    std::size_t i = 0;
    if (length > 0 && bytes[0] >= '<' && bytes[0] <= '?') params.marker = bytes[i++];
    int field = 0, sub = 0;
    for (; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x20 && b <= 0x2F) {
            params.intermediate = true;
            continue;
        }
        params.count = std::max(params.count, std::min(field + 1, MAX_FIELDS));
        if (b >= '0' && b <= '9') {
            add_digit(params, field, sub, b);
        } else if (b == ':') {
            ++sub;
            if (field < MAX_FIELDS)
                params.fields[to_index(field)].count = std::min(sub + 1, MAX_SUBFIELDS + 1);
        } else if (b == ';') {
            ++field;
            sub = 0;
            params.count = std::min(field + 1, MAX_FIELDS);
        } else {
            params.malformed = true;  // a marker byte in the middle
        }
    }
    return params;
}

// ---- Modifiers: the parameter is 1 + bits (Shift 1, Alt 2, Ctrl 4, then Super/Meta 8, Hyper 16,
// Meta 32, Caps Lock 64, Num Lock 128), with kitty's event type (1 press, 2 repeat, 3 release).

struct Modifiers {
    std::uint8_t keys = 0;  // modifier::SHIFT | ALT | CTRL
    bool other = false;     // Super, Hyper or Meta: no PC key has them
    bool caps_lock = false;
    bool num_lock = false;
    bool release = false;
};

Modifiers modifiers_of(const Params& params, int field) {
    const int value = std::max(1, params.value(field, 0, 1));
    const unsigned bits = static_cast<unsigned>(value - 1);
    Modifiers mods;
    mods.keys = static_cast<std::uint8_t>(bits & 7);
    mods.other = (bits & 0x38) != 0;
    mods.caps_lock = (bits & 0x40) != 0;
    mods.num_lock = (bits & 0x80) != 0;
    mods.release = params.value(field, 1, 1) == 3;
    return mods;
}

bool is_cursor_key(KeyCode code) { return code >= KeyCode::Up && code <= KeyCode::Delete; }

bool is_ctrl_cursor_key(KeyCode code) { return code >= KeyCode::CtrlLeft && code <= KeyCode::CtrlPageDown; }

// The key that `base` becomes with modifiers held. The PC knows Shift with every key, Ctrl with
// Left, Right, Home, End, PgUp and PgDn, and Shift, Ctrl or Alt with the function keys; any other
// combination (Alt with a cursor key, Ctrl+Up, Ctrl+Del) is Unrecognised.
Key with_modifiers(Key base, std::uint8_t mods, bool other = false) {
    if (base.code == KeyCode::ModifierOnly || base.code == KeyCode::CtrlNumLock) return base;
    if (other) return unrecognised();
    if (mods == 0) return base;
    if (base.code == KeyCode::Function) return fn(base.number, base.modifiers | mods);
    if (base.code == KeyCode::ShiftTab) return mods == SHIFT ? base : unrecognised();
    if (mods & ALT) return unrecognised();
    const std::uint8_t shift = (base.modifiers | mods) & SHIFT;
    if (is_ctrl_cursor_key(base.code)) return of(base.code, shift);
    if (!is_cursor_key(base.code)) return unrecognised();
    if (!(mods & CTRL)) return of(base.code, shift);
    const std::optional<KeyCode> ctrl = ctrl_variant(base.code);
    return ctrl ? of(*ctrl, shift) : unrecognised();
}

// A code point typed as text: ASCII as it is, the rest in code page 437. A glyph that is a control
// byte (♪ is 13, § is 21) would act as an editing key, so it counts as unmappable.
Key character_key(char32_t code_point) {
    if (code_point == DEL) return ch(BACKSPACE);
    if (code_point < 0x80) return ch(static_cast<std::uint8_t>(code_point));
    const std::optional<std::uint8_t> byte = unicode_to_cp437(code_point);
    if (!byte || *byte < 0x20) return unmappable();
    return ch(*byte);
}

// Ctrl with a key, as the legacy terminals send it.
Key ctrl_character(int code) {
    if (code >= 'a' && code <= 'z') return ch(static_cast<std::uint8_t>(code - 'a' + 1));
    if (code >= 'A' && code <= 'Z') return ch(static_cast<std::uint8_t>(code - 'A' + 1));
    switch (code) {
    case ' ':
    case '2':
    case '@': return ch(0);
    case '3':
    case '[': return ch(ESC);
    case '4':
    case '\\': return ch(28);
    case '5':
    case ']': return ch(29);
    case '6':
    case '^':
    case '~': return ch(30);
    case '7':
    case '/':
    case '_':
    case '-': return ch(31);
    case '8':
    case '?': return ch(BACKSPACE);
    default: return unrecognised();
    }
}

bool is_ascii_alnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A key reported by its code point (kitty's CSI u, xterm's modifyOtherKeys): `shifted` and `text`
// are -1 when the terminal left them out; without them Shift and Caps Lock give the capital of a
// letter.
Key text_key(int code, int shifted, int text, std::uint8_t mods, bool caps_lock = false) {
    switch (code) {
    case ENTER: return mods & ALT ? unrecognised() : ch(ENTER);
    case TAB: return mods == 0 ? ch(TAB) : mods == SHIFT ? of(KeyCode::ShiftTab) : unrecognised();
    case ESC: return mods & ALT ? unrecognised() : ch(ESC);
    case DEL:
    case BACKSPACE: return mods & ALT ? unrecognised() : ch(BACKSPACE);
    default: break;
    }
    if ((mods & CTRL) && (mods & ALT)) return unrecognised();
    if (mods & CTRL) return ctrl_character(code);
    const bool shift = (mods & SHIFT) != 0;
    int typed = code;
    if (text >= 0) typed = text;
    else if (shift && shifted >= 0)
        typed = shifted;
    else if (shift != caps_lock && code >= 'a' && code <= 'z')
        typed = code - 'a' + 'A';
    if (mods & ALT)
        return is_ascii_alnum(typed) ? Key::alt(static_cast<std::uint8_t>(typed)) : unrecognised();
    if (typed <= 0) return unrecognised();
    return character_key(static_cast<char32_t>(typed));
}

// kitty's functional key numbers.
constexpr int KITTY_CAPS_LOCK = 57358, KITTY_SCROLL_LOCK = 57359, KITTY_NUM_LOCK = 57360, KITTY_PAUSE = 57362,
              KITTY_KP_0 = 57399, KITTY_KP_BEGIN = 57427, KITTY_FIRST_MODIFIER = 57441,
              KITTY_LAST_MODIFIER = 57454, PRIVATE_USE_FIRST = 57344, PRIVATE_USE_LAST = 63743;

// The keypad: 0..9 and the point are digits with Num Lock on, cursor keys with it off.
Key keypad_key(int code, int text, const Modifiers& mods) {
    static constexpr KeyCode NAVIGATION[] = {KeyCode::Insert,   KeyCode::End,   KeyCode::Down,
                                             KeyCode::PageDown, KeyCode::Left,  KeyCode::Unrecognised,
                                             KeyCode::Right,    KeyCode::Home,  KeyCode::Up,
                                             KeyCode::PageUp,   KeyCode::Delete};
    static constexpr char TYPED[] = "0123456789./*-+\r=,";
    static constexpr KeyCode ARROWS[] = {KeyCode::Left,   KeyCode::Right,    KeyCode::Up,   KeyCode::Down,
                                         KeyCode::PageUp, KeyCode::PageDown, KeyCode::Home, KeyCode::End,
                                         KeyCode::Insert, KeyCode::Delete};
    const int offset = code - KITTY_KP_0;
    if (mods.other) return unrecognised();
    if (offset <= 10) {
        const bool digit = (mods.num_lock || text >= 0) && !(mods.keys & (CTRL | ALT));
        if (digit) return text_key(TYPED[offset], -1, text, mods.keys & SHIFT);
        return with_modifiers(of(NAVIGATION[offset]), mods.keys);
    }
    if (offset <= 17) return text_key(TYPED[offset], -1, text, mods.keys);
    if (code < KITTY_KP_BEGIN) return with_modifiers(of(ARROWS[offset - 18]), mods.keys);
    return unrecognised();
}

}  // namespace

std::span<const KeySequence> key_sequences() { return SEQUENCES; }

// ---- What a complete sequence means.

struct SequenceMeaning {
    enum class Kind : std::uint8_t {
        Key,
        Nothing,
        CursorReport,
        FlagsReport,
        PasteStart,
        PasteEnd,
        Break,
        Mouse
    };
    Kind kind = Kind::Nothing;
    Key key{};
    CursorPosition position{};
    unsigned flags = 0;
};

namespace {

using Kind = SequenceMeaning::Kind;

SequenceMeaning key_meaning(Key key) { return {Kind::Key, key, {}, 0}; }
SequenceMeaning nothing() { return {}; }
SequenceMeaning of_kind(Kind kind) { return {kind, {}, {}, 0}; }

SequenceMeaning cursor_report(int row, int column) {
    if (row < 1 || column < 1) return nothing();
    return {Kind::CursorReport, {}, CursorPosition{row - 1, column - 1}, 0};
}

SequenceMeaning kitty_key(const Params& params) {
    const int code = params.value(0, 0, 0);
    const int shifted = params.value(0, 1);
    const int text = params.subfields(2) == 1 ? params.value(2) : -1;
    const Modifiers mods = modifiers_of(params, 1);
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
    if (code >= PRIVATE_USE_FIRST && code <= PRIVATE_USE_LAST) return key_meaning(unrecognised());
    if (mods.other) return key_meaning(unrecognised());
    return key_meaning(text_key(code, shifted, text, mods.keys, mods.caps_lock));
}

SequenceMeaning tilde_key(const Params& params, std::uint8_t final_byte) {
    const int number = params.value(0);
    if (final_byte == '~' && number == 200) return of_kind(Kind::PasteStart);
    if (final_byte == '~' && number == 201) return of_kind(Kind::PasteEnd);
    const Modifiers mods = modifiers_of(params, 1);
    if (mods.release) return nothing();
    if (final_byte == '~' && number == 27 && params.count >= 3) {  // xterm's modifyOtherKeys
        return key_meaning(mods.other ? unrecognised() : text_key(params.value(2), -1, -1, mods.keys));
    }
    const std::optional<Key> base = lookup('[', number, '~');
    if (!base) return key_meaning(unrecognised());
    const std::uint8_t rxvt = final_byte == '$'   ? SHIFT
                              : final_byte == '^' ? CTRL
                              : final_byte == '@' ? CTRL | SHIFT
                                                  : 0;
    return key_meaning(with_modifiers(*base, mods.keys | rxvt, mods.other));
}

// CSI or SS3 with a letter: the modifiers are the second parameter (CSI 1 ; 5 D), or the only one
// in the older form (CSI 5 D, SS3 5 D).
SequenceMeaning letter_key(const Params& params, char intro, std::uint8_t final_byte) {
    const std::optional<Key> base = lookup(intro, 0, final_byte);
    if (!base) return key_meaning(unrecognised());
    int field = -1;
    if (params.count >= 2) field = 1;
    else if (params.count == 1 && params.value(0, 0, 1) > 1)
        field = 0;
    if (field < 0) return key_meaning(*base);
    const Modifiers mods = modifiers_of(params, field);
    if (mods.release) return nothing();
    return key_meaning(with_modifiers(*base, mods.keys, mods.other));
}

// CSI row ; col R, unless it is xterm's F3 with modifiers (CSI 1 ; m R) and no report is awaited.
std::optional<SequenceMeaning> plain_cursor_report(const Params& params, bool report_expected) {
    if (params.count != 2 || params.subfields(0) != 1 || params.subfields(1) != 1) return std::nullopt;
    const int row = params.value(0), column = params.value(1);
    const bool could_be_f3 = row == 1 && column >= 2 && column <= 16;
    if (could_be_f3 && !report_expected) return std::nullopt;
    return cursor_report(row, column);
}

SequenceMeaning private_reply(const Params& params, std::uint8_t final_byte) {
    if (params.marker == '?' && final_byte == 'R' && params.count >= 2) {
        return cursor_report(params.value(0), params.value(1));
    }
    if (params.marker == '?' && final_byte == 'u') {
        return {Kind::FlagsReport, {}, {}, static_cast<unsigned>(std::max(0, params.value(0, 0, 0)))};
    }
    return key_meaning(unrecognised());
}

SequenceMeaning decode_csi(const Params& params, std::uint8_t final_byte, bool report_expected) {
    if (params.intermediate || params.malformed) return key_meaning(unrecognised());
    if (params.marker != 0) return private_reply(params, final_byte);
    if (final_byte == 'R') {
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
    default: return letter_key(params, '[', final_byte);
    }
}

SequenceMeaning decode_ss3(const Params& params, std::uint8_t final_byte) {
    if (params.intermediate || params.malformed || params.marker != 0) return key_meaning(unrecognised());
    return letter_key(params, 'O', final_byte);
}

constexpr std::string_view PASTE_END = "[201~";

}  // namespace

// ---- The decoder.

void KeyDecoder::feed(std::uint8_t byte, Clock::time_point now) {
    advance(now);
    last_byte_ = now;
    process(byte);
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c), now);
}

void KeyDecoder::advance(Clock::time_point now) {
    for (std::optional<Clock::time_point> due = deadline(); due && now >= *due; due = deadline()) expire();
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (state_ != State::Ground) return last_byte_ + ESCAPE_TIMEOUT;
    if (paste_) return last_byte_ + PASTE_TIMEOUT;
    return std::nullopt;
}

void KeyDecoder::flush() {
    while (state_ != State::Ground || paste_) expire();
}

std::optional<Key> KeyDecoder::take_key() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::discard_input() {
    keys_.clear();
    state_ = State::Ground;
    length_ = 0;
    overflow_ = false;
    alt_prefix_ = false;
    paste_ = false;
    utf8_left_ = 0;
}

void KeyDecoder::expect_cursor_report() { expected_reports_ = std::min(expected_reports_ + 1, 4); }

std::optional<CursorPosition> KeyDecoder::take_cursor_report() {
    return std::exchange(cursor_report_, std::nullopt);
}

std::optional<unsigned> KeyDecoder::take_keyboard_flags_report() {
    return std::exchange(flags_report_, std::nullopt);
}

bool KeyDecoder::take_break() { return std::exchange(break_, false); }

void KeyDecoder::process(std::uint8_t byte) {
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

void KeyDecoder::ground(std::uint8_t byte) {
    if (paste_) {
        paste_text(byte);
    } else if (byte == ESC) {
        state_ = State::Escape;
        alt_prefix_ = false;
    } else {
        typed(byte);
    }
}

// Pasted text is typed as it stands, except ESC: an escape sequence in the text must not act.
void KeyDecoder::paste_text(std::uint8_t byte) {
    if (byte == ESC) {
        begin_sequence(State::PasteEscape);
    } else {
        typed(byte);
    }
}

// A byte that is not part of a sequence: DEL is the Backspace key, ASCII is itself, a higher byte
// begins a UTF-8 character.
void KeyDecoder::typed(std::uint8_t byte) {
    if (byte == DEL) {
        push(ch(BACKSPACE));
    } else if (byte < 0x80) {
        push(ch(byte));
    } else {
        start_utf8(byte, false);
    }
}

void KeyDecoder::escape(std::uint8_t byte) {
    if (byte == ESC) {
        if (alt_prefix_) push(ch(ESC));
        alt_prefix_ = true;
        return;
    }
    if (byte == '[') return begin_sequence(State::Csi);
    if (byte == 'O') return begin_sequence(State::Ss3);
    release_alt_prefix();
    state_ = State::Ground;
    if (byte >= 0x80) return start_utf8(byte, true);
    push(is_ascii_alnum(byte) ? Key::alt(byte) : unrecognised());
}

void KeyDecoder::sequence(std::uint8_t byte) {
    if (state_ == State::Csi && length_ == 0 && !overflow_ && byte == '[') {
        state_ = State::LinuxFunction;
    } else if (state_ == State::Csi && byte == '$' && rxvt_shift_final()) {
        finish_csi(byte);
    } else if (byte >= 0x20 && byte <= 0x3F) {
        keep(byte);
    } else if (byte >= 0x40 && byte <= 0x7E) {
        if (state_ == State::Csi) finish_csi(byte);
        else
            finish_ss3(byte);
    } else {
        abandon_sequence(byte);
    }
}

// rxvt ends Shift with a key of the ~ form in '$' (CSI 7 $), which is otherwise an intermediate
// byte: it is the final byte after a lone number.
bool KeyDecoder::rxvt_shift_final() const {
    if (length_ == 0 || overflow_) return false;
    return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_),
                       [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

void KeyDecoder::linux_function(std::uint8_t byte) {
    if (byte < 0x40 || byte > 0x7E) return abandon_sequence(byte);
    state_ = State::Ground;
    deliver(lookup('L', 0, byte).value_or(unrecognised()));
}

// An X10 mouse report: CSI M and three raw bytes.
void KeyDecoder::mouse(std::uint8_t) {
    if (--mouse_left_ > 0) return;
    state_ = State::Ground;
    push(unrecognised());
}

void KeyDecoder::utf8(std::uint8_t byte) {
    if (byte < utf8_low_ || byte > utf8_high_) {
        end_utf8_invalid();
        return process(byte);
    }
    utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (--utf8_left_ > 0) return;
    state_ = State::Ground;
    character_from_code_point(utf8_code_, utf8_alt_);
}

void KeyDecoder::paste_escape(std::uint8_t byte) {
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
void KeyDecoder::expire() {
    const State state = std::exchange(state_, State::Ground);
    switch (state) {
    case State::Ground: paste_ = false; break;
    case State::Escape:
        release_alt_prefix();
        push(ch(ESC));
        break;
    case State::Ss3:
        if (length_ == 0 && !overflow_) {  // ESC O alone: Alt+Shift+O
            release_alt_prefix();
            push(Key::alt('O'));
        } else {
            deliver(unrecognised());
        }
        break;
    case State::Csi:
    case State::LinuxFunction: deliver(unrecognised()); break;
    case State::Mouse: push(unrecognised()); break;
    case State::Utf8: end_utf8_invalid(); break;
    case State::PasteEscape: replay_paste_escape(); break;
    }
    length_ = 0;
}

void KeyDecoder::begin_sequence(State state) {
    state_ = state;
    length_ = 0;
    overflow_ = false;
}

void KeyDecoder::keep(std::uint8_t byte) {
    if (length_ < bytes_.size()) bytes_[length_++] = byte;
    else
        overflow_ = true;
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
    state_ = State::Ground;
    const SequenceMeaning meaning =
        overflow_ ? key_meaning(unrecognised())
                  : decode_csi(parse_params(bytes_.data(), length_), final_byte, expected_reports_ > 0);
    length_ = 0;
    apply(meaning);
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
    state_ = State::Ground;
    const SequenceMeaning meaning = overflow_ ? key_meaning(unrecognised())
                                              : decode_ss3(parse_params(bytes_.data(), length_), final_byte);
    length_ = 0;
    apply(meaning);
}

// A byte that cannot continue the sequence: the sequence is Unrecognised, the byte starts afresh.
void KeyDecoder::abandon_sequence(std::uint8_t byte) {
    state_ = State::Ground;
    length_ = 0;
    deliver(unrecognised());
    process(byte);
}

void KeyDecoder::start_utf8(std::uint8_t lead, bool alt) {
    utf8_alt_ = alt;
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
        push(alt ? unrecognised() : unmappable());
        return;
    }
    state_ = State::Utf8;
}

void KeyDecoder::end_utf8_invalid() {
    state_ = State::Ground;
    utf8_left_ = 0;
    push(utf8_alt_ ? unrecognised() : unmappable());
}

// The ESC of a paste was not its end marker: the ESC is dropped, what followed it is text.
void KeyDecoder::replay_paste_escape() {
    state_ = State::Ground;
    const std::size_t length = std::exchange(length_, 0);
    for (std::size_t i = 0; i < length; ++i) paste_text(bytes_[i]);
}

void KeyDecoder::push(Key key) { keys_.push_back(key); }

void KeyDecoder::deliver(std::optional<Key> key) {
    if (!alt_prefix_) {
        if (key) push(*key);
        return;
    }
    alt_prefix_ = false;
    if (!key) return push(ch(ESC));
    if (key->code == KeyCode::Function) return push(fn(key->number, key->modifiers | ALT));
    if (key->code == KeyCode::ModifierOnly || key->code == KeyCode::CtrlNumLock) {
        push(ch(ESC));
        return push(*key);
    }
    push(unrecognised());
}

void KeyDecoder::release_alt_prefix() {
    if (std::exchange(alt_prefix_, false)) push(ch(ESC));
}

void KeyDecoder::character_from_code_point(char32_t code_point, bool alt) {
    push(alt ? unrecognised() : character_key(code_point));
}

void KeyDecoder::apply(const SequenceMeaning& meaning) {
    switch (meaning.kind) {
    case Kind::Key: return deliver(meaning.key);
    case Kind::Nothing:
    case Kind::PasteEnd: break;
    case Kind::CursorReport:
        cursor_report_ = meaning.position;
        if (expected_reports_ > 0) --expected_reports_;
        break;
    case Kind::FlagsReport: flags_report_ = meaning.flags; break;
    case Kind::PasteStart: paste_ = true; break;
    case Kind::Break: break_ = true; break;
    case Kind::Mouse:
        state_ = State::Mouse;
        mouse_left_ = 3;
        break;
    }
    deliver(std::nullopt);
}

}  // namespace zandrel
