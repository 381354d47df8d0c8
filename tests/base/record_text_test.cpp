// The record of a conversion: its bytes from the three numbers, its lines for the screen, and the
// longest record that the results file's buffer is sized for.
#include "base/record_text.hpp"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/number_format.hpp"

namespace zandrel {
namespace {

TEST(RecordText, EachNumberInTheNumberFormatWithItsSpaceAndLineEnd) {
    const struct {
        float value, msb, lsb;
        std::string bytes;
    } cases[] = {
        {100.0F, 64.0F, 100.0F,
         "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n"},
        {-8192.0F, 0.0F, 0.0F,
         "Actual NRPN Value =-8192 \r\nData Entry MSB # = 0 \r\nData Entry LSB # = 0 \r\n\r\n"},
        {2147475328.0F, 16777215.0F, 0.0F,
         "Actual NRPN Value = 2.147475E+09 \r\nData Entry MSB # = 1.677722E+07 \r\nData Entry LSB # = 0 "
         "\r\n\r\n"},
        {8191.992F, -0.0F, 0.5F,
         "Actual NRPN Value = 8191.992 \r\nData Entry MSB # = 0 \r\nData Entry LSB # = .5 \r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(record_text(c.value, c.msb, c.lsb), c.bytes);
    }
    EXPECT_EQ(record_text(100.0F, 64.0F, 100.0F).size(), 77U);
}

// The screen shows the record's own lines: split at CR LF, joined again they are the record.
TEST(RecordText, TheLinesAreTheRecordSplitAtItsLineEnds) {
    const std::string record = record_text(-1.0F, 63.0F, 127.0F);
    const auto lines = record_lines(record);
    EXPECT_EQ(lines[0], "Actual NRPN Value =-1 ");
    EXPECT_EQ(lines[1], "Data Entry MSB # = 63 ");
    EXPECT_EQ(lines[2], "Data Entry LSB # = 127 ");
    EXPECT_EQ(lines[3], "");
    std::string joined;
    for (const std::string_view line : lines) (joined += line) += "\r\n";
    EXPECT_EQ(joined, record);
}

// No number text is longer than the one the buffer is sized for, and three of those make the
// longest record: each line whole, never cut or wrapped.
TEST(RecordText, TheLongestRecordIsTheOneTheBufferHolds) {
    const float longest = -1.234568E-05F;
    EXPECT_EQ(format_number(longest).size(), LONGEST_NUMBER_FORMAT);
    const std::string record = record_text(longest, longest, longest);
    EXPECT_EQ(record.size(), LONGEST_RECORD);
    EXPECT_EQ(record_lines(record)[0], "Actual NRPN Value =-1.234568E-05 ");
    EXPECT_EQ(record_lines(record)[2], "Data Entry LSB # =-1.234568E-05 ");
    const float extremes[] = {-FLT_MAX,
                              FLT_MAX,
                              -FLT_MIN,
                              -std::numeric_limits<float>::denorm_min(),
                              -0.1234567F,
                              -1234567.0F,
                              -9999999.0F,
                              std::nextafter(-1.0F, 0.0F),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    for (const float number : extremes) {
        SCOPED_TRACE(number);
        EXPECT_LE(format_number(number).size(), LONGEST_NUMBER_FORMAT);
        EXPECT_LE(record_text(number, number, number).size(), LONGEST_RECORD);
    }
}

}  // namespace
}  // namespace zandrel
