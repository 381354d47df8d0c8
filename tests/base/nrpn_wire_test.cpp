// The NRPN messages and the receiver's rules as tables of bytes.
#include "base/nrpn_wire.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks both directions of the parameter protocol: the control changes built for an address and a
// value, and the settings a receiver reads back from such bytes. Sent messages are flattened into
// one byte list for comparison, while received settings are compared as their printed
// descriptions. The receiver keeps state between messages, so the order of the bytes in a table is
// part of each case.
Bytes flatten(const std::vector<ControlChange>& messages) {
    Bytes bytes;
    for (const ControlChange& message : messages) bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

TEST(NrpnMessages, ParameterThenDataEntryMsbThenLsb) {
    struct Case {
        NrpnAddress address;
        int value;
        Bytes bytes;
    };
    // The first row traced: channel 3 gives status B2, as the low half counts from 0; 1624 = 12 *
    // 128 + 88; -100 + 8192 = 8092 = 63 * 128 + 28. The rows for 127 and 128 sit on either side of
    // the carry into the parameter's MSB. With the address's last field true the messages stop
    // after controller 6, so the LSB 28 is not sent.
    const std::vector<Case> cases{
        {{3, 1624, false}, -100, {0xB2, 99, 12, 0xB2, 98, 88, 0xB2, 6, 63, 0xB2, 38, 28}},
        {{1, 0, false}, 0, {0xB0, 99, 0, 0xB0, 98, 0, 0xB0, 6, 64, 0xB0, 38, 0}},
        {{16, 16383, false}, 8191, {0xBF, 99, 127, 0xBF, 98, 127, 0xBF, 6, 127, 0xBF, 38, 127}},
        {{1, 128, false}, -8192, {0xB0, 99, 1, 0xB0, 98, 0, 0xB0, 6, 0, 0xB0, 38, 0}},
        {{1, 127, false}, -1, {0xB0, 99, 0, 0xB0, 98, 127, 0xB0, 6, 63, 0xB0, 38, 127}},
        {{2, 1624, true}, -100, {0xB1, 99, 12, 0xB1, 98, 88, 0xB1, 6, 63}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flatten(nrpn_messages(c.address, value_bytes(c.value))), c.bytes)
            << "value " << c.value << " parameter " << c.address.parameter;
    }
}

// Controllers 101 and 100 both at 127 select no parameter; channels 1 and 16 are the ends of the
// status range, B0 and BF.
TEST(NrpnMessages, NullSelectionOnTheChannel) {
    EXPECT_EQ(flatten(null_selection(1)), (Bytes{0xB0, 101, 127, 0xB0, 100, 127}));
    EXPECT_EQ(flatten(null_selection(16)), (Bytes{0xBF, 101, 127, 0xBF, 100, 127}));
}

TEST(NrpnMessages, WhatTheWireCannotCarryOfTheScreensNumbers) {
    struct Case {
        float number;
        // The refusal expected when the number is taken as a value (-8192 to 8191) and as a byte
        // (0 to 127); empty means that it fits.
        std::optional<Refusal> value, byte;
    };
    constexpr auto OUT = Refusal::OutOfRange;
    constexpr auto NOT_WHOLE = Refusal::NotWhole;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Range is judged before wholeness: -0.5 lies inside the value range and is refused there as
    // not whole, but as a byte it is already below 0. NaN counts as out of range, and negative
    // zero passes as 0.
    for (const Case& c : std::vector<Case>{{0, {}, {}},
                                           {-0.0F, {}, {}},
                                           {127, {}, {}},
                                           {128, {}, OUT},
                                           {-1, {}, OUT},
                                           {-8192, {}, OUT},
                                           {8191, {}, OUT},
                                           {-8193, OUT, OUT},
                                           {8192, OUT, OUT},
                                           {1e30F, OUT, OUT},
                                           {nan, OUT, OUT},
                                           {100.5F, NOT_WHOLE, NOT_WHOLE},
                                           {-0.5F, NOT_WHOLE, OUT}}) {
        EXPECT_EQ(value_off_the_wire(c.number), c.value) << c.number;
        EXPECT_EQ(byte_off_the_wire(c.number), c.byte) << c.number;
    }
}

// Feeds a byte table, three bytes a message, and describes what comes out.
std::vector<std::string> receive(const Bytes& bytes) {
    // One receiver serves the whole table, so a selection made by early messages still holds for
    // later ones.
    NrpnReceiver receiver;
    std::vector<std::string> lines;
    // The bound leaves out a last group of fewer than three bytes instead of reading past the end.
    for (std::size_t at = 0; at + 3 <= bytes.size(); at += 3) {
        const std::span<const std::uint8_t> message(bytes.data() + at, 3);
        // Selections and passed-over messages return nothing, so only messages that yield a
        // setting add a line.
        if (const auto setting = receiver.feed(message)) lines.push_back(describe_setting(*setting));
    }
    return lines;
}

TEST(NrpnReceiver, ReadsWhatADeviceSends) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> lines;
    };
    // Controller 6 reports at once with LSB 0, so a full message gives two lines, first -128 and
    // then -100. A step carries across the bytes: 63:127 is 8191, one more is 8192, or 64:0 with
    // value 0. At 127:127 an increment yields no line. When an NRPN byte follows an RPN selection,
    // the other byte starts from 0, so 2:0 gives 256 and not 259.
    const std::vector<Case> cases{
        {"a whole message",
         {0xB2, 99, 12, 0xB2, 98, 88, 0xB2, 6, 63, 0xB2, 38, 28},
         {"channel 3  NRPN 1624 (12:88)  MSB 63  LSB 0  value -128",
          "channel 3  NRPN 1624 (12:88)  MSB 63  LSB 28  value -100"}},
        {"the selection holds for the next values",
         {0xB0, 99, 0, 0xB0, 98, 5, 0xB0, 6, 64, 0xB0, 6, 65},
         {"channel 1  NRPN 5 (0:5)  MSB 64  LSB 0  value 0", "channel 1  NRPN 5 (0:5)  MSB 65  LSB 0  value 128"}},
        {"CC 38 without a CC 6 before it is passed over",
         {0xB0, 99, 0, 0xB0, 98, 5, 0xB0, 38, 9},
         {}},
        {"data without a selection is passed over", {0xB0, 6, 64, 0xB0, 38, 1}, {}},
        {"the null selection ends it",
         {0xB0, 99, 0, 0xB0, 98, 5, 0xB0, 101, 127, 0xB0, 100, 127, 0xB0, 6, 64},
         {}},
        {"increments and decrements step the 14-bit value",
         {0xB0, 99, 1, 0xB0, 98, 2, 0xB0, 6, 63, 0xB0, 38, 127, 0xB0, 96, 0, 0xB0, 97, 0, 0xB0, 97, 0},
         {"channel 1  NRPN 130 (1:2)  MSB 63  LSB 0  value -128",
          "channel 1  NRPN 130 (1:2)  MSB 63  LSB 127  value -1", "channel 1  NRPN 130 (1:2)  MSB 64  LSB 0  value 0",
          "channel 1  NRPN 130 (1:2)  MSB 63  LSB 127  value -1",
          "channel 1  NRPN 130 (1:2)  MSB 63  LSB 126  value -2"}},
        {"no step beyond either end",
         {0xB0, 99, 0, 0xB0, 98, 0, 0xB0, 6, 127, 0xB0, 38, 127, 0xB0, 96, 0},
         {"channel 1  NRPN 0 (0:0)  MSB 127  LSB 0  value 8064",
          "channel 1  NRPN 0 (0:0)  MSB 127  LSB 127  value 8191"}},
        {"an RPN is shown as RPN",
         {0xB0, 101, 0, 0xB0, 100, 0, 0xB0, 6, 2},
         {"channel 1  RPN 0 (0:0)  MSB 2  LSB 0  value -7936"}},
        {"channels keep their own selections",
         {0xB0, 99, 0, 0xB0, 98, 1, 0xB1, 99, 0, 0xB1, 98, 2, 0xB0, 6, 64, 0xB1, 6, 64},
         {"channel 1  NRPN 1 (0:1)  MSB 64  LSB 0  value 0", "channel 2  NRPN 2 (0:2)  MSB 64  LSB 0  value 0"}},
        {"other traffic passes over and leaves the selection",
         {0xB0, 99, 0, 0xB0, 98, 1, 0xB0, 7, 100, 0x90, 60, 100, 0x80, 60, 0, 0xE0, 0, 64, 0xB0, 6, 64},
         {"channel 1  NRPN 1 (0:1)  MSB 64  LSB 0  value 0"}},
        {"a new selection starts without data",
         {0xB0, 99, 0, 0xB0, 98, 1, 0xB0, 6, 64, 0xB0, 98, 2, 0xB0, 38, 5},
         {"channel 1  NRPN 1 (0:1)  MSB 64  LSB 0  value 0"}},
        {"an NRPN after an RPN does not keep the RPN's other byte",
         {0xB0, 101, 0, 0xB0, 100, 3, 0xB0, 99, 2, 0xB0, 6, 64},
         {"channel 1  NRPN 256 (2:0)  MSB 64  LSB 0  value 0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(receive(c.bytes), c.lines) << c.what;
}

TEST(NrpnReceiver, PassesOverWhatIsNotOneControlChange) {
    NrpnReceiver receiver;
    // A valid selection comes first; without it the messages below would be passed over for want
    // of a parameter, and the test would prove nothing about their form.
    const Bytes select{0xB0, 99, 0, 0xB0, 98, 1};
    receiver.feed(std::span(select).first(3));
    receiver.feed(std::span(select).last(3));
    const Bytes too_short{0xB0, 6};
    const Bytes too_long{0xB0, 6, 64, 0};
    // 0x80 is 128, one above the largest data byte.
    const Bytes data_above_127{0xB0, 6, 0x80};
    // Three bytes long like a control change, so its length alone cannot rule it out.
    const Bytes sysex{0xF0, 0x7E, 0xF7};
    for (const Bytes& message : {too_short, too_long, data_above_127, sysex})
        EXPECT_EQ(receiver.feed(message), std::nullopt);
    const Bytes data{0xB0, 6, 64};
    // The same controller with a valid byte now reports, which shows that the refused messages
    // left the selection in place.
    EXPECT_TRUE(receiver.feed(data).has_value());
}

}  // namespace
}  // namespace zandrel
