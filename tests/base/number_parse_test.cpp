// Tests of the entry parsers: the entry tables of both prompts, the entries that equal
// RETURN_SENTINEL, the 18-digit rule, and random decimal entries against the exact reference.
#include "base/number_parse.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
#include "reference/number_reference.hpp"
#endif

namespace zandrel {
namespace {

using Status = NumberEntry::Status;
#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
using reference::DecimalEntryResult;
using reference::parse_decimal_entry_reference;
#endif

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

std::string status_name(Status status) {
    switch (status) {
    case Status::Ok: return "Ok";
    case Status::RedoFromStart: return "RedoFromStart";
    case Status::Overflow: return "Overflow";
    case Status::TypeMismatch: return "TypeMismatch";
    }
    return "?";
}

// "Ok 12" or the failure, to compare whole outcomes in one line; the value by its bits.
std::string outcome(Status status, float value) {
    if (status != Status::Ok) return status_name(status);
    char text[64];
    std::snprintf(text, sizeof text, "Ok %.9g (bits %08x)", static_cast<double>(value), bits_of(value));
    return text;
}

std::string outcome(const NumberEntry& entry) { return outcome(entry.status, entry.value); }

std::string ok(float value) { return outcome(Status::Ok, value); }

struct TextCase {
    std::string entry;
    std::optional<std::string> text;  // nullopt: "Redo from start"
};

TEST(ParseTextEntry, EntryTable) {
    const std::vector<TextCase> cases = {
        {"d", "d"},
        {"  d", "d"},
        {"d  ", "d"},
        {"D", "D"},
        {"", ""},
        {"   ", ""},
        {"D,A", std::nullopt},
        {"D,", std::nullopt},
        {",D", std::nullopt},
        {"\"D\"", "D"},
        {"\"D\"  ", "D"},
        {"  \" D \"", " D "},
        {"\"D\"x", std::nullopt},
        {"\"D\" ,", std::nullopt},
        {"\"D,A\"", "D,A"},
        {"\"\"", ""},
        {"\"rest of it  ", "rest of it  "},  // no closing quote: as typed, trailing spaces kept
        {"\"a,b", "a,b"},
        {"a\"b", "a\"b"},  // a quote further on is an ordinary character
        {"d \"x\"", "d \"x\""},
        {"two words  ", "two words"},
        {"\x01\x7f", "\x01\x7f"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_text_entry(c.entry), c.text) << "entry [" << c.entry << "]";
}

struct NumberCase {
    std::string entry;
    std::string expected;
};

void expect_outcomes(const std::vector<NumberCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(parse_number_entry(c.entry)), c.expected) << "entry [" << c.entry << "]";
    }
}

const std::string REDO = "RedoFromStart";
const std::string OVERFLOW = "Overflow";
const std::string MISMATCH = "TypeMismatch";

TEST(ParseNumberEntry, EntryTable) {
    expect_outcomes({
        {"100", ok(100)},     {"-8192", ok(-8192)}, {"+8191", ok(8191)},  {"8 192", ok(8192)},
        {"1e3", ok(1000)},    {"1E", ok(1)},        {"&H2000", ok(8192)}, {"&h7f", ok(127)},
        {"&HFFFF", ok(-1)},   {"&O17", ok(15)},     {"&o17", ok(15)},     {"&17", ok(15)},
        {"12%", ok(12)},      {"64!", ok(64)},      {"", ok(0)},          {".", ok(0)},
        {"-", ok(0)},         {"E", ok(0)},         {"D", ok(0)},         {"E5", ok(0)},
        {"1E-50", ok(0)},     {"0.3", ok(0.3F)},    {"abc", REDO},        {"100,5", REDO},
        {"1.2.3", REDO},      {"64x", REDO},        {"&H1G", REDO},       {"1.5%", MISMATCH},
        {"40000%", MISMATCH}, {"2.5&", MISMATCH},   {"1E39", OVERFLOW},   {"-4E38", OVERFLOW},
        {"1E400", OVERFLOW},
    });
}

TEST(ParseNumberEntry, DecimalForm) {
    expect_outcomes({
        {"   42", ok(42)},
        {"42   ", ok(42)},
        {"- 5", ok(-5)},
        {"1 E 2", ok(100)},
        {"0 . 5", ok(0.5F)},
        {"1D3", ok(1000)},
        {"1d-2", ok(0.01F)},
        {"2.5e+1", ok(25)},
        {".5E1", ok(5)},
        {"5.", ok(5)},
        {"-.", ok(0)},
        {"1e+", ok(1)},
        {"1E-", ok(1)},
        {"007", ok(7)},
        {"1E0000000000000000000002", ok(100)},
        {"0E99999999999", ok(0)},
        {"1E-99999999999", ok(0)},
        {"1E99999999999999", OVERFLOW},
        {"1e5.5", REDO},
        {"1E2E3", REDO},
        {"+-1", REDO},
        {"1-", REDO},
        {"1+1", REDO},
        {"\t1", REDO},  // only spaces are skipped
        {"1\t", REDO},
        {"1,", REDO},
        {"0x10", REDO},
        {"1 2 3", ok(123)},
    });
}

TEST(ParseNumberEntry, ZeroIsAlwaysPositive) {
    for (const char* entry : {"-0", "-", "-0.0E5", "-1E-50", "- .", "-&", "-0%"}) {
        const NumberEntry result = parse_number_entry(entry);
        EXPECT_EQ(result.status, Status::Ok) << entry;
        EXPECT_EQ(bits_of(result.value), 0u) << entry;
    }
}

TEST(ParseNumberEntry, OtherBases) {
    expect_outcomes({
        {"&H8000", ok(-32768)},
        {"&H7FFF", ok(32767)},
        {"&H10000", ok(65536)},
        {"&HFFFFFFFF", ok(-1)},
        {"&H80000000", ok(-2147483648.0F)},
        {"&H7FFFFFFF", ok(2147483648.0F)},  // 2147483647 rounded to single
        {"&H0000000000FFFF", ok(-1)},       // leading zeros are no bits
        {"&H100000000", OVERFLOW},          // more than 32 bits
        {"&HFFFFFFFFFFFFFFFFFFFFFFFF", OVERFLOW},
        {"&O177777", ok(-1)},
        {"&O37777777777", ok(-1)},
        {"&O40000000000", OVERFLOW},
        {"&H", ok(0)},
        {"&", ok(0)},
        {"&HaBc", ok(2748)},
        {"  &H10  ", ok(16)},
        {"&18", REDO},  // 8 is no octal digit
        {"&O9", REDO},
        {"&H 1", REDO},  // no spaces after the &
        {"& 17", REDO},
        {"&H1.5", REDO},
        {"&H-1", REDO},
        {"-&H10", REDO},
        {"&X10", REDO},
    });
}

TEST(ParseNumberEntry, TypeMarks) {
    expect_outcomes({
        {"12#", ok(12)},
        {"0.5!", ok(0.5F)},
        {"1E3#", ok(1000)},
        {"32767%", ok(32767)},
        {"-32768%", ok(-32768)},
        {"32768%", MISMATCH},
        {"-32769%", MISMATCH},
        {"1E3%", MISMATCH},  // an exponent is not allowed with %
        {"12.%", MISMATCH},  // nor a point
        {"%", ok(0)},
        {"2147483647&", ok(2147483648.0F)},
        {"-2147483648&", ok(-2147483648.0F)},
        {"2147483648&", MISMATCH},
        {"99999999999999999999%", MISMATCH},
        {"1E400%", MISMATCH},  // the mark is checked before the range
        {"1E400!", OVERFLOW},
        {"&H8000%", ok(-32768)},
        {"&H10000%", MISMATCH},
        {"&H10000&", ok(65536)},
        {"&HFFFFFFFF&", ok(-1)},
        {"&H100000000&", MISMATCH},
        {"&H1&", ok(1)},
        {"12 %", REDO},  // the mark must follow the number directly
        {"12%%", REDO},
        {"12%x", REDO},
        {"12!  ", ok(12)},
        {"1 2%", ok(12)},
    });
}

TEST(ParseNumberEntry, OverflowAtTheEdgeOfSinglePrecision) {
    const float largest = std::numeric_limits<float>::max();
    // The double halfway between the largest single and 2^128 rounds up (ties to even), so it
    // overflows; the double below it rounds down to the largest single.
    const double halfway = 0x1.ffffffp+127;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", halfway);
    EXPECT_EQ(outcome(parse_number_entry(text)), OVERFLOW) << text;
    std::snprintf(text, sizeof text, "%.17g", std::nextafter(halfway, 0.0));
    EXPECT_EQ(outcome(parse_number_entry(text)), ok(largest)) << text;
    std::snprintf(text, sizeof text, "-%.17g", std::nextafter(halfway, 0.0));
    EXPECT_EQ(outcome(parse_number_entry(text)), ok(-largest)) << text;
    expect_outcomes({
        {"3.4028235E38", ok(largest)},
        {"3.4028236E38", OVERFLOW},
        {"1.7976931348623157E308", OVERFLOW},
        {"1.8E308", OVERFLOW},
    });
}

TEST(ParseNumberEntry, TinyValuesRoundToNearestSingle) {
    const float smallest = std::numeric_limits<float>::denorm_min();
    expect_outcomes({
        {"1E-46", ok(0)},  // below half the smallest single
        {"8E-46", ok(smallest)},
        {"1.401298E-45", ok(smallest)},
        {"-1.401298E-45", ok(-smallest)},
        {"1.1754944E-38", ok(std::numeric_limits<float>::min())},
        {"1E-320", ok(0)},  // below double's normal range as well
    });
}

TEST(ReturnSentinel, IsTheSingleNearestToOneTenth) { EXPECT_EQ(bits_of(RETURN_SENTINEL), 0x3DCCCCCDu); }

TEST(ReturnSentinel, EntriesEqualToIt) {
    for (const char* entry : {".1", "0.1", "0.10", "+.1", " .1 ", "0 . 1", "1E-1", "1e-1", "1D-1", "100E-3",
                              ".1!", ".1#", "0.1000000", "0.100000005", "0.0999999978"}) {
        const NumberEntry result = parse_number_entry(entry);
        EXPECT_EQ(result.status, Status::Ok) << entry;
        EXPECT_EQ(bits_of(result.value), bits_of(RETURN_SENTINEL)) << entry;
    }
}

TEST(ReturnSentinel, EntriesNotEqualToIt) {
    for (const char* entry : {"-.1", "0.10000001", "0.1000000053", "0.0999999977"}) {
        const NumberEntry result = parse_number_entry(entry);
        EXPECT_EQ(result.status, Status::Ok) << entry;
        EXPECT_NE(bits_of(result.value), bits_of(RETURN_SENTINEL)) << entry;
    }
}

std::string shortest_round_trip(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Strictly between the two midpoints as doubles; the midpoints themselves go to the even neighbours.
TEST(ReturnSentinel, ExclusiveBoundaries) {
    const double lower = 0.09999999776482582;
    const double upper = 0.10000000521540642;
    ASSERT_EQ(lower, (static_cast<double>(RETURN_SENTINEL) + std::nextafter(RETURN_SENTINEL, 0.0F)) / 2);
    ASSERT_EQ(upper, (static_cast<double>(RETURN_SENTINEL) + std::nextafter(RETURN_SENTINEL, 1.0F)) / 2);
    const auto parsed = [](const std::string& entry) { return bits_of(parse_number_entry(entry).value); };
    EXPECT_NE(parsed("0.09999999776482582"), bits_of(RETURN_SENTINEL));
    EXPECT_NE(parsed("0.10000000521540642"), bits_of(RETURN_SENTINEL));
    EXPECT_EQ(parsed("0.09999999776482582"), bits_of(std::nextafter(RETURN_SENTINEL, 0.0F)));
    EXPECT_EQ(parsed("0.10000000521540642"), bits_of(std::nextafter(RETURN_SENTINEL, 1.0F)));
    EXPECT_EQ(parsed(shortest_round_trip(std::nextafter(lower, 1.0))), bits_of(RETURN_SENTINEL));
    EXPECT_EQ(parsed(shortest_round_trip(std::nextafter(upper, 0.0))), bits_of(RETURN_SENTINEL));
}

// A double tie that is also a single tie, at 2^57 + 2^33 + 16 (eighteen digits): the digits
// after the eighteenth are dropped, so ".5" behind it changes nothing, and the tie goes to the
// even neighbour, 2^57. One more in the last used digit rounds up instead.
TEST(ParseNumberEntry, UsesEighteenSignificantDigits) {
    const std::uint64_t tie = (std::uint64_t{1} << 57) + (std::uint64_t{1} << 33) + 16;
    const std::string digits = std::to_string(tie);
    ASSERT_EQ(digits.size(), 18u);
    const float below = 0x1p57F;
    const float above = std::nextafter(below, INFINITY);
    expect_outcomes({
        {digits, ok(below)},
        {digits + ".5", ok(below)},
        {digits + ".99999", ok(below)},
        {"000" + digits + ".5", ok(below)},  // leading zeros are not significant
        {std::to_string(tie + 1), ok(above)},
        // A nineteenth digit before the point still counts for the magnitude.
        {digits + "9", ok(1.4411519666579048E18F)},
        {"1234567890123456789", ok(1.23456789012345678E18F)},
        {"12345678901234567890123", ok(1.2345678901234567E22F)},
    });
    // The same with the point moved into the digits, and an exponent to move it back.
    EXPECT_EQ(outcome(parse_number_entry("." + digits + "5E18")), ok(below));
}

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
// A random decimal entry: sign, digits with leading zeros, point, exponent, spaces, a mark.
std::string random_decimal_entry(std::mt19937& random) {
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto digits = [&](int max_count) {
        std::string s(std::uniform_int_distribution<std::size_t>(0, max_count)(random), '0');
        for (char& c : s) c = static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
        return s;
    };
    std::string entry;
    if (chance(30)) entry += chance(50) ? "-" : "+";
    if (chance(20)) entry += std::string(std::uniform_int_distribution<int>(1, 6)(random), '0');
    entry += digits(chance(30) ? 30 : 12);
    if (chance(60)) entry += "." + digits(chance(30) ? 30 : 10);
    if (chance(50)) {
        entry += "EeDd"[std::uniform_int_distribution<int>(0, 3)(random)];
        if (chance(60)) entry += chance(60) ? "-" : "+";
        entry += chance(10) ? digits(4) : std::to_string(std::uniform_int_distribution<int>(0, 60)(random));
    }
    for (int spaces = std::uniform_int_distribution<int>(0, 2)(random); spaces > 0; --spaces) {
        entry.insert(std::uniform_int_distribution<std::size_t>(0, entry.size())(random), 1, ' ');
    }
    if (chance(15)) entry += chance(50) ? "!" : "#";
    return entry;
}

// The decimal text of a double near a single's midpoint: the hardest entries to round.
std::string random_midpoint_entry(std::mt19937& random) {
    float below = 0;
    do {
        below = std::bit_cast<float>(std::uniform_int_distribution<std::uint32_t>(0, 0x7F7FFFFE)(random));
    } while (below == 0);
    const double midpoint = (static_cast<double>(below) + std::nextafter(below, INFINITY)) / 2;
    const int step = std::uniform_int_distribution<int>(-2, 2)(random);
    double value = midpoint;
    for (int i = 0; i < std::abs(step); ++i) value = std::nextafter(value, step < 0 ? 0.0 : INFINITY);
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", std::uniform_int_distribution<int>(9, 19)(random), value);
    return text;
}

void expect_agrees_with_reference(const std::string& entry) {
    const DecimalEntryResult want = parse_decimal_entry_reference(entry);
    ASSERT_NE(want.status, DecimalEntryResult::Status::NotChecked) << entry;
    const NumberEntry got = parse_number_entry(entry);
    std::string expected = REDO;
    if (want.status == DecimalEntryResult::Status::Ok) expected = ok(want.value);
    if (want.status == DecimalEntryResult::Status::Overflow) expected = OVERFLOW;
    ASSERT_EQ(outcome(got), expected) << "entry [" << entry << "]";
}

TEST(ParseNumberEntry, AgreesWithTheReferenceOnRandomDecimalEntries) {
    std::mt19937 random(1222);
    for (int i = 0; i < 40'000; ++i) expect_agrees_with_reference(random_decimal_entry(random));
    for (int i = 0; i < 10'000; ++i) expect_agrees_with_reference(random_midpoint_entry(random));
}

// The reference on its own, so that agreement above means something.
TEST(DecimalEntryReference, WorkedExamples) {
    using RStatus = DecimalEntryResult::Status;
    const auto value = [](const char* entry) { return bits_of(parse_decimal_entry_reference(entry).value); };
    EXPECT_EQ(value("0.1"), bits_of(0.1F));
    EXPECT_EQ(value("8 192"), bits_of(8192.0F));
    EXPECT_EQ(value("1E"), bits_of(1.0F));
    EXPECT_EQ(value("0.09999999776482582"), bits_of(std::nextafter(0.1F, 0.0F)));
    EXPECT_EQ(parse_decimal_entry_reference("1E39").status, RStatus::Overflow);
    EXPECT_EQ(parse_decimal_entry_reference("1.2.3").status, RStatus::RedoFromStart);
    EXPECT_EQ(parse_decimal_entry_reference("12 !").status, RStatus::RedoFromStart);
    EXPECT_EQ(parse_decimal_entry_reference("&H10").status, RStatus::NotChecked);
    EXPECT_EQ(parse_decimal_entry_reference("12%").status, RStatus::NotChecked);
}
#endif

}  // namespace
}  // namespace zandrel
