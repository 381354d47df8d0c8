// Tests of the byte stream's messages and hex text's bytes, as tables of bytes.
#include "base/midi_stream.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds bytes one at a time to a stream parser and gathers the messages it completes, then checks
// the reading of hex text separately. Each table row gets a fresh parser, so running status cannot
// leak from one case into the next. An incomplete message at the end of the input leaves no trace
// in the result.
std::vector<Bytes> messages_of(const Bytes& stream) {
    MidiStream midi;
    std::vector<Bytes> messages;
    for (const std::uint8_t byte : stream) {
        if (const auto message = midi.feed(byte)) messages.emplace_back(message->begin(), message->end());
    }
    return messages;
}

struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> messages;
};

TEST(MidiStream, WholeMessagesOutOfAStream) {
    // In the running status case 62 58 reuses B0 and comes out as B0 62 58, while the final 06
    // still waits for its second data byte. A real-time byte comes out ahead of the message it
    // interrupts, which then completes.
    const std::vector<Case> cases = {
        {"control changes", {0xB0, 0x63, 0x0C, 0xB2, 0x06, 0x3F}, {{0xB0, 0x63, 0x0C}, {0xB2, 0x06, 0x3F}}},
        {"running status", {0xB0, 0x63, 0x0C, 0x62, 0x58, 0x06}, {{0xB0, 0x63, 0x0C}, {0xB0, 0x62, 0x58}}},
        {"a real-time byte inside a message", {0xB0, 0x63, 0xF8, 0x0C}, {{0xF8}, {0xB0, 0x63, 0x0C}}},
        {"two-byte messages", {0xC1, 0x05, 0x06, 0xD1, 0x40}, {{0xC1, 0x05}, {0xC1, 0x06}, {0xD1, 0x40}}},
        {"data before any status", {0x06, 0x40, 0xB0, 0x06, 0x40}, {{0xB0, 0x06, 0x40}}},
        {"system exclusive passed over, running status ended",
         {0xB0, 0x06, 0x40, 0xF0, 0x7E, 0x06, 0x40, 0xF7, 0x06, 0x40},
         {{0xB0, 0x06, 0x40}}},
        {"a status ends an unfinished message", {0xB0, 0x63, 0xB1, 0x62, 0x01}, {{0xB1, 0x62, 0x01}}},
        {"system common ends running status",
         {0xB0, 0x06, 0x40, 0xF3, 0x01, 0x06, 0x40},
         {{0xB0, 0x06, 0x40}, {0xF3, 0x01}}},
        {"a tune request is one byte", {0xF6}, {{0xF6}}},
    };
    for (const Case& c : cases) EXPECT_EQ(messages_of(c.stream), c.messages) << c.name;
}

TEST(MidiStream, HexTextLines) {
    struct HexCase {
        const char* line;
        Bytes bytes;
        const char* bad;  // nullptr: none
    };
    // A word is read in pairs of digits and a single digit counts as a byte, so "B0630C 6" ends in
    // 06. Longer odd words are refused whole: "B06" gives no byte at all. A bad word does not stop
    // the line, as 3F after "zz" shows.
    const std::vector<HexCase> cases = {
        {"B0 63 0C", {0xB0, 0x63, 0x0C}, nullptr},
        {"b0,63,0c", {0xB0, 0x63, 0x0C}, nullptr},
        {"0xB0 0x63\t0x0C\r", {0xB0, 0x63, 0x0C}, nullptr},
        {"B0630C 6 # comment 99", {0xB0, 0x63, 0x0C, 0x06}, nullptr},
        {"", {}, nullptr},
        {"# only a comment", {}, nullptr},
        {"B0 6 3F", {0xB0, 0x06, 0x3F}, nullptr},
        {"B0 zz 3F", {0xB0, 0x3F}, "zz"},
        {"B06", {}, "B06"},
        {"0x", {}, "0x"},
        {"100", {}, "100"},
    };
    for (const HexCase& c : cases) {
        const HexLine hex = hex_line_bytes(c.line);
        EXPECT_EQ(hex.bytes, c.bytes) << c.line;
        EXPECT_EQ(hex.bad_word.has_value(), c.bad != nullptr) << c.line;
        // Guards both sides: a missing word must not be dereferenced, nor a null pointer compared
        // as text.
        if (c.bad && hex.bad_word) {
            EXPECT_EQ(*hex.bad_word, c.bad) << c.line;
        }
    }
    EXPECT_TRUE(looks_like_hex_text("B0 63 0C\r\n# x\tB0\n"));
    EXPECT_FALSE(looks_like_hex_text("\xB0\x63\x0C"));
    // The explicit length keeps the zero byte in the string; that byte alone makes this input
    // differ from hex text.
    EXPECT_FALSE(looks_like_hex_text(std::string("B0\0", 3)));
}

}  // namespace
}  // namespace zandrel
