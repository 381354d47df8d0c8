// Tests of the 7-bit bytes: every value and every pair agree with the screens' arithmetic.
#include "base/seven_bit.hpp"

#include <gtest/gtest.h>

#include "base/value_arithmetic.hpp"

namespace zandrel {
namespace {

// Compares the whole-number conversions between a value and its two 7-bit bytes with the float
// conversions the screens use. One test runs over every value and another over every byte pair, so
// both directions are covered without sampling. Reading a pair as an unsigned number must give the
// value plus 8192, and parameter numbers use that same unsigned reading.
TEST(SevenBit, EveryValueHasTheDScreensBytesAndComesBack) {
    for (int value = LOWEST_VALUE; value <= HIGHEST_VALUE; ++value) {
        const BytePair bytes = value_bytes(value);
        const DataEntry screen = value_to_data_entry(static_cast<float>(value));
        ASSERT_EQ(bytes.msb, screen.msb) << value;
        ASSERT_EQ(bytes.lsb, screen.lsb) << value;
        ASSERT_LE(bytes.msb, HIGHEST_DATA_BYTE) << value;
        ASSERT_LE(bytes.lsb, HIGHEST_DATA_BYTE) << value;
        ASSERT_EQ(pair_value(bytes), value);
        ASSERT_EQ(pair_number(bytes), value + 8192);
    }
}

// The bytes stay whole numbers on one side and pass through float arithmetic on the other; all the
// values are small enough for a float to hold exactly, so equality is the right test.
TEST(SevenBit, EveryPairHasTheAScreensValue) {
    for (int msb = 0; msb <= HIGHEST_DATA_BYTE; ++msb) {
        for (int lsb = 0; lsb <= HIGHEST_DATA_BYTE; ++lsb) {
            const BytePair pair{static_cast<std::uint8_t>(msb), static_cast<std::uint8_t>(lsb)};
            const float screen = data_entry_to_value(static_cast<float>(msb), static_cast<float>(lsb));
            ASSERT_EQ(static_cast<float>(pair_value(pair)), screen) << msb << ":" << lsb;
        }
    }
}

TEST(SevenBit, ParameterNumbersAreTimes128NotTimes127) {
    struct Case {
        int number;
        BytePair bytes;
    };
    // 1624 = 12 * 128 + 88 gives {12, 88}; a factor of 127 would give {12, 100} instead. 127 and
    // 128 sit on either side of the first carry into the MSB.
    const Case cases[] = {{0, {0, 0}},      {127, {0, 127}},   {128, {1, 0}},
                          {1624, {12, 88}}, {16256, {127, 0}}, {16383, {127, 127}}};
    for (const Case& c : cases) {
        EXPECT_EQ(parameter_bytes(c.number), c.bytes) << c.number;
        EXPECT_EQ(pair_number(c.bytes), c.number) << c.number;
    }
    for (int number = 0; number <= HIGHEST_PARAMETER; ++number) {
        ASSERT_EQ(pair_number(parameter_bytes(number)), number);
    }
}

TEST(SevenBit, WorkedValues) {
    EXPECT_EQ(value_bytes(0), (BytePair{64, 0}));
    EXPECT_EQ(value_bytes(-1), (BytePair{63, 127}));
    // -100 + 8192 = 8092 = 63 * 128 + 28.
    EXPECT_EQ(value_bytes(-100), (BytePair{63, 28}));
    EXPECT_EQ(value_bytes(-8192), (BytePair{0, 0}));
    EXPECT_EQ(value_bytes(8191), (BytePair{127, 127}));
    EXPECT_EQ(pair_value({0, 127}), -8065);
}

}  // namespace
}  // namespace zandrel
