// The key decoder: bytes in, keys out, with the time it is told; the replies kept apart.
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

const Clock::time_point T0 = Clock::time_point{} + 1h;
constexpr std::uint8_t SHIFT = modifier::SHIFT, ALT = modifier::ALT, CTRL = modifier::CTRL;

const char* code_name(KeyCode code) {
    static const char* const NAMES[] = {
        "Character", "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown", "Insert",
        "Delete", "CtrlLeft", "CtrlRight", "CtrlHome", "CtrlEnd", "CtrlPageUp", "CtrlPageDown", "ShiftTab",
        "Function", "AltCharacter", "Unmappable", "Unrecognised", "ModifierOnly", "CtrlNumLock"};
    return NAMES[static_cast<int>(code)];
}

// Keys as text, so that a failure shows what came out.
std::string describe(const Key& key) {
    std::string text = code_name(key.code);
    if (key.code == KeyCode::Character || key.code == KeyCode::AltCharacter) text += " " + std::to_string(key.byte);
    if (key.code == KeyCode::Function) text += " F" + std::to_string(key.number);
    if (key.modifiers != 0) text += " mods " + std::to_string(key.modifiers);
    return text;
}

std::vector<std::string> describe(const std::vector<Key>& keys) {
    std::vector<std::string> out;
    for (const Key& key : keys) out.push_back(describe(key));
    return out;
}

std::vector<Key> take_all(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (std::optional<Key> key = decoder.take_key()) keys.push_back(*key);
    return keys;
}

// All bytes at one moment, then every timeout passes.
std::vector<Key> decode(std::string_view bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes, T0);
    decoder.advance(T0 + 10s);
    return take_all(decoder);
}

// One byte per call, `step` apart (less than the escape timeout).
std::vector<Key> decode_byte_by_byte(std::string_view bytes, std::chrono::milliseconds step) {
    KeyDecoder decoder;
    Clock::time_point now = T0;
    for (char c : bytes) {
        decoder.feed(static_cast<std::uint8_t>(c), now);
        now += step;
    }
    decoder.advance(now + 10s);
    return take_all(decoder);
}

Key ch(std::uint8_t byte) { return Key::character(byte); }
Key of(KeyCode code, std::uint8_t mods = 0) { return Key::of(code, mods); }
Key fn(std::uint8_t number, std::uint8_t mods = 0) { return Key::function(number, mods); }
const Key UNRECOGNISED = Key::of(KeyCode::Unrecognised);
const Key UNMAPPABLE = Key::of(KeyCode::Unmappable);
const Key ESC_KEY = Key::character(27);

struct DecodeCase {
    const char* bytes;
    std::vector<Key> keys;
};

void expect_cases(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        const std::string_view bytes = c.bytes;
        EXPECT_EQ(describe(decode(bytes)), describe(c.keys)) << "bytes: " << testing::PrintToString(c.bytes);
        EXPECT_EQ(describe(decode_byte_by_byte(bytes, 5ms)), describe(c.keys))
            << "byte by byte: " << testing::PrintToString(c.bytes);
    }
}

// ---- The sequence table.

