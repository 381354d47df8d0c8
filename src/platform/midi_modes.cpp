// The port list, the values sent as NRPN and the values heard, over the MIDI seam.
#include "platform/midi_modes.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "base/break_key.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

// How often a wait for the next message looks whether a break is pending.
constexpr auto BREAK_CHECK_INTERVAL = 50ms;

// Works byte by byte. The lambda takes an unsigned char because std::tolower is undefined for a
// negative char, which a byte above 127 can be.
std::string lower(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

std::string_view direction_name(MidiDirection direction) {
    return direction == MidiDirection::Output ? "output" : "input";
}

// An empty word is no number, so choose_port never hands std::stoul an empty string, a sign or a
// space.
bool all_digits(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
}

void error_line(const MidiStreams& streams, std::string_view what) {
    streams.err("zandrel: " + std::string(what) + "\n");
}

}  // namespace

// Gives an index into `names`, or nothing with the reason in `refusal`, which stays untouched on
// success. A word made only of digits is taken as a port number and never looked up among the
// names.
std::optional<std::size_t> choose_port(const std::vector<std::string>& names, std::string_view word,
                                       MidiDirection direction, std::string& refusal) {
    const std::string kind = "MIDI " + std::string(direction_name(direction)) + " port";
    if (all_digits(word)) {
        // At most five digits reach std::stoul, so the number (up to 99999) cannot overflow; a
        // longer word gets the same refusal as a number past the end of the list.
        if (word.size() < 6) {
            const auto number = static_cast<std::size_t>(std::stoul(std::string(word)));
            if (number < names.size()) return number;
        }
        refusal = "no " + kind + " " + std::string(word) + " (" + std::to_string(names.size()) + " listed)";
        return std::nullopt;
    }
    const std::string wanted = lower(word);
    std::vector<std::size_t> matches;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string name = lower(names[index]);
        // A whole-name match wins at once, even over partial matches already collected: with the
        // ports "Synth 2" and "Synth", the word "synth" gives 1 rather than an ambiguity. Of equal
        // names the first is taken.
        if (name == wanted) return index;
        // find() succeeds everywhere for an empty string, so without the first test an empty word
        // would match every port.
        if (!wanted.empty() && name.find(wanted) != std::string::npos) matches.push_back(index);
    }
    if (matches.size() == 1) return matches.front();
    if (matches.empty()) {
        refusal = "no " + kind + " matches '" + std::string(word) + "'";
    } else {
        refusal = "'" + std::string(word) + "' matches " + std::to_string(matches.size()) + " " + kind + "s:";
        for (std::size_t at = 0; at < matches.size(); ++at)
            refusal += (at == 0 ? " " : ", ") + names[matches[at]];
    }
    return std::nullopt;
}

// The numbers printed are the indexes choose_port accepts, counted from 0 separately for each
// direction. The lines are gathered first, so the listing goes out in one write and fails only
// when both directions are empty.
MidiEnd list_ports(MidiSystem& system, const MidiStreams& streams) {
    std::string lines;
    for (const MidiDirection direction : {MidiDirection::Output, MidiDirection::Input}) {
        const std::vector<std::string> names = system.ports(direction);
        for (std::size_t index = 0; index < names.size(); ++index)
            lines += std::string(direction_name(direction)) + " " + std::to_string(index) + "  " +
                     names[index] + "\n";
    }
    if (lines.empty()) {
        error_line(streams, "no MIDI ports (" + system.name() + ")");
        return MidiEnd::Failed;
    }
    if (streams.out(lines)) return MidiEnd::Done;
    error_line(streams, "cannot write to standard output");
    return MidiEnd::Failed;
}

std::unique_ptr<MidiOutput> open_named_output(MidiSystem& system, std::string_view port,
                                              const MidiStreams& streams) {
    // Shared by both steps: it holds the port choice's refusal, or is handed to open_output for
    // its reason.
    std::string failure;
    const std::optional<std::size_t> index =
        choose_port(system.ports(MidiDirection::Output), port, MidiDirection::Output, failure);
    std::unique_ptr<MidiOutput> output = index ? system.open_output(*index, failure) : nullptr;
    if (!output) error_line(streams, failure);
    return output;
}

