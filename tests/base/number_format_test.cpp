// Tests of the number format: worked examples, the boundaries of its notations, and random
// floats against the exact references.
#include "base/number_format.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
#include <gmpxx.h>

#include "reference/number_reference.hpp"
#endif

namespace zandrel {
namespace {

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
using reference::format_check_failure;
using reference::format_number_reference;

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
#endif

struct FormatCase {
    float value;
    const char* text;  // sign position and body
};

void expect_formats(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(format_number(c.value), c.text)
            << "value " << c.value << " bits " << std::hex << std::bit_cast<std::uint32_t>(c.value);
    }
}

TEST(FormatNumber, WorkedExamples) {
    expect_formats({
        {0.0F, " 0"},
        {1.0F, " 1"},
        {-1.0F, "-1"},
        {64.0F, " 64"},
        {100.0F, " 100"},
        {8191.0F, " 8191"},
        {-8192.0F, "-8192"},
        {0.5F, " .5"},
        {-0.25F, "-.25"},
        {0.1F, " .1"},
        {100.5F, " 100.5"},
        {63.99219F, " 63.99219"},
        {8191.9921875F, " 8191.992"},
        {1.0F / 3.0F, " .3333333"},
        {2.0F / 3.0F, " .6666667"},
        {1000000.0F, " 1000000"},
        {9999999.0F, " 9999999"},
        {1234567.5F, " 1234568"},
        {10000000.0F, " 1E+07"},
        {12345678.0F, " 1.234568E+07"},
        {16777216.0F, " 1.677722E+07"},
        {0.00001F, " .00001"},
        {0.000015F, " .000015"},
        {0.0000001F, " .0000001"},
        {0.1234567F, " .1234567"},
        {0.01234567F, " 1.234567E-02"},
        {0.00000001F, " 1E-08"},
        {0.00001234567F, " 1.234567E-05"},
        {3.4E+38F, " 3.4E+38"},
    });
}

TEST(FormatNumber, NegativeZeroTakesTheSpace) { EXPECT_EQ(format_number(-0.0F), " 0"); }

// Each notation right at its edges: seven digits before the point, seven places after it.
TEST(FormatNumber, NotationBoundaries) {
    expect_formats({
        {9999999.0F, " 9999999"},
        {9999999.5F, " 1E+07"},  // held as 10000000
        {99999.99F, " 99999.99"},
        {999999.9F, " 999999.9"},
        {0.9999999F, " .9999999"},
        {0.99999994F, " .9999999"},  // 0.999999940395...: the eighth digit is 4
        {0.0000001F, " .0000001"},   // e = -7, e + n = -6
        {0.00000012F, " 1.2E-07"},   // e = -8
        {0.000001F, " .000001"},
        {0.0000012F, " .0000012"},
        {0.0000123F, " .0000123"},
        {0.01F, " .01"},
        {0.012F, " .012"},
        {0.0123456F, " .0123456"},  // e = -7
        {1.5F, " 1.5"},
        {123456.7F, " 123456.7"},
        {20000000.0F, " 2E+07"},
        {-1.5E-10F, "-1.5E-10"},
        {1E+10F, " 1E+10"},
        {2.5E+20F, " 2.5E+20"},
    });
}

// The eighth digit decides, at exactly five included; the exact value, not a shorter decimal.
TEST(FormatNumber, RoundsTheExactValueHalfUp) {
    expect_formats({
        {0.00001F, " .00001"},      // 9.99999974737875e-06: the carry raises the power of ten
        {0.01F, " .01"},            // 0.00999999977648258
        {1E+11F, " 1E+11"},         // 99999997952
        {1.0000005F, " 1"},         // 1.00000047683716: eighth digit 4
        {1.0000006F, " 1.000001"},  // 1.00000059604645
        {2345678.5F, " 2345679"},   // half exactly: up (ties to even would give 2345678)
        {2345679.5F, " 2345680"},
        {1.25E+08F, " 1.25E+08"},
        {123456785.0F, " 1.234568E+08"},  // held as 123456784
        {-4.5F, "-4.5"},
    });
    // 2^-149, 2^-126 and the largest float, far from any decimal the float stands near.
    expect_formats({
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {std::numeric_limits<float>::min(), " 1.175494E-38"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {-std::numeric_limits<float>::max(), "-3.402823E+38"},
    });
}

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
// Every float that sits at a power of two, each with its neighbours: the points where the
// binary exponent and the estimate of the decimal exponent change.
TEST(FormatNumber, AgreesWithTheReferenceAroundPowersOfTwo) {
    for (std::uint32_t biased = 0; biased < 255; ++biased) {
        for (std::uint32_t fraction : {0u, 1u, 2u, 0x7FFFFEu, 0x7FFFFFu}) {
            const float value = from_bits((biased << 23) | fraction);
            ASSERT_EQ(format_number(value), format_number_reference(value))
                << std::hex << ((biased << 23) | fraction);
            ASSERT_EQ(format_number(-value), format_number_reference(-value));
        }
    }
}

// The floats nearest to each power of ten and to each halfway point at seven digits.
TEST(FormatNumber, AgreesWithTheReferenceAroundDecimalEdges) {
    std::vector<float> values;
    for (int power = -45; power <= 38; ++power) {
        for (const char* mantissa : {"1", "9.9999995", "9.999999", "1.0000005", "5"}) {
            const float near =
                std::strtof((std::string(mantissa) + "e" + std::to_string(power)).c_str(), nullptr);
            values.insert(values.end(), {near, std::nextafter(near, 0.0F), std::nextafter(near, INFINITY)});
        }
    }
    for (float value : values) {
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(format_number(value), format_number_reference(value))
            << std::hex << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(FormatNumber, AgreesWithTheReferenceOnRandomFloats) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    int checked = 0;
    while (checked < 200'000) {
        const float value = from_bits(any_bits(random));
        if (!std::isfinite(value)) continue;
        ++checked;
        ASSERT_EQ(format_number(value), format_number_reference(value))
            << std::hex << std::bit_cast<std::uint32_t>(value);
    }
}

// Whole numbers and short fractions are the program's daily fare: all whole numbers of the
// data-entry range and the nearby halves and eighths.
TEST(FormatNumber, AgreesWithTheReferenceOnTheProgramsValues) {
    for (int n = -20000; n <= 20000; ++n) {
        for (float value : {static_cast<float>(n), n + 0.5F, n / 8.0F, n / 128.0F}) {
            ASSERT_EQ(format_number(value), format_number_reference(value)) << value;
        }
    }
}
#endif

TEST(FormatNumber, NonFiniteValuesHaveATextAndDoNotCrash) {
    EXPECT_EQ(format_number(INFINITY), " INF");
    EXPECT_EQ(format_number(-INFINITY), "-INF");
    EXPECT_EQ(format_number(std::numeric_limits<float>::quiet_NaN()), " NAN");
}

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
// The reference's decimal expansion on the hand-worked table: a check of the reference itself.
TEST(FormatNumberReference, WorkedExamples) {
    EXPECT_EQ(format_number_reference(63.99219F), " 63.99219");
    EXPECT_EQ(format_number_reference(0.00001F), " .00001");
    EXPECT_EQ(format_number_reference(9999999.5F), " 1E+07");
    EXPECT_EQ(format_number_reference(-0.0F), " 0");
    EXPECT_EQ(format_number_reference(0.01234567F), " 1.234567E-02");
    EXPECT_EQ(format_number_reference(3.4E+38F), " 3.4E+38");
}

// The sweep's fast check must accept the right text and refuse every near miss.
TEST(FormatCheck, AcceptsTheReferenceTextAndRefusesNearMisses) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    std::vector<float> values = {0.0F,
                                 1.0F,
                                 9999999.5F,
                                 9999999.0F,
                                 0.00001F,
                                 1E+10F,
                                 0.1F,
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max()};
    while (values.size() < 3000) {
        const float value = from_bits(any_bits(random));
        if (std::isfinite(value)) values.push_back(value);
    }
    for (float value : values) {
        const std::string right = format_number_reference(value);
        ASSERT_EQ(format_check_failure(value, right), std::nullopt) << right;
        std::vector<std::string> wrong;
        for (std::size_t i = 1; i < right.size(); ++i) {
            const char c = right[i];
            if (c >= '0' && c <= '9') {
                for (char d :
                     {c == '0' ? '9' : static_cast<char>(c - 1), c == '9' ? '0' : static_cast<char>(c + 1)}) {
                    std::string w = right;
                    w[i] = d;
                    wrong.push_back(w);
                }
            }
        }
        wrong.push_back((right[0] == '-' ? " " : "-") + right.substr(1));
        wrong.push_back(right + "0");
        wrong.push_back(right.substr(0, 1) + "0" + right.substr(1));
        wrong.push_back(right.substr(0, right.size() - 1));
        for (const std::string& w : wrong) {
            if (w == right) continue;
            EXPECT_NE(format_check_failure(value, w), std::nullopt) << "accepted " << w << " for " << right;
        }
    }
}

TEST(FormatCheck, RefusesACarryWithoutCause) {
    // 9999999.4 would not round up; "1E+07" lies within half a unit of the coarser grid.
    EXPECT_NE(format_check_failure(9999999.0F, " 1E+07"), std::nullopt);
    EXPECT_EQ(format_check_failure(9999999.5F, " 1E+07"), std::nullopt);
    EXPECT_EQ(format_check_failure(1E+11F, " 1E+11"), std::nullopt);  // 99999997952 carries
    EXPECT_NE(format_check_failure(1E+11F, " 9.999999E+10"), std::nullopt);
    EXPECT_NE(format_check_failure(0.99999994F, " 1"), std::nullopt);
    EXPECT_NE(format_check_failure(10000000.0F, " 10000000"), std::nullopt);
    EXPECT_NE(format_check_failure(0.5F, " 0.5"), std::nullopt);
    EXPECT_NE(format_check_failure(1E+10F, " 1E+010"), std::nullopt);
}
#endif

}  // namespace
}  // namespace zandrel