// What each fixed sequence means, written out here rather than taken from the table itself, so
// that a row of the table changed by mistake (keypad Enter made Ctrl+L) shows.
// clang-format off
const std::vector<DecodeCase> FIXED_SEQUENCES = {
    {"\x1b[A", {of(KeyCode::Up)}},    {"\x1bOA", {of(KeyCode::Up)}},
    {"\x1b[B", {of(KeyCode::Down)}},  {"\x1bOB", {of(KeyCode::Down)}},
    {"\x1b[C", {of(KeyCode::Right)}}, {"\x1bOC", {of(KeyCode::Right)}},
    {"\x1b[D", {of(KeyCode::Left)}},  {"\x1bOD", {of(KeyCode::Left)}},
    {"\x1b[H", {of(KeyCode::Home)}},  {"\x1bOH", {of(KeyCode::Home)}},
    {"\x1b[1~", {of(KeyCode::Home)}}, {"\x1b[7~", {of(KeyCode::Home)}},
    {"\x1b[F", {of(KeyCode::End)}},   {"\x1bOF", {of(KeyCode::End)}},
    {"\x1b[4~", {of(KeyCode::End)}},  {"\x1b[8~", {of(KeyCode::End)}},
    {"\x1b[2~", {of(KeyCode::Insert)}}, {"\x1b[3~", {of(KeyCode::Delete)}},
    {"\x1b[5~", {of(KeyCode::PageUp)}}, {"\x1b[6~", {of(KeyCode::PageDown)}},
    {"\x1b[Z", {of(KeyCode::ShiftTab)}},
    {"\x1b[a", {of(KeyCode::Up, SHIFT)}},    {"\x1b[b", {of(KeyCode::Down, SHIFT)}},
    {"\x1b[c", {of(KeyCode::Right, SHIFT)}}, {"\x1b[d", {of(KeyCode::Left, SHIFT)}},
    {"\x1bOa", {UNRECOGNISED}},              {"\x1bOb", {UNRECOGNISED}},
    {"\x1bOc", {of(KeyCode::CtrlRight)}},    {"\x1bOd", {of(KeyCode::CtrlLeft)}},
    {"\x1bOP", {fn(1)}}, {"\x1bOQ", {fn(2)}}, {"\x1bOR", {fn(3)}}, {"\x1bOS", {fn(4)}},
    {"\x1b[P", {fn(1)}}, {"\x1b[Q", {fn(2)}}, {"\x1b[R", {fn(3)}}, {"\x1b[S", {fn(4)}},
    {"\x1b[11~", {fn(1)}}, {"\x1b[12~", {fn(2)}}, {"\x1b[13~", {fn(3)}}, {"\x1b[14~", {fn(4)}},
    {"\x1b[[A", {fn(1)}}, {"\x1b[[B", {fn(2)}}, {"\x1b[[C", {fn(3)}}, {"\x1b[[D", {fn(4)}},
    {"\x1b[[E", {fn(5)}},
    {"\x1b[15~", {fn(5)}}, {"\x1b[17~", {fn(6)}}, {"\x1b[18~", {fn(7)}}, {"\x1b[19~", {fn(8)}},
    {"\x1b[20~", {fn(9)}}, {"\x1b[21~", {fn(10)}}, {"\x1b[23~", {fn(11)}}, {"\x1b[24~", {fn(12)}},
    {"\x1b[25~", {fn(3, SHIFT)}}, {"\x1b[26~", {fn(4, SHIFT)}}, {"\x1b[28~", {fn(5, SHIFT)}},
    {"\x1b[29~", {fn(6, SHIFT)}}, {"\x1b[31~", {fn(7, SHIFT)}}, {"\x1b[32~", {fn(8, SHIFT)}},
    {"\x1b[33~", {fn(9, SHIFT)}}, {"\x1b[34~", {fn(10, SHIFT)}},
    {"\x1bOM", {ch(13)}}, {"\x1bOp", {ch('0')}}, {"\x1bOq", {ch('1')}}, {"\x1bOr", {ch('2')}},
    {"\x1bOs", {ch('3')}}, {"\x1bOt", {ch('4')}}, {"\x1bOu", {ch('5')}}, {"\x1bOv", {ch('6')}},
    {"\x1bOw", {ch('7')}}, {"\x1bOx", {ch('8')}}, {"\x1bOy", {ch('9')}}, {"\x1bOj", {ch('*')}},
    {"\x1bOk", {ch('+')}}, {"\x1bOl", {ch(',')}}, {"\x1bOm", {ch('-')}}, {"\x1bOn", {ch('.')}},
    {"\x1bOo", {ch('/')}}, {"\x1bOX", {ch('=')}},
};
// clang-format on

TEST(KeyDecoder, EveryFixedSequenceGivesItsKey) {
    expect_cases(FIXED_SEQUENCES);
    for (const DecodeCase& c : FIXED_SEQUENCES) {
        EXPECT_EQ(describe(decode_byte_by_byte(c.bytes, 39ms)), describe(c.keys))
            << "byte by byte, 39 ms apart: " << testing::PrintToString(c.bytes);
    }
}

