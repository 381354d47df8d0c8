// NRPN on the wire: the controller messages that carry one setting to a device, and the
// receiver's rules that read the settings back out of what a device sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/seven_bit.hpp"
#include "base/whole_entry.hpp"

namespace zandrel {

// The controllers of a parameter selection and its data.
inline constexpr std::uint8_t CC_DATA_ENTRY_MSB = 6;
inline constexpr std::uint8_t CC_DATA_ENTRY_LSB = 38;
inline constexpr std::uint8_t CC_DATA_INCREMENT = 96;
inline constexpr std::uint8_t CC_DATA_DECREMENT = 97;
inline constexpr std::uint8_t CC_NRPN_LSB = 98;
inline constexpr std::uint8_t CC_NRPN_MSB = 99;
inline constexpr std::uint8_t CC_RPN_LSB = 100;
inline constexpr std::uint8_t CC_RPN_MSB = 101;
// 101/100 = 127/127 selects no parameter: it closes a selection.
inline constexpr std::uint8_t NULL_PARAMETER_BYTE = 127;

inline constexpr int MIDI_CHANNELS = 16;
inline constexpr WholeRange CHANNEL_RANGE{1, MIDI_CHANNELS};

// A control change: status byte 0xB0 + channel - 1, controller, value.
using ControlChange = std::array<std::uint8_t, 3>;

// Where a setting goes: a channel 1..16 and a parameter number 0..16383 (MSB x 128 + LSB).
struct NrpnAddress {
    int channel = 1;
    int parameter = 0;
    bool msb_only = false;  // no CC 38: for devices that take 7-bit data
};

// The messages of one value's Data Entry bytes: CC 99, CC 98 (the parameter's MSB and LSB), CC 6
// and, unless msb_only, CC 38. The address must be in range (the command line refuses the rest).
std::vector<ControlChange> nrpn_messages(const NrpnAddress& address, BytePair data);
// CC 101 = 127 and CC 100 = 127 on the channel: the null selection after the last value.
std::vector<ControlChange> null_selection(int channel);

// Why the wire cannot carry a number the screens converted, or nothing when it can: the D
// screen's value must be a whole number in VALUE_RANGE, the A screen's MSB and LSB whole numbers
// in DATA_BYTE_RANGE (refusal_text names the refusal).
std::optional<Refusal> value_off_the_wire(float value);
std::optional<Refusal> byte_off_the_wire(float byte);

// One data value as the receiver reads it: the selection it belongs to, and its two bytes.
struct ReceivedSetting {
    bool registered = false;  // selected by 101/100 (RPN), not 99/98 (NRPN)
    int channel = 1;
    std::uint8_t parameter_msb = 0;
    std::uint8_t parameter_lsb = 0;
    std::uint8_t data_msb = 0;
    std::uint8_t data_lsb = 0;

    int parameter() const { return parameter_msb * 128 + parameter_lsb; }
    bool operator==(const ReceivedSetting&) const = default;
};

// The receiver's rules, channel by channel: a selection by 99/98 (or 101/100) holds until another
// selection or the null selection; CC 6 gives a value with LSB 0 and a later CC 38 refines it;
// CC 96/97 step the 14-bit value by one; data without a selection and every other message pass
// over. Fed one whole message at a time (as a MIDI port delivers them).
class NrpnReceiver {
public:
    std::optional<ReceivedSetting> feed(std::span<const std::uint8_t> message);

private:
    struct Channel {
        enum class Selection { None, Nrpn, Rpn };
        Selection selection = Selection::None;
        std::uint8_t parameter_msb = 0;
        std::uint8_t parameter_lsb = 0;
        bool has_data = false;
        std::uint8_t data_msb = 0;
        std::uint8_t data_lsb = 0;
    };
    std::optional<ReceivedSetting> control_change(int channel, std::uint8_t controller, std::uint8_t value);
    static void select(Channel& state, Channel::Selection selection, bool is_msb, std::uint8_t value);
    static std::optional<ReceivedSetting> setting(int channel, const Channel& state);

    std::array<Channel, MIDI_CHANNELS> channels_{};
};

// "channel 3  NRPN 1624 (12:88)  MSB 63  LSB 28  value -100": one line of --listen, without
// its line end; the value is the A screen's.
std::string describe_setting(const ReceivedSetting& setting);

}  // namespace zandrel
