// Tests of the entries read as whole numbers: the screens' forms, 0x hex, and every refusal.
#include "base/whole_entry.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// Checks how typed text becomes a whole number within a given range, or a refusal that says why
// not. Single numbers run through a table of accepted and refused forms, then each range is probed
// at its ends, and the refusal texts are compared word for word. Pairs of bytes build on the same
// reading: each half is read as a data byte, and the message names the half that failed.
constexpr auto NOT_A_NUMBER = Refusal::NotANumber;
constexpr auto NOT_WHOLE = Refusal::NotWhole;
constexpr auto OUT_OF_RANGE = Refusal::OutOfRange;

// An empty refusal means the entry is accepted; only then is number compared.
struct ValueCase {
    const char* entry;
    std::optional<Refusal> refusal;
    int number;
};

TEST(WholeEntry, ValuesReadByTheScreensRulesAndAsHex) {
    // A range failure is reported before a fraction: 9000.5 is out of range, while 100.5 is not
    // whole. &HFFFF is 65535, which as 16 signed bits is 65535 - 65536 = -1, whereas 0x hex is not
    // wrapped: 0x2000 = 8192 is refused and -0x2000 is the lowest value. Spaces inside a number
    // are skipped in decimal but not after 0x.
    const std::vector<ValueCase> cases = {
        {"100", {}, 100},
        {"-8192", {}, -8192},
        {"+8191", {}, 8191},
        {"  -100\t", {}, -100},
        {"8 192", OUT_OF_RANGE, 0},  // the prompt's rule: spaces inside a number are ignored
        {"8 191", {}, 8191},
        {"1e3", {}, 1000},
        {"1E", {}, 1},
        {"-0", {}, 0},
        {"1.0", {}, 1},
        {"12%", {}, 12},
        {"64!", {}, 64},
        {"&H2000", OUT_OF_RANGE, 0},
        {"&H1FFF", {}, 8191},
        {"&h7f", {}, 127},
        {"&HFFFF", {}, -1},  // 16-bit signed, as the prompt reads it
        {"&O17", {}, 15},
        {"&17", {}, 15},
        {"0x40", {}, 64},
        {"0X1fff", {}, 8191},
        {"-0x2000", {}, -8192},
        {"+0x10", {}, 16},
        {"0x2000", OUT_OF_RANGE, 0},
        {"0xFFFFFFFFFFFFFFFFFFFF", OUT_OF_RANGE, 0},
        {"8192", OUT_OF_RANGE, 0},
        {"-8193", OUT_OF_RANGE, 0},
        {"1E39", OUT_OF_RANGE, 0},
        {"1E400", OUT_OF_RANGE, 0},
        {"9000.5", OUT_OF_RANGE, 0},
        {".5", NOT_WHOLE, 0},
        {"100.5", NOT_WHOLE, 0},
        {"-0.1", NOT_WHOLE, 0},
        {"", NOT_A_NUMBER, 0},
        {"   ", NOT_A_NUMBER, 0},
        {".", NOT_A_NUMBER, 0},
        {"-", NOT_A_NUMBER, 0},
        {"E5", NOT_A_NUMBER, 0},
        {"&H", NOT_A_NUMBER, 0},
        {"&", NOT_A_NUMBER, 0},
        {"0x", NOT_A_NUMBER, 0},
        {"0x1G", NOT_A_NUMBER, 0},
        {"0x 1", NOT_A_NUMBER, 0},
        {"abc", NOT_A_NUMBER, 0},
        {"64x", NOT_A_NUMBER, 0},
        {"100,5", NOT_A_NUMBER, 0},
        {"1.2.3", NOT_A_NUMBER, 0},
        {"&H1G", NOT_A_NUMBER, 0},
        {"1.5%", NOT_A_NUMBER, 0},
        {"64:0", NOT_A_NUMBER, 0},
    };
    for (const ValueCase& c : cases) {
        const WholeEntry entry = read_whole_entry(c.entry, VALUE_RANGE);
        EXPECT_EQ(entry.refusal, c.refusal) << "'" << c.entry << "'";
        if (!c.refusal) {
            EXPECT_EQ(entry.number, c.number) << "'" << c.entry << "'";
        }
    }
}

