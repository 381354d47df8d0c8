// Tests of the conversions for scripts: each mode's forms and refusals, and the rows' bytes.
#include "base/conversion_rows.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// Checks how typed numbers become output rows, comparing whole strings so that padding, field
// order and line ends count too. Entries run through convert_entry and then append_row, and a
// refusal becomes a string of its own, so one table can hold both outcomes. Settings received from
// a device are built by hand and go through append_setting_row instead.
std::string row(RowFormat format, ConversionMode mode, std::string_view entry) {
    const ConvertedEntry converted = convert_entry(mode, entry);
    if (!converted.conversion) return "refused: " + converted.refusal;
    std::string out;
    append_row(out, format, *converted.conversion);
    return out;
}

struct Case {
    ConversionMode mode;
    const char* entry;
    std::string text;  // the text row, or "refused: " and the reason
};

TEST(ConversionRows, EachModeTakesItsFormsAndRefusesTheOthers) {
    using enum ConversionMode;
    // The value rows share one sum: -100 + 8192 = 8092, and 8092 = 63 * 128 + 28, which gives MSB
    // 63 and LSB 28. A parameter has no offset: 1624 = 12 * 128 + 88. The same text can pass in
    // one mode and fail in another: "64:0" is refused where bytes are the result, and "64" where a
    // value is.
    const std::vector<Case> cases = {
        {Any, "-100", "value  -100  MSB  63 0x3F  LSB  28 0x1C  unsigned  8092\n"},
        {Any, "63:28", "value  -100  MSB  63 0x3F  LSB  28 0x1C  unsigned  8092\n"},
        {Any, "63 28", "value  -100  MSB  63 0x3F  LSB  28 0x1C  unsigned  8092\n"},
        {Any, "-8192", "value -8192  MSB   0 0x00  LSB   0 0x00  unsigned     0\n"},
        {Any, "127:127", "value  8191  MSB 127 0x7F  LSB 127 0x7F  unsigned 16383\n"},
        {Any, "8192", "refused: out of range (-8192 to 8191)"},
        {Any, "64:128", "refused: LSB out of range (0 to 127)"},
        {ToBytes, "0x40", "value    64  MSB  64 0x40  LSB  64 0x40  unsigned  8256\n"},
        {ToBytes, "64:0", "refused: not a number"},
        {ToBytes, "0.5", "refused: not a whole number"},
        {ToValue, "0:127", "value -8065  MSB   0 0x00  LSB 127 0x7F  unsigned   127\n"},
        {ToValue, "64", "refused: LSB not a number"},
        {Parameter, "1624", "parameter  1624  MSB  12 0x0C  LSB  88 0x58\n"},
        {Parameter, "12:88", "parameter  1624  MSB  12 0x0C  LSB  88 0x58\n"},
        {Parameter, "&H3FFF", "parameter 16383  MSB 127 0x7F  LSB 127 0x7F\n"},
        {Parameter, "&HFFFF", "refused: out of range (0 to 16383)"},  // 16-bit signed: -1
        {Parameter, "0x3FFF", "parameter 16383  MSB 127 0x7F  LSB 127 0x7F\n"},
        {Parameter, "16384", "refused: out of range (0 to 16383)"},
        {Parameter, "-1", "refused: out of range (0 to 16383)"},
    };
    for (const Case& c : cases) {
        // The entry is printed on failure because every case runs through this one line.
        EXPECT_EQ(row(RowFormat::Text, c.mode, c.entry), c.text) << c.entry;
    }
}

TEST(ConversionRows, CsvAndJsonCarryTheSameFields) {
    using enum ConversionMode;
    // The header depends on what the row describes, not on the form typed: both value modes share
    // one, while a parameter has no unsigned column.
    EXPECT_EQ(row_header(RowFormat::Csv, Any), "value,msb,lsb,msb_hex,lsb_hex,unsigned\n");
    EXPECT_EQ(row_header(RowFormat::Csv, ToValue), "value,msb,lsb,msb_hex,lsb_hex,unsigned\n");
    EXPECT_EQ(row_header(RowFormat::Csv, Parameter), "parameter,msb,lsb,msb_hex,lsb_hex\n");
    // Text and JSON rows name their fields themselves, so their header is empty rather than a
    // blank line.
    EXPECT_EQ(row_header(RowFormat::Text, Any), "");
    EXPECT_EQ(row_header(RowFormat::Json, Any), "");
    EXPECT_EQ(row(RowFormat::Csv, Any, "-100"), "-100,63,28,0x3F,0x1C,8092\n");
    EXPECT_EQ(row(RowFormat::Csv, Parameter, "1624"), "1624,12,88,0x0C,0x58\n");
    // The hex fields are quoted because JSON has no hexadecimal numbers; the decimal ones stay
    // plain numbers.
    EXPECT_EQ(row(RowFormat::Json, Any, "-100"),
              R"({"value":-100,"msb":63,"lsb":28,"msb_hex":"0x3F","lsb_hex":"0x1C","unsigned":8092})"
              "\n");
    EXPECT_EQ(row(RowFormat::Json, Parameter, "1624"),
              R"({"parameter":1624,"msb":12,"lsb":88,"msb_hex":"0x0C","lsb_hex":"0x58"})"
              "\n");
}

}  // namespace
}  // namespace zandrel

namespace zandrel {
namespace {

TEST(ConversionRows, ASettingADeviceSent) {
    // The parameter bytes 12 and 88 make 1624, and the data bytes 63 and 28 make 8092 - 8192 =
    // -100, so the rows agree with the conversion tests above.
    ReceivedSetting setting;
    setting.channel = 3;
    setting.parameter_msb = 12;
    setting.parameter_lsb = 88;
    setting.data_msb = 63;
    setting.data_lsb = 28;
    // Captures the setting by reference, so a later call sees fields changed after this line.
    // Within this test it hides the function of the same name.
    const auto row = [&](RowFormat format) {
        std::string out;
        append_setting_row(out, format, setting);
        return out;
    };
    EXPECT_EQ(row(RowFormat::Text), "channel 3  NRPN 1624 (12:88)  MSB 63  LSB 28  value -100\n");
    EXPECT_EQ(setting_header(RowFormat::Csv),
              "channel,kind,parameter,parameter_msb,parameter_lsb,value,msb,lsb,msb_hex,lsb_hex,unsigned\n");
    EXPECT_EQ(row(RowFormat::Csv), "3,NRPN,1624,12,88,-100,63,28,0x3F,0x1C,8092\n");
    EXPECT_EQ(row(RowFormat::Json),
              R"({"channel":3,"kind":"NRPN","parameter":1624,"parameter_msb":12,"parameter_lsb":88,)"
              R"("value":-100,"msb":63,"lsb":28,"msb_hex":"0x3F","lsb_hex":"0x1C","unsigned":8092})"
              "\n");
    // Only the kind may change with this flag; number, bytes and value stay as they were.
    setting.registered = true;
    EXPECT_EQ(row(RowFormat::Csv), "3,RPN,1624,12,88,-100,63,28,0x3F,0x1C,8092\n");
}

}  // namespace
}  // namespace zandrel
