// The controller messages of one NRPN value, and the receiver's rules for what a device sends.
#include "base/nrpn_wire.hpp"

#include <cmath>

namespace zandrel {
namespace {

// Builds the control changes that set one NRPN value, and reads such messages back into settings.
// On the receiving side, feed filters and splits a message, control_change updates the state of
// its channel, and setting reports the result if a parameter is selected. Each channel keeps its
// own selection and data, so messages of different channels may be interleaved. Within a channel
// the order counts: selection first, then the data MSB, then the LSB.
constexpr std::uint8_t CONTROL_CHANGE = 0xB0;

ControlChange control_change(int channel, std::uint8_t controller, std::uint8_t value) {
    // Channels count from 1, the status byte's low four bits from 0: channel 3 gives 0xB2.
    return {static_cast<std::uint8_t>(CONTROL_CHANGE + channel - 1), controller, value};
}

std::optional<Refusal> off_the_wire(float number, WholeRange range) {
    // Written as a negated "inside" test so that NaN, for which every comparison is false, is
    // refused too. A fraction outside the range is reported as OutOfRange, not NotWhole.
    if (!(number >= static_cast<float>(range.lowest) && number <= static_cast<float>(range.highest)))
        return Refusal::OutOfRange;
    if (std::trunc(number) != number) return Refusal::NotWhole;
    return std::nullopt;
}

}  // namespace

std::vector<ControlChange> nrpn_messages(const NrpnAddress& address, BytePair data) {
    const BytePair parameter = parameter_bytes(address.parameter);
    std::vector<ControlChange> messages{
        control_change(address.channel, CC_NRPN_MSB, parameter.msb),
        control_change(address.channel, CC_NRPN_LSB, parameter.lsb),
        control_change(address.channel, CC_DATA_ENTRY_MSB, data.msb),
    };
    // The LSB must follow the MSB, since a receiver with the rules below sets the LSB to 0 on CC
    // 6.
    if (!address.msb_only) messages.push_back(control_change(address.channel, CC_DATA_ENTRY_LSB, data.lsb));
    return messages;
}

std::vector<ControlChange> null_selection(int channel) {
    return {control_change(channel, CC_RPN_MSB, NULL_PARAMETER_BYTE),
            control_change(channel, CC_RPN_LSB, NULL_PARAMETER_BYTE)};
}

std::optional<Refusal> value_off_the_wire(float value) { return off_the_wire(value, VALUE_RANGE); }

std::optional<Refusal> byte_off_the_wire(float byte) { return off_the_wire(byte, DATA_BYTE_RANGE); }

std::optional<ReceivedSetting> NrpnReceiver::feed(std::span<const std::uint8_t> message) {
    if (message.size() != 3 || (message[0] & 0xF0U) != CONTROL_CHANGE) return std::nullopt;
    if (message[1] > HIGHEST_DATA_BYTE || message[2] > HIGHEST_DATA_BYTE) return std::nullopt;
    return control_change(static_cast<int>(message[0] & 0x0FU) + 1, message[1], message[2]);
}

std::optional<ReceivedSetting> NrpnReceiver::control_change(int channel, std::uint8_t controller,
                                                            std::uint8_t value) {
    Channel& state = channels_[static_cast<std::size_t>(channel - 1)];
    using Selection = Channel::Selection;
    switch (controller) {
    case CC_NRPN_MSB: select(state, Selection::Nrpn, true, value); return std::nullopt;
    case CC_NRPN_LSB: select(state, Selection::Nrpn, false, value); return std::nullopt;
    case CC_RPN_MSB: select(state, Selection::Rpn, true, value); return std::nullopt;
    case CC_RPN_LSB: select(state, Selection::Rpn, false, value); return std::nullopt;
    case CC_DATA_ENTRY_MSB:
        state.data_msb = value;
        // A value sent as CC 6 = 63 and CC 38 = 28 therefore gives two settings: 63:0 first, then
        // 63:28.
        state.data_lsb = 0;
        state.has_data = true;
        return setting(channel, state);
    case CC_DATA_ENTRY_LSB:
        if (!state.has_data) return std::nullopt;  // refines a value that never came
        state.data_lsb = value;
        return setting(channel, state);
    case CC_DATA_INCREMENT:
    case CC_DATA_DECREMENT: {
        if (!state.has_data) return std::nullopt;
        const int step = controller == CC_DATA_INCREMENT ? 1 : -1;
        // Stepping the joined number carries between the bytes: 12:127 is 1663, one up is 1664,
        // which splits into 13:0.
        const int stepped = pair_number({state.data_msb, state.data_lsb}) + step;
        if (stepped < 0 || stepped > HIGHEST_PARAMETER) return std::nullopt;  // already at the end
        state.data_msb = static_cast<std::uint8_t>(stepped / 128);
        state.data_lsb = static_cast<std::uint8_t>(stepped % 128);
        return setting(channel, state);
    }
    default: return std::nullopt;
    }
}

// A new kind of selection starts from a clear parameter; any selection starts without data.
void NrpnReceiver::select(Channel& state, Channel::Selection selection, bool is_msb, std::uint8_t value) {
    // Within one kind the other half stays: after 12:88, CC 98 = 89 alone selects 12:89.
    if (state.selection != selection) {
        state.parameter_msb = 0;
        state.parameter_lsb = 0;
    }
    state.selection = selection;
    (is_msb ? state.parameter_msb : state.parameter_lsb) = value;
    // Old data must not pass to the new parameter: CC 38, 96 and 97 give nothing until the next CC
    // 6.
    state.has_data = false;
    // Only the RPN pair closes a selection; NRPN 127:127 stays an ordinary parameter.
    if (selection == Channel::Selection::Rpn && state.parameter_msb == NULL_PARAMETER_BYTE &&
        state.parameter_lsb == NULL_PARAMETER_BYTE)
        state.selection = Channel::Selection::None;
}

std::optional<ReceivedSetting> NrpnReceiver::setting(int channel, const Channel& state) {
    // Data that arrives without a selection is stored but not reported, and the next selection
    // discards it.
    if (state.selection == Channel::Selection::None) return std::nullopt;
    return ReceivedSetting{state.selection == Channel::Selection::Rpn,
                           channel,
                           state.parameter_msb,
                           state.parameter_lsb,
                           state.data_msb,
                           state.data_lsb};
}

// The parameter is shown joined and as its pair, 12 * 128 + 88 = 1624; the data as its two bytes
// and the signed value.
std::string describe_setting(const ReceivedSetting& setting) {
    return "channel " + std::to_string(setting.channel) + "  " + (setting.registered ? "RPN " : "NRPN ") +
           std::to_string(setting.parameter()) + " (" + std::to_string(setting.parameter_msb) + ":" +
           std::to_string(setting.parameter_lsb) + ")  MSB " + std::to_string(setting.data_msb) + "  LSB " +
           std::to_string(setting.data_lsb) + "  value " +
           std::to_string(pair_value({setting.data_msb, setting.data_lsb}));
}

}  // namespace zandrel