// The table holds exactly the sequences written out above, each with its key.
TEST(KeyDecoder, TheTableHoldsTheFixedSequences) {
    std::vector<std::string> table;
    for (const KeySequence& sequence : key_sequences())
        table.push_back(testing::PrintToString(std::string(sequence.bytes)) + " " + describe(sequence.key));
    std::vector<std::string> expected;
    for (const DecodeCase& c : FIXED_SEQUENCES)
        expected.push_back(testing::PrintToString(std::string(c.bytes)) + " " + describe(c.keys.front()));
    std::sort(table.begin(), table.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(table, expected);
}

TEST(KeyDecoder, TableSequencesAreDistinct) {
    const auto sequences = key_sequences();
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        for (std::size_t j = i + 1; j < sequences.size(); ++j) EXPECT_NE(sequences[i].bytes, sequences[j].bytes);
    }
}

// A sequence cut short is one Unrecognised key when its time is up; none of its bytes leak out
// as characters. Only ESC O alone is a key of its own (Alt+Shift+O).
TEST(KeyDecoder, SequenceCutShortIsUnrecognisedWithoutLeakingBytes) {
    for (const KeySequence& sequence : key_sequences()) {
        for (std::size_t length = 2; length < sequence.bytes.size(); ++length) {
            const std::string_view prefix = sequence.bytes.substr(0, length);
            const Key expected = prefix == "\x1bO" ? Key::alt('O') : UNRECOGNISED;
            EXPECT_EQ(describe(decode(prefix)), describe(std::vector<Key>{expected}))
                << testing::PrintToString(std::string(prefix));
        }
    }
}

TEST(KeyDecoder, TheVariantsFoldIntoOneKey) {
    expect_cases({
        {"\x1b[A", {of(KeyCode::Up)}},
        {"\x1bOA", {of(KeyCode::Up)}},
        {"\x1b[1~", {of(KeyCode::Home)}},
        {"\x1b[H", {of(KeyCode::Home)}},
        {"\x1bOH", {of(KeyCode::Home)}},
        {"\x1b[7~", {of(KeyCode::Home)}},
        {"\x1b[4~", {of(KeyCode::End)}},
        {"\x1b[F", {of(KeyCode::End)}},
        {"\x1bOF", {of(KeyCode::End)}},
        {"\x1b[8~", {of(KeyCode::End)}},
        {"\x1bOP", {fn(1)}},
        {"\x1b[11~", {fn(1)}},
        {"\x1b[[A", {fn(1)}},
        {"\x1b[[E", {fn(5)}},
        {"\x1b[15~", {fn(5)}},
        {"\x1b[24~", {fn(12)}},
    });
}

// ---- Modifiers.

