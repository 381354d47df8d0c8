// Tests of the value arithmetic against worked examples and the exact rational references.
#include "base/value_arithmetic.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
#include "reference/arithmetic_reference.hpp"
#endif
#include "base/run_time_error.hpp"
#include "support/expect_run_time_error.hpp"

namespace zandrel {
namespace {

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
using reference::bits_of;
using reference::from_bits;
using reference::same_bits;
#else
// The comparison is by bit pattern, not by ==: +0 and -0 count as different, and a NaN equals
// another with the same bits. The tests rely on this to catch a wrong sign on a zero.
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
bool same_bits(float a, float b) { return bits_of(a) == bits_of(b); }
#endif

constexpr float FLT_MAX_VALUE = std::numeric_limits<float>::max();
// The smallest positive subnormal, 2^-149; adding it to any normal-sized term such as 8192 changes
// nothing after rounding.
constexpr float DENORM_MIN = std::numeric_limits<float>::denorm_min();

// std::to_string prints six decimals, so tiny numbers look like zero and neighbouring floats can
// look alike; the bit pattern tells them apart in a failure message.
std::string show(float x) { return std::to_string(x) + " (bits " + std::to_string(bits_of(x)) + ")"; }

// One row of the table. When overflow is true the call must raise the error, and msb and lsb are
// placeholders that are not compared.
struct ToDataEntryCase {
    float value;
    bool overflow;
    float msb;
    float lsb;
};

TEST(ValueToDataEntry, WorkedExamples) {
    // The sum value + 8192 is rounded to a float first. The MSB is the floor of that sum over 128,
    // while the LSB is the remainder of the sum rounded half to even. For 127.5 the sum is 8319.5:
    // the MSB is floor(64.99...) = 64, but the LSB comes from 8320 = 65 * 128 and is 0. For -0.5
    // the sum 8191.5 gives 63 and 0 in the same way. The remainder keeps the sign of the sum, so
    // -8193 gives -1 and -1.
    const std::vector<ToDataEntryCase> cases = {
        {0.0F, false, 64.0F, 0.0F},
        {1.0F, false, 64.0F, 1.0F},
        {-1.0F, false, 63.0F, 127.0F},
        {8191.0F, false, 127.0F, 127.0F},
        {-8192.0F, false, 0.0F, 0.0F},
        {8192.0F, false, 128.0F, 0.0F},
        {-8193.0F, false, -1.0F, -1.0F},
        {100.5F, false, 64.0F, 100.0F},
        {101.5F, false, 64.0F, 102.0F},
        {-0.5F, false, 63.0F, 0.0F},
        {127.5F, false, 64.0F, 0.0F},
        {-8192.5F, false, -1.0F, 0.0F},
        {1000000.0F, false, 7876.0F, 64.0F},
        {2147475328.0F, false, 16777215.0F, 0.0F},
        {2147475456.0F, true, 0.0F, 0.0F},
        {-2147491840.0F, false, -16777216.0F, 0.0F},
        {-2147492096.0F, true, 0.0F, 0.0F},
        {3000000000.0F, true, 0.0F, 0.0F},
        {-0.0F, false, 64.0F, 0.0F},
        {FLT_MAX_VALUE, true, 0.0F, 0.0F},
        {-FLT_MAX_VALUE, true, 0.0F, 0.0F},
        {std::numeric_limits<float>::infinity(), true, 0.0F, 0.0F},
        {DENORM_MIN, false, 64.0F, 0.0F},
        {-DENORM_MIN, false, 64.0F, 0.0F},
        {std::numeric_limits<float>::min(), false, 64.0F, 0.0F},
    };
    // The ties at 100.5 and 101.5 show the even rule: sums 8292.5 and 8293.5 become 8292 and 8294,
    // so the LSBs are 100 and 102. With -DENORM_MIN the sum rounds back to 8192, so the MSB is 64
    // and not 63.
    for (const ToDataEntryCase& c : cases) {
        SCOPED_TRACE("value " + show(c.value));
        if (c.overflow) {
            EXPECT_RUN_TIME_ERROR(value_to_data_entry(c.value), ErrorCode::Overflow);
            // An overflowing call yields no result, so the comparisons below must be skipped.
            continue;
        }
        const DataEntry result = value_to_data_entry(c.value);
        // Bit-for-bit: +0 is expected wherever the table says 0.
        EXPECT_TRUE(same_bits(result.msb, c.msb)) << "msb " << show(result.msb);
        EXPECT_TRUE(same_bits(result.lsb, c.lsb)) << "lsb " << show(result.lsb);
    }
}

// A NaN compares false with both limits, so a check written only as "above or below the limit"
// would let it through; it has to end in the same error as a number that is too large.
TEST(ValueToDataEntry, NotANumberIsAnOverflow) {
    EXPECT_RUN_TIME_ERROR(value_to_data_entry(std::numeric_limits<float>::quiet_NaN()), ErrorCode::Overflow);
}

TEST(ValueToDataEntry, ThirtyTwoBitLimitsOfTheRoundedSum) {
    // The largest single below 2^31 is 2147483520; the sum -2147483648 is the smallest accepted.
    EXPECT_TRUE(same_bits(value_to_data_entry(2147483520.0F - 8192.0F).lsb, 0.0F));
    // Here 8192 is added to a value already next to the limit: 2147483520 + 8192 = 2147491712,
    // which is past 2^31 - 1.
    EXPECT_RUN_TIME_ERROR(value_to_data_entry(2147483520.0F), ErrorCode::Overflow);
    // The sum is exactly -2^31, and -2147483648 / 128 = -16777216. The limits are not symmetric:
    // +2^31 is refused and -2^31 is accepted.
    EXPECT_EQ(value_to_data_entry(-2147483648.0F - 8192.0F).msb, -16777216.0F);
    // Floats just beyond -2^31 are 256 apart, so the next sum down is -2147483904, the first one
    // refused.
    EXPECT_RUN_TIME_ERROR(value_to_data_entry(std::nextafter(-2147483648.0F, -INFINITY) - 8192.0F),
                          ErrorCode::Overflow);
}

// One row for the opposite direction; value is compared only when overflow is false.
struct ToValueCase {
    float msb;
    float lsb;
    bool overflow;
    float value;
};

TEST(DataEntryToValue, WorkedExamples) {
    // The product is msb * 128, so this is the largest MSB that does not overflow by itself. The
    // next float up is 2^121, and 2^121 * 128 = 2^128 has no finite float.
    const float msb_limit = FLT_MAX_VALUE / 128.0F;  // exact: MSB * 128 is then the largest single
    // The result is msb * 128 + lsb - 8192, for example 1.5 * 128 + 2.5 - 8192 = -7997.5. Each
    // step is rounded on its own: FLT_MAX + 2^103 must overflow although subtracting 8192 from the
    // exact sum would bring it back below the tie. Fractions and bytes outside 0 to 127 are
    // accepted as they are.
    const std::vector<ToValueCase> cases = {
        {64.0F, 0.0F, false, 0.0F},
        {0.0F, 0.0F, false, -8192.0F},
        {127.0F, 127.0F, false, 8191.0F},
        {128.0F, 0.0F, false, 8192.0F},
        {1.5F, 2.5F, false, -7997.5F},
        {-1.0F, 0.0F, false, -8320.0F},
        {0.0F, 127.0F, false, -8065.0F},
        {1000000.0F, 0.0F, false, 127991808.0F},
        {1E+37F, 0.0F, true, 0.0F},
        {1E+37F, -1E+38F, true, 0.0F},
        {-1E+37F, 5.0F, true, 0.0F},
        {msb_limit, 0.0F, false, FLT_MAX_VALUE},
        {std::nextafter(msb_limit, INFINITY), 0.0F, true, 0.0F},
        // FLT_MAX plus half its last place is a tie that rounds to the even neighbour, 2^128.
        {msb_limit, 0x1p103F, true, 0.0F},
        {msb_limit, 0x1.fffffep102F, false, FLT_MAX_VALUE},
        {-msb_limit, -0x1p103F, true, 0.0F},
        {msb_limit, -FLT_MAX_VALUE, false, -8192.0F},
        {0.0F, FLT_MAX_VALUE, false, FLT_MAX_VALUE},
        {0.0F, -FLT_MAX_VALUE, false, -FLT_MAX_VALUE},
        {DENORM_MIN, DENORM_MIN, false, -8192.0F},
        {-0.0F, -0.0F, false, -8192.0F},
        {std::numeric_limits<float>::infinity(), 0.0F, true, 0.0F},
        {0.0F, std::numeric_limits<float>::quiet_NaN(), true, 0.0F},
    };
    for (const ToValueCase& c : cases) {
        SCOPED_TRACE("msb " + show(c.msb) + " lsb " + show(c.lsb));
        if (c.overflow) {
            EXPECT_RUN_TIME_ERROR(data_entry_to_value(c.msb, c.lsb), ErrorCode::Overflow);
            continue;
        }
        const float value = data_entry_to_value(c.msb, c.lsb);
        // Compared by bits, so a result of -0 where the table says 0 would fail.
        EXPECT_TRUE(same_bits(value, c.value)) << "value " << show(value);
    }
}

// For whole values from -8192 to 8191 the two conversions are exact inverses, and both bytes are
// whole numbers from 0 to 127. Outside that range the table above shows bytes such as 128 or -1.
TEST(ValueArithmetic, EveryActualValueRoundTripsThroughBytesInRange) {
    for (int v = -8192; v <= 8191; ++v) {
        const DataEntry data = value_to_data_entry(static_cast<float>(v));
        ASSERT_TRUE(data.msb >= 0.0F && data.msb <= 127.0F && data.msb == std::floor(data.msb)) << v;
        ASSERT_TRUE(data.lsb >= 0.0F && data.lsb <= 127.0F && data.lsb == std::floor(data.lsb)) << v;
        // -0 >= 0 is true, so the range checks above cannot see a negative zero; only the sign bit
        // shows it.
        ASSERT_FALSE(std::signbit(data.msb) || std::signbit(data.lsb)) << v;
        ASSERT_TRUE(same_bits(data_entry_to_value(data.msb, data.lsb), static_cast<float>(v))) << v;
    }
}

// A negative zero equals zero in comparisons but has other bits and can print with a minus sign,
// so both conversions must give +0.
TEST(ValueArithmetic, NegativeZeroNeverComesOut) {
    // Values around -8192 sum to tiny and zero numbers; values around 0 give LSB 0.
    std::vector<float> values = {-8192.0F, -0.0F, 0.0F, -128.0F, -8192.0F + 0x1p-11F, -8192.0F - 0x1p-10F};
    // 0.25 is a power of two and every step is exact, so v reaches 8.0 without drift and the
    // quarters and halves near -8192 and 0 are hit exactly.
    for (float v = -8200.0F; v <= 8.0F; v += 0.25F) values.push_back(v);
    for (const float v : values) {
        SCOPED_TRACE(show(v));
        const DataEntry data = value_to_data_entry(v);
        // Tests for zero first, since a sign bit on a nonzero MSB is right for values below -8192.
        EXPECT_FALSE(data.msb == 0.0F && std::signbit(data.msb));
        EXPECT_FALSE(data.lsb == 0.0F && std::signbit(data.lsb));
    }
    EXPECT_FALSE(std::signbit(data_entry_to_value(64.0F, 0.0F)));
    EXPECT_FALSE(std::signbit(data_entry_to_value(64.0F, -0.0F)));
    // -0 * 128 is -0, adding 8192 gives 8192, and 8192 - 8192 is +0 under round-to-nearest.
    EXPECT_FALSE(std::signbit(data_entry_to_value(-0.0F, 8192.0F)));
}

#ifndef ZANDREL_WITHOUT_GMP  // the exact references need GMP, which the Windows build lacks
// A random finite single: every bit pattern is equally likely, so huge, tiny, subnormal and
// negative numbers all come up.
float random_finite(std::mt19937& random) {
    // Draws again for infinities and NaNs, which are the patterns with all exponent bits set, one
    // in 256; the loop therefore ends after very few draws.
    for (;;) {
        const float x = from_bits(static_cast<std::uint32_t>(random()));
        if (std::isfinite(x)) return x;
    }
}

// A random single where the conversions do their interesting work: near the 14-bit range, near
// halves, near the 32-bit limits.
float random_near_range(std::mt19937& random) {
    // Each of the four kinds is equally likely.
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(random)) {
    case 0: return std::uniform_real_distribution<float>(-20000.0F, 20000.0F)(random);
    // Half of a whole number is exact in a float here, so odd draws land on a rounding tie: 201 /
    // 2 = 100.5.
    case 1: return static_cast<float>(std::uniform_int_distribution<int>(-40000, 40000)(random)) / 2.0F;
    case 2:
        // The interval encloses 2^31 = 2147483648, so samples fall on both sides of the overflow
        // limit, with either sign.
        return std::uniform_real_distribution<float>(2.1E9F, 2.2E9F)(random) * (random() % 2 ? 1.0F : -1.0F);
    // Magnitudes up to 2^-20 vanish when added to 8192, whose neighbouring floats are about 2^-10
    // away.
    default: return std::uniform_real_distribution<float>(-1.0F, 1.0F)(random) * 0x1p-20F;
    }
}

// Messages are only built for a mismatch: the samples are many.
void expect_matches_reference(float value) {
    // The expected result is worked out first, because it decides whether the call below must
    // raise the error or return a pair.
    const reference::ExactDataEntry expected = reference::value_to_data_entry(value);
    if (expected.overflow) {
        ASSERT_RUN_TIME_ERROR(value_to_data_entry(value), ErrorCode::Overflow) << "value " << show(value);
        return;
    }
    const DataEntry got = value_to_data_entry(value);
    // A failed assertion leaves only this helper, not the test that called it, so the loop there
    // goes on with the next sample.
    ASSERT_TRUE(same_bits(got.msb, expected.msb) && same_bits(got.lsb, expected.lsb))
        << "value " << show(value) << ": msb " << show(got.msb) << " lsb " << show(got.lsb)
        << ", expected msb " << show(expected.msb) << " lsb " << show(expected.lsb);
}

TEST(ValueToDataEntry, MatchesTheExactReferenceOnRandomSamples) {
    // The fixed seed repeats the same engine output on every run, so a failing sample can be
    // reproduced. The standard fixes the engine's sequence but not the algorithms of the
    // distributions, so samples made through those can differ between standard libraries.
    std::mt19937 random(20240611);
    for (int i = 0; i < 30000; ++i) expect_matches_reference(random_finite(random));
    for (int i = 0; i < 30000; ++i) expect_matches_reference(random_near_range(random));
}

void expect_value_matches_reference(float msb, float lsb) {
    // The reference reports overflow as a flag, whereas the tested function raises a run-time
    // error; the two branches translate between them.
    const reference::ExactSingle expected = reference::data_entry_to_value(msb, lsb);
    if (expected.overflow) {
        ASSERT_RUN_TIME_ERROR(data_entry_to_value(msb, lsb), ErrorCode::Overflow)
            << "msb " << show(msb) << " lsb " << show(lsb);
        return;
    }
    const float got = data_entry_to_value(msb, lsb);
    ASSERT_TRUE(same_bits(got, expected.value)) << "msb " << show(msb) << " lsb " << show(lsb) << ": "
                                                << show(got) << ", expected " << show(expected.value);
}

TEST(DataEntryToValue, MatchesTheExactReferenceOnRandomSamples) {
    std::mt19937 random(7);
    for (int i = 0; i < 30000; ++i)
        expect_value_matches_reference(random_finite(random), random_finite(random));
    for (int i = 0; i < 30000; ++i) {
        expect_value_matches_reference(random_near_range(random), random_near_range(random));
    }
    // Near the overflow threshold of the product and of the sum.
    const float limit = FLT_MAX_VALUE / 128.0F;
    // Independent random pairs would almost never meet the threshold, so these are built around
    // it.
    for (int i = 0; i < 10000; ++i) {
        // Consecutive bit patterns of positive floats are consecutive floats. This picks one from
        // 64 steps below the limit to 63 above: above it the product alone overflows, and at the
        // limit itself the LSB decides.
        const float msb = from_bits(bits_of(limit) - 64 + static_cast<std::uint32_t>(random() % 128));
        // From 8 steps below 2^103 to 7 above. Next to a product of FLT_MAX, 2^103 is exactly the
        // tie that rounds up to 2^128.
        const float lsb = from_bits(bits_of(0x1p103F) - 8 + static_cast<std::uint32_t>(random() % 16));
        // The signs are drawn separately, so the LSB may push the product over the limit or pull
        // it back.
        expect_value_matches_reference(random() % 2 ? msb : -msb, random() % 2 ? lsb : -lsb);
    }
}

// The sweep tool trusts the integer reference; it must agree with the rational one.
TEST(ArithmeticReference, IntegerAndRationalReferencesAgree) {
    std::mt19937 random(99);
    for (int i = 0; i < 30000; ++i) {
        // Odd rounds take any finite bit pattern, even rounds a value near the limits and ties.
        const float value = i % 2 ? random_finite(random) : random_near_range(random);
        const reference::ExactDataEntry a = reference::value_to_data_entry(value);
        const reference::ExactDataEntry b = reference::value_to_data_entry_integer(value);
        ASSERT_EQ(a.overflow, b.overflow) << show(value);
        // Both agree on the overflow by now, and an overflow carries no bytes to compare.
        if (a.overflow) continue;
        ASSERT_TRUE(same_bits(a.msb, b.msb) && same_bits(a.lsb, b.lsb)) << show(value);
    }
}

// Checks the rounding that the references themselves rest on, with rationals whose nearest float
// is known by hand. The rows cover ties at the top of the range, at 2^24 and among the subnormals.
TEST(ArithmeticReference, RoundsRationalsToNearestEven) {
    struct Case {
        mpq_class exact;
        bool overflow;
        float value;
    };
    const mpq_class two_128 = mpq_class(mpz_class(1) << 128);
    const mpq_class two_103 = mpq_class(mpz_class(1) << 103);
    // Half the smallest subnormal. GMP expects fractions in lowest terms and this constructor does
    // not reduce them, which 1 over a power of two already satisfies.
    const mpq_class two_minus_150(mpz_class(1), mpz_class(1) << 150);
    // Floats above 2^24 = 16777216 are 2 apart, so 16777217 and 16777219 are ties. 3 * 2^-150 is
    // one and a half subnormals, a tie that goes to two. Taking 1/1000 off the topmost tie is
    // enough to bring it back to the largest float.
    const std::vector<Case> cases = {
        {mpq_class(0), false, 0.0F},
        {mpq_class(16777217), false, 16777216.0F},  // tie: down to the even significand
        {mpq_class(16777219), false, 16777220.0F},  // tie: up to the even significand
        {mpq_class(-16777217), false, -16777216.0F},
        {mpq_class(1, 3), false, 0x1.555556p-2F},
        {mpq_class(-2, 3), false, -0x1.555556p-1F},
        {two_128 - two_103, true, 0.0F},  // the tie above the largest single goes to 2^128
        {two_128 - two_103 - mpq_class(1, 1000), false, FLT_MAX_VALUE},
        {two_minus_150, false, 0.0F},                // tie between 0 and the smallest subnormal
        {3 * two_minus_150, false, 2 * DENORM_MIN},  // tie up to the even subnormal
        {-two_minus_150 - mpq_class(1, mpz_class(1) << 200), false, -DENORM_MIN},
        {mpq_class(8191.5), false, 8191.5F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exact.get_str());
        const reference::ExactSingle got = reference::round_to_single(c.exact);
        ASSERT_EQ(got.overflow, c.overflow);
        // The value of an overflowed result means nothing, so it is compared only for finite
        // cases.
        if (!c.overflow) {
            EXPECT_TRUE(same_bits(got.value, c.value)) << show(got.value);
        }
    }
    // 8292.5 and 8293.5 are the sums behind the worked values 100.5 and 101.5. The negative ties
    // also go to the even neighbour: -0.5 to 0 and -1.5 to -2.
    EXPECT_EQ(reference::round_half_even(mpq_class(8292.5)), 8292);
    EXPECT_EQ(reference::round_half_even(mpq_class(8293.5)), 8294);
    EXPECT_EQ(reference::round_half_even(mpq_class(-0.5)), 0);
    EXPECT_EQ(reference::round_half_even(mpq_class(-1.5)), -2);
}
#endif

}  // namespace
}  // namespace zandrel