// The whole sequence is built before the first message goes out. The first failed send ends it, so
// neither later values nor the closing null selection follow.
MidiEnd send_values(MidiOutput& output, const NrpnAddress& address, const std::vector<BytePair>& values,
                    bool null_after, const MidiStreams& streams) {
    std::vector<ControlChange> messages;
    for (const BytePair value : values) {
        const std::vector<ControlChange> of_value = nrpn_messages(address, value);
        messages.insert(messages.end(), of_value.begin(), of_value.end());
    }
    if (null_after) {
        const std::vector<ControlChange> closing = null_selection(address.channel);
        messages.insert(messages.end(), closing.begin(), closing.end());
    }
    for (const ControlChange& message : messages) {
        if (!output.send(message)) {
            error_line(streams, "the MIDI message could not be sent: " + output.failure());
            return MidiEnd::Failed;
        }
    }
    return MidiEnd::Done;
}

// Without `count` it runs until a break or a failed write; a count of 0 ends as soon as the port
// is open.
MidiEnd listen(MidiSystem& system, std::string_view port, std::optional<long> count,
               const MidiStreams& streams) {
    std::string failure;
    const std::optional<std::size_t> index =
        choose_port(system.ports(MidiDirection::Input), port, MidiDirection::Input, failure);
    const std::unique_ptr<MidiInput> input = index ? system.open_input(*index, failure) : nullptr;
    if (!input) {
        error_line(streams, failure);
        return MidiEnd::Failed;
    }
    // Lives across the loop because a setting is put together from several messages.
    NrpnReceiver receiver;
    long heard = 0;
    while (!count || heard < *count) {
        // Looked at before each receive, so a steady flow of messages cannot hold off a break.
        if (break_requested()) return MidiEnd::Break;
        const auto message = input->receive(std::chrono::steady_clock::now() + BREAK_CHECK_INTERVAL);
        if (!message) continue;
        // Only a message that yields a setting is printed and counted towards `count`.
        if (const std::optional<ReceivedSetting> setting = receiver.feed(*message)) {
            if (!streams.out(describe_setting(*setting) + "\n")) {
                error_line(streams, "cannot write to standard output");
                return MidiEnd::Failed;
            }
            ++heard;
        }
    }
    return MidiEnd::Done;
}

ScreensWire::ScreensWire(std::unique_ptr<MidiOutput> output, const NrpnAddress& address, bool null_after)
    : output_(std::move(output)), address_(address), null_after_(null_after) {}

void ScreensWire::value_converted(float value) {
    // Checked before the cast, since converting a float outside int's range is undefined. A
    // refusal is only a notice: failed_ stays as it was.
    if (const std::optional<Refusal> refusal = value_off_the_wire(value))
        return notice_("NRPN not sent: the value is " + refusal_text(*refusal, VALUE_RANGE));
    send(value_bytes(static_cast<int>(value)));
}

void ScreensWire::bytes_converted(float msb, float lsb) {
    // Both bytes are checked before anything is sent, MSB first, so when both are refused only the
    // MSB is reported.
    for (const auto& [byte, name] : {std::pair{msb, "MSB"}, std::pair{lsb, "LSB"}}) {
        if (const std::optional<Refusal> refusal = byte_off_the_wire(byte))
            return notice_(std::string("NRPN not sent: the ") + name + " is " +
                           refusal_text(*refusal, DATA_BYTE_RANGE));
    }
    send({static_cast<std::uint8_t>(msb), static_cast<std::uint8_t>(lsb)});
}

bool ScreensWire::finish() {
    notice_ = [](std::string_view) {};  // the screens have ended: a failure now is only counted
    // The null selection follows only when a value went out completely and no send has ever
    // failed.
    if (sent_ && null_after_ && !failed_) send_messages(null_selection(address_.channel));
    // Keeps a second call from sending the null selection again.
    sent_ = false;
    return !failed_;
}

void ScreensWire::send(BytePair data) {
    if (send_messages(nrpn_messages(address_, data))) sent_ = true;
}

// Stops at the first failure; messages before it are already out. failed_ is never cleared, so one
// failure makes finish() return false even if later values get through.
bool ScreensWire::send_messages(const std::vector<ControlChange>& messages) {
    for (const ControlChange& message : messages) {
        if (!output_->send(message)) {
            failed_ = true;
            notice_("NRPN not sent: " + output_->failure());
            return false;
        }
    }
    return true;
}

}  // namespace zandrel