TEST(KeyDecoder, Modifiers) {
    expect_cases({
        // Ctrl with the cursor keys the PC knows.
        {"\x1b[1;5D", {of(KeyCode::CtrlLeft)}},
        {"\x1b[1;5C", {of(KeyCode::CtrlRight)}},
        {"\x1b[5D", {of(KeyCode::CtrlLeft)}},    // older xterm
        {"\x1bO5D", {of(KeyCode::CtrlLeft)}},
        {"\x1bOd", {of(KeyCode::CtrlLeft)}},     // rxvt
        {"\x1b[1;5F", {of(KeyCode::CtrlEnd)}},
        {"\x1b[4;5~", {of(KeyCode::CtrlEnd)}},
        {"\x1b[8^", {of(KeyCode::CtrlEnd)}},     // rxvt
        {"\x1b[1;5H", {of(KeyCode::CtrlHome)}},
        {"\x1b[7^", {of(KeyCode::CtrlHome)}},
        {"\x1b[5;5~", {of(KeyCode::CtrlPageUp)}},
        {"\x1b[6;5~", {of(KeyCode::CtrlPageDown)}},
        {"\x1b[5^", {of(KeyCode::CtrlPageUp)}},
        {"\x1b[6^", {of(KeyCode::CtrlPageDown)}},
        {"\x1b[1;6D", {of(KeyCode::CtrlLeft, SHIFT)}},
        // Shift keeps the key.
        {"\x1b[Z", {of(KeyCode::ShiftTab)}},
        {"\x1b[1;2A", {of(KeyCode::Up, SHIFT)}},
        {"\x1b[a", {of(KeyCode::Up, SHIFT)}},
        {"\x1b[2;2~", {of(KeyCode::Insert, SHIFT)}},
        {"\x1b[7$", {of(KeyCode::Home, SHIFT)}},
        // Shift, Ctrl and Alt with the function keys.
        {"\x1b[1;2P", {fn(1, SHIFT)}},
        {"\x1bO2P", {fn(1, SHIFT)}},
        {"\x1b[1;5S", {fn(4, CTRL)}},
        {"\x1b[15;5~", {fn(5, CTRL)}},
        {"\x1b[24;3~", {fn(12, ALT)}},
        {"\x1b[17;6~", {fn(6, SHIFT | CTRL)}},
        {"\x1b[11^", {fn(1, CTRL)}},
        {"\x1b[23$", {fn(11, SHIFT)}},
        {"\x1b[21@", {fn(10, SHIFT | CTRL)}},
        {"\x1b[25~", {fn(3, SHIFT)}},
        {"\x1b[1;2R", {fn(3, SHIFT)}},           // no cursor report asked for
        // Combinations the PC does not have.
        {"\x1b[1;3D", {UNRECOGNISED}},           // Alt+Left
        {"\x1b[1;5A", {UNRECOGNISED}},           // Ctrl+Up
        {"\x1bOa", {UNRECOGNISED}},              // rxvt Ctrl+Up
        {"\x1b[3;5~", {UNRECOGNISED}},           // Ctrl+Del
        {"\x1b[2^", {UNRECOGNISED}},             // rxvt Ctrl+Ins
        {"\x1b[1;9D", {UNRECOGNISED}},           // Meta/Super+Left
        {"\x1b[1;9P", {UNRECOGNISED}},
        {"\x1b[1;5Z", {UNRECOGNISED}},
        {"\x1bO5M", {UNRECOGNISED}},
        // ESC before a sequence is Alt (urxvt).
        {"\x1b\x1b[A", {UNRECOGNISED}},
        {"\x1b\x1b[11~", {fn(1, ALT)}},
        {"\x1b\x1bOP", {fn(1, ALT)}},
    });
}

// ---- Control bytes, Esc and Alt.

TEST(KeyDecoder, ControlBytes) {
    std::vector<DecodeCase> cases = {
        {"\x7f", {ch(8)}},   // DEL is Backspace
        {"\x08", {ch(8)}},
        {"\r", {ch(13)}},
        {"\n", {ch(10)}},
        {"\t", {ch(9)}},
        {"\x1c\x1d\x1e\x1f", {ch(28), ch(29), ch(30), ch(31)}},
    };
    for (std::uint8_t letter = 1; letter <= 26; ++letter) {
        static char bytes[27][2];
        bytes[letter][0] = static_cast<char>(letter);
        cases.push_back({bytes[letter], {ch(letter)}});
    }
    expect_cases(cases);
    EXPECT_EQ(describe(decode(std::string_view("\0", 1))), describe(std::vector<Key>{ch(0)}));
}

TEST(KeyDecoder, PrintableAsciiIsItself) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const char byte = static_cast<char>(c);
        EXPECT_EQ(describe(decode(std::string_view(&byte, 1))), describe(std::vector<Key>{ch(static_cast<std::uint8_t>(c))}));
    }
}

