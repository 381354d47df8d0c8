// The table of fixed key sequences: xterm, VT220, rxvt and the Linux console.
#include "terminal/key_sequences.hpp"

#include <vector>

namespace zandrel {
namespace {

constexpr std::uint8_t ENTER = 13;
constexpr std::uint8_t SHIFT = modifier::SHIFT;

Key unrecognised() { return Key::of(KeyCode::Unrecognised); }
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

// A table entry taken apart: introducer, first parameter (0 for none) and final byte.
struct IndexEntry {
    SequenceIntroducer intro;
    int number;
    std::uint8_t final_byte;
    Key key;
};

IndexEntry index_entry(const KeySequence& sequence) {
    const std::string_view bytes = sequence.bytes;
    const auto final_byte = static_cast<std::uint8_t>(bytes.back());
    if (bytes[1] == 'O') return {SequenceIntroducer::Ss3, 0, final_byte, sequence.key};
    if (bytes[2] == '[') return {SequenceIntroducer::LinuxFunction, 0, final_byte, sequence.key};
    int number = 0;
    for (char c : bytes.substr(2, bytes.size() - 3)) number = number * 10 + (c - '0');
    return {SequenceIntroducer::Csi, number, final_byte, sequence.key};
}

const std::vector<IndexEntry>& sequence_index() {
    static const std::vector<IndexEntry> index = [] {
        std::vector<IndexEntry> entries;
        for (const KeySequence& sequence : SEQUENCES) entries.push_back(index_entry(sequence));
        return entries;
    }();
    return index;
}

}  // namespace

std::span<const KeySequence> key_sequences() { return SEQUENCES; }

std::optional<Key> lookup_key_sequence(SequenceIntroducer intro, int number, std::uint8_t final_byte) {
    for (const IndexEntry& entry : sequence_index()) {
        if (entry.intro == intro && entry.number == number && entry.final_byte == final_byte)
            return entry.key;
    }
    return std::nullopt;
}

}  // namespace zandrel