// Both ends belong to the range, and the numbers one step outside are refused. For the ranges that
// start at 0, the step below is the entry "-1".
TEST(WholeEntry, EveryRangeHoldsItsEnds) {
    for (const WholeRange range : {VALUE_RANGE, DATA_BYTE_RANGE, PARAMETER_RANGE}) {
        for (const int number : {range.lowest, range.highest}) {
            EXPECT_EQ(read_whole_entry(std::to_string(number), range).number, number);
        }
        EXPECT_EQ(read_whole_entry(std::to_string(range.lowest - 1), range).refusal, OUT_OF_RANGE);
        EXPECT_EQ(read_whole_entry(std::to_string(range.highest + 1), range).refusal, OUT_OF_RANGE);
    }
}

// Only the out-of-range text depends on the range passed in; the limits it prints are that range's
// own ends.
TEST(WholeEntry, RefusalTexts) {
    EXPECT_EQ(refusal_text(NOT_A_NUMBER, VALUE_RANGE), "not a number");
    EXPECT_EQ(refusal_text(NOT_WHOLE, VALUE_RANGE), "not a whole number");
    EXPECT_EQ(refusal_text(OUT_OF_RANGE, VALUE_RANGE), "out of range (-8192 to 8191)");
    EXPECT_EQ(refusal_text(OUT_OF_RANGE, DATA_BYTE_RANGE), "out of range (0 to 127)");
    EXPECT_EQ(refusal_text(OUT_OF_RANGE, PARAMETER_RANGE), "out of range (0 to 16383)");
}

struct PairCase {
    const char* entry;
    // What is_pair_entry must say about the text, apart from whether the pair can be read: "64:x"
    // has the form of a pair and is still refused.
    bool pair_form;
    std::string refusal;  // empty: accepted
    BytePair pair;
};

TEST(WholeEntry, Pairs) {
    // The split is at the first separator, so "64:0:1" leaves "0:1" as the LSB, which is no
    // number. With a colon present, a space inside a half is not skipped, so "6 4:0" fails in the
    // MSB. The MSB is judged first: "128 300" has two bad halves and reports only that one.
    const std::vector<PairCase> cases = {
        {"64:0", true, "", {64, 0}},
        {"127:127", true, "", {127, 127}},
        {" 0x3F : 0x1C ", true, "", {63, 28}},
        {"&H3F:28", true, "", {63, 28}},
        {"64 0", true, "", {64, 0}},
        {"64\t\t0", true, "", {64, 0}},
        {"64:128", true, "LSB out of range (0 to 127)", {}},
        {"-1:0", true, "MSB out of range (0 to 127)", {}},
        {"1.5:2.5", true, "MSB not a whole number", {}},
        {"64:x", true, "LSB not a number", {}},
        {"64:", true, "LSB not a number", {}},
        {":0", true, "MSB not a number", {}},
        {"64:0:1", true, "LSB not a number", {}},
        {"64 0 1", true, "LSB not a number", {}},
        {"6 4:0", true, "MSB not a number", {}},
        {"128 300", true, "MSB out of range (0 to 127)", {}},
        {"64", false, "LSB not a number", {}},
        {"", false, "MSB not a number", {}},
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(is_pair_entry(c.entry), c.pair_form) << "'" << c.entry << "'";
        // Also called for text that is not in pair form: "64" then lacks its LSB, and the empty
        // entry already fails at the MSB.
        const PairEntry entry = read_pair_entry(c.entry);
        EXPECT_EQ(refusal_text(entry), c.refusal) << "'" << c.entry << "'";
        // A refused entry has no pair to compare.
        if (c.refusal.empty()) {
            EXPECT_EQ(entry.pair, c.pair) << "'" << c.entry << "'";
        }
    }
}

}  // namespace
}  // namespace zandrel