TEST(KeyDecoder, LoneEscIsEscOnlyAfterItsTimeout) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    decoder.feed(0x1b, T0);
    EXPECT_TRUE(decoder.mid_sequence());
    EXPECT_EQ(decoder.deadline(), T0 + KeyDecoder::ESCAPE_TIMEOUT);
    decoder.advance(T0 + KeyDecoder::ESCAPE_TIMEOUT - 1ms);
    EXPECT_FALSE(decoder.has_key());
    decoder.advance(T0 + KeyDecoder::ESCAPE_TIMEOUT);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{ESC_KEY}));
    EXPECT_FALSE(decoder.mid_sequence());
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, EscThenALetterIsAltOnlyWhenQuick) {
    KeyDecoder quick;
    quick.feed(0x1b, T0);
    quick.feed('x', T0 + KeyDecoder::ESCAPE_TIMEOUT - 1ms);
    EXPECT_EQ(describe(take_all(quick)), describe(std::vector<Key>{Key::alt('x')}));

    KeyDecoder slow;
    slow.feed(0x1b, T0);
    slow.feed('x', T0 + KeyDecoder::ESCAPE_TIMEOUT);
    EXPECT_EQ(describe(take_all(slow)), describe(std::vector<Key>{ESC_KEY, ch('x')}));
}

// Parts of one sequence may arrive apart, as long as each gap is shorter than the timeout.
TEST(KeyDecoder, SequenceSplitAcrossCalls) {
    KeyDecoder decoder;
    decoder.feed("\x1b[1", T0);
    decoder.feed(";", T0 + 30ms);
    decoder.feed("5D", T0 + 60ms);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{of(KeyCode::CtrlLeft)}));

    KeyDecoder late;
    late.feed("\x1b[1", T0);
    late.feed(";5D", T0 + 100ms);  // the sequence ended at its timeout: the rest is typed text
    EXPECT_EQ(describe(take_all(late)), describe(std::vector<Key>{UNRECOGNISED, ch(';'), ch('5'), ch('D')}));
}

TEST(KeyDecoder, EscCombinations) {
    expect_cases({
        {"\x1b" "a", {Key::alt('a')}},
        {"\x1b" "Z", {Key::alt('Z')}},
        {"\x1b" "7", {Key::alt('7')}},
        {"\x1bO", {Key::alt('O')}},
        {"\x1b[", {UNRECOGNISED}},           // Alt+[
        {"\x1b.", {UNRECOGNISED}},           // Alt with punctuation
        {"\x1b\x7f", {UNRECOGNISED}},        // Alt+Backspace must not delete
        {"\x1b\r", {UNRECOGNISED}},          // Alt+Enter must not accept
        {"\x1b\x1b", {ESC_KEY, ESC_KEY}},
        {"\x1b\x1b\x1b", {ESC_KEY, ESC_KEY, ESC_KEY}},
        {"\x1b\x1b" "a", {ESC_KEY, Key::alt('a')}},
        {"\x1b\xc3\xa9", {UNRECOGNISED}},    // Alt+é
        {"a\x1b", {ch('a'), ESC_KEY}},
    });
}

// ---- Unknown sequences.

TEST(KeyDecoder, UnknownSequencesAreOneUnrecognisedKey) {
    expect_cases({
        {"\x1b[99~x", {UNRECOGNISED, ch('x')}},
        {"\x1b[1;5E", {UNRECOGNISED}},
        {"\x1bOz", {UNRECOGNISED}},
        {"\x1b[?1;2c", {UNRECOGNISED}},      // a device attributes reply
        {"\x1b[<0;10;5M", {UNRECOGNISED}},   // an SGR mouse report
        {"\x1b[I", {UNRECOGNISED}},          // focus in
        {"\x1b[M !!x", {UNRECOGNISED, ch('x')}},  // an X10 mouse report with its three bytes
        {"\x1b[1 q", {UNRECOGNISED}},        // an intermediate byte
        {"\x1b[2;1$yx", {UNRECOGNISED, ch('x')}},  // a mode report: '$' is an intermediate here
        {"\x1b[1\rx", {UNRECOGNISED, ch(13), ch('x')}},  // cut off by a control byte
        {"\x1b[1\x1b[A", {UNRECOGNISED, of(KeyCode::Up)}},
    });
}

TEST(KeyDecoder, OverlongSequenceIsReadToItsEndWithABoundedBuffer) {
    KeyDecoder decoder;
    decoder.feed("\x1b[", T0);
    for (int i = 0; i < 1000; ++i) {
        decoder.feed('1', T0);
        ASSERT_LE(decoder.buffered_bytes(), KeyDecoder::MAX_SEQUENCE_BYTES);
    }
    decoder.feed("~x", T0);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{UNRECOGNISED, ch('x')}));
}

// ---- UTF-8.

TEST(KeyDecoder, Utf8) {
    expect_cases({
        {"\xc3\xa9", {ch(0x82)}},                 // é
        {"\xe2\x94\x80", {ch(0xC4)}},             // ─
        {"\xc3\x9f", {ch(0xE1)}},                 // ß
        {"\xc2\xa0", {ch(0xFF)}},                 // no-break space
        {"\xe2\x8c\x82", {ch(0x7F)}},             // ⌂
        {"\xe2\x82\xac", {UNMAPPABLE}},           // €
        {"\xf0\x9f\x98\x80", {UNMAPPABLE}},       // an emoji
        {"\xef\x80\x80", {UNMAPPABLE}},           // U+F000, the first under the last 3-byte lead
        {"\xef\xbf\xbd", {UNMAPPABLE}},           // U+FFFD: one key, one bell, not three
        {"\xc2\xa7", {UNMAPPABLE}},               // § is byte 21, which would clear the entry
        {"\xe2\x99\xaa", {UNMAPPABLE}},           // ♪ is byte 13, which would accept it
        {"\xc3(", {UNMAPPABLE, ch('(')}},         // a lead byte without its continuation
        {"\xa9", {UNMAPPABLE}},                   // a lone continuation byte
        {"\xff", {UNMAPPABLE}},
        {"\xc0\xaf", {UNMAPPABLE, UNMAPPABLE}},   // overlong
        {"\xe0\x80\xaf", {UNMAPPABLE, UNMAPPABLE, UNMAPPABLE}},
        {"\xed\xa0\x80", {UNMAPPABLE, UNMAPPABLE, UNMAPPABLE}},  // a surrogate
        {"\xf4\x90\x80\x80", {UNMAPPABLE, UNMAPPABLE, UNMAPPABLE, UNMAPPABLE}},  // past U+10FFFF
        {"\xe2\x94", {UNMAPPABLE}},               // cut short: its timeout
        {"\xe2\x94\x1b[A", {UNMAPPABLE, of(KeyCode::Up)}},
        {"a\xc3\xa9z", {ch('a'), ch(0x82), ch('z')}},
    });
}

// Every glyph of the upper half and the house, typed as UTF-8, is its byte; the pictures of the
// control bytes are unmappable.
TEST(KeyDecoder, EveryNonAsciiGlyphTypedIsItsByte) {
    for (int byte = 1; byte < 256; ++byte) {
        if (byte >= 0x20 && byte < 0x7F) continue;
        std::string utf8;
        append_utf8(utf8, cp437_to_unicode(static_cast<std::uint8_t>(byte)));
        const Key expected = byte < 0x20 ? UNMAPPABLE : ch(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(describe(decode(utf8)), describe(std::vector<Key>{expected})) << "byte " << byte;
    }
}

// ---- Bracketed paste.

TEST(KeyDecoder, BracketedPasteIsTypedTextWithoutMarkers) {
    expect_cases({
        {"\x1b[200~ab\r\x1b[201~c", {ch('a'), ch('b'), ch(13), ch('c')}},
        {"\x1b[200~\xc3\xa9\x7f\x1b[201~", {ch(0x82), ch(8)}},
        // An escape sequence inside the text does not act: its ESC is dropped.
        {"\x1b[200~x\x1b[Ay\x1b[201~", {ch('x'), ch('['), ch('A'), ch('y')}},
        {"\x1b[200~\x1b[20x\x1b[201~\x1b[A", {ch('['), ch('2'), ch('0'), ch('x'), of(KeyCode::Up)}},
        {"\x1b[201~z", {ch('z')}},  // an end marker alone
    });
}

TEST(KeyDecoder, PasteWithoutItsEndMarkerEndsAfterSilence) {
    KeyDecoder decoder;
    decoder.feed("\x1b[200~a", T0);
    EXPECT_TRUE(decoder.in_paste());
    EXPECT_EQ(decoder.deadline(), T0 + KeyDecoder::PASTE_TIMEOUT);
    decoder.advance(T0 + KeyDecoder::PASTE_TIMEOUT);
    EXPECT_FALSE(decoder.in_paste());
    decoder.feed("\x1b[A", T0 + 1s);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{ch('a'), of(KeyCode::Up)}));
}

// ---- Replies: the cursor position report and the keyboard flags.

TEST(KeyDecoder, CursorPositionReportIsNotAKey) {
    KeyDecoder decoder;
    decoder.feed("a\x1b[12;40Rb", T0);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{ch('a'), ch('b')}));
    EXPECT_EQ(decoder.take_cursor_report(), (CursorPosition{11, 39}));
    EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);

    decoder.feed("\x1b[?3;7;1R", T0);  // the DEC form with a page
    EXPECT_EQ(decoder.take_cursor_report(), (CursorPosition{2, 6}));
    EXPECT_FALSE(decoder.has_key());
}

TEST(KeyDecoder, RowOneReportIsAReportOnlyWhenOneWasAskedFor) {
    KeyDecoder decoder;
    decoder.expect_cursor_report();
    decoder.feed("\x1b[1;5R", T0);
    EXPECT_EQ(decoder.take_cursor_report(), (CursorPosition{0, 4}));
    EXPECT_FALSE(decoder.has_key());
    decoder.feed("\x1b[1;5R", T0);  // the report has come: this is Ctrl+F3
    EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{fn(3, CTRL)}));
}

TEST(KeyDecoder, KeyboardFlagsReport) {
    KeyDecoder decoder;
    decoder.feed("\x1b[?31u", T0);
    EXPECT_FALSE(decoder.has_key());
    EXPECT_EQ(decoder.take_keyboard_flags_report(), std::optional<unsigned>(31));
    EXPECT_EQ(decoder.take_keyboard_flags_report(), std::nullopt);
}

// ---- The kitty keyboard protocol (all keys reported, event types, alternates, text).

TEST(KeyDecoder, KittyKeys) {
    expect_cases({
        {"\x1b[57360;5u", {of(KeyCode::CtrlNumLock)}},
        {"\x1b[57360;133u", {of(KeyCode::CtrlNumLock)}},      // Num Lock on as well
        {"\x1b[57360;5:1u", {of(KeyCode::CtrlNumLock)}},
        {"\x1b[57360;5:3u", {}},                              // its release
        {"\x1b[57360u", {of(KeyCode::ModifierOnly)}},
        {"\x1b[57358u", {of(KeyCode::ModifierOnly)}},         // Caps Lock
        {"\x1b[57359u", {of(KeyCode::ModifierOnly)}},         // Scroll Lock
        {"\x1b[57441;2u", {of(KeyCode::ModifierOnly)}},       // left Shift
        {"\x1b[57442;5u", {of(KeyCode::ModifierOnly)}},       // left Ctrl
        {"\x1b[57449;3u", {of(KeyCode::ModifierOnly)}},       // right Alt
        {"\x1b[57442;1:3u", {}},
        {"\x1b[57362u", {of(KeyCode::CtrlNumLock)}},          // Pause
        {"\x1b[97u", {ch('a')}},
        {"\x1b[97;2u", {ch('A')}},
        {"\x1b[97;65u", {ch('A')}},                           // Caps Lock on
        {"\x1b[97;66u", {ch('a')}},                           // Caps Lock and Shift
        {"\x1b[49;65u", {ch('1')}},
        {"\x1b[49;2;33u", {ch('!')}},                         // the text reported
        {"\x1b[49:33;2u", {ch('!')}},                         // the shifted key reported
        {"\x1b[0;;229u", {ch(0x86)}},                         // text without a key: å
        {"\x1b[233u", {ch(0x82)}},
        {"\x1b[8364u", {UNMAPPABLE}},
        {"\x1b[97;5u", {ch(1)}},
        {"\x1b[99;5u", {ch(3)}},                              // Ctrl+C
        {"\x1b[99;6u", {ch(3)}},
        {"\x1b[91;5u", {ch(27)}},
        {"\x1b[45;5u", {ch(31)}},                             // Ctrl+Minus
        {"\x1b[54;5u", {ch(30)}},                             // Ctrl+6
        {"\x1b[49;5u", {UNRECOGNISED}},
        {"\x1b[97;3u", {Key::alt('a')}},
        {"\x1b[50;3u", {Key::alt('2')}},
        {"\x1b[46;3u", {UNRECOGNISED}},
        {"\x1b[97;7u", {UNRECOGNISED}},                       // Ctrl+Alt
        {"\x1b[97;9u", {UNRECOGNISED}},                       // Super
        {"\x1b[97;1:3u", {}},
        {"\x1b[97;1:2u", {ch('a')}},                          // a repeat is a press
        {"\x1b[13u", {ch(13)}},
        {"\x1b[13;5u", {ch(13)}},
        {"\x1b[9u", {ch(9)}},
        {"\x1b[9;2u", {of(KeyCode::ShiftTab)}},
        {"\x1b[9;5u", {UNRECOGNISED}},                        // Ctrl+Tab
        {"\x1b[127u", {ch(8)}},
        {"\x1b[127;3u", {UNRECOGNISED}},
        {"\x1b[27u", {ESC_KEY}},
        {"\x1b[57399;129u", {ch('0')}},                       // keypad 0 with Num Lock on
        {"\x1b[57399u", {of(KeyCode::Insert)}},               // and off
        {"\x1b[57400u", {of(KeyCode::End)}},
        {"\x1b[57409;129u", {ch('.')}},
        {"\x1b[57409u", {of(KeyCode::Delete)}},
        {"\x1b[57404u", {UNRECOGNISED}},                      // keypad 5 without Num Lock
        {"\x1b[57412u", {ch('-')}},
        {"\x1b[57414u", {ch(13)}},
        {"\x1b[57417;5u", {of(KeyCode::CtrlLeft)}},
        {"\x1b[57427u", {UNRECOGNISED}},
        {"\x1b[57376u", {UNRECOGNISED}},                      // F13
        {"\x1b[57428u", {UNRECOGNISED}},                      // a media key
        {"\x1b[1;1:3A", {}},                                  // the release of Up
        {"\x1b[1;1:2A", {of(KeyCode::Up)}},
        {"\x1b[3;1:3~", {}},
        {"\x1b[1;129D", {of(KeyCode::Left)}},                 // Num Lock bit only
        {"\x1b[27;5;97~", {ch(1)}},                           // xterm's modifyOtherKeys
        {"\x1b[27;2;33~", {ch('!')}},
    });
}

TEST(KeyDecoder, KittyCtrlPauseIsTheBreak) {
    KeyDecoder decoder;
    decoder.feed("\x1b[57362;5u", T0);
    EXPECT_FALSE(decoder.has_key());
    EXPECT_TRUE(decoder.take_break());
    EXPECT_FALSE(decoder.take_break());
}

// ---- Discarding.

TEST(KeyDecoder, DiscardDropsKeysAndTheUnfinishedSequenceButKeepsTheReportAskedFor) {
    KeyDecoder decoder;
    decoder.expect_cursor_report();
    decoder.feed("ab\x1b[1", T0);
    decoder.discard_input();
    EXPECT_FALSE(decoder.has_key());
    EXPECT_FALSE(decoder.mid_sequence());
    decoder.feed("5D\x1b[1;3R", T0);
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{ch('5'), ch('D')}));
    EXPECT_EQ(decoder.take_cursor_report(), (CursorPosition{0, 2}));
}

TEST(KeyDecoder, FlushCompletesWhatIsUnfinished) {
    KeyDecoder decoder;
    decoder.feed("\x1b[200~x\x1b[2", T0);
    decoder.flush();
    EXPECT_FALSE(decoder.mid_sequence());
    EXPECT_FALSE(decoder.in_paste());
    EXPECT_EQ(describe(take_all(decoder)), describe(std::vector<Key>{ch('x'), ch('['), ch('2')}));
}

}  // namespace
}  // namespace zandrel
