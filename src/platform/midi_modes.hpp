// The MIDI modes of the command line over the MIDI seam, the same on both systems: the port
// list, the values sent as NRPN, the NRPN values heard on a port.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/nrpn_wire.hpp"
#include "platform/midi_ports.hpp"
#include "platform/standard_streams.hpp"

namespace zandrel {

// A port named on the command line: its number in the list, or a part of its name (any case);
// a name that is a port's whole name wins over the names it is part of. nullopt, and `refusal`
// ("no MIDI output port matches 'x'", "'x' matches 2 MIDI output ports: a, b"), otherwise.
std::optional<std::size_t> choose_port(const std::vector<std::string>& names, std::string_view word,
                                       MidiDirection direction, std::string& refusal);

// How a mode ended: it did what it was asked, it could not (a port, a send), or a break ended it.
enum class MidiEnd { Done, Failed, Break };

// Standard output and standard error (whole lines with their line ends) of a mode.
struct MidiStreams {
    StreamWrite out;
    StreamWrite err;
};

// "output 0  NAME" and "input 0  NAME", outputs first; no port at all is a failure.
MidiEnd list_ports(MidiSystem& system, const MidiStreams& streams);

// Opens the output named `port`, once for a run.
std::unique_ptr<MidiOutput> open_named_output(MidiSystem& system, std::string_view port,
                                              const MidiStreams& streams);

// Sends each value's messages, then the null selection unless `null_after` is false; stops at
// the first message that does not leave, with a line naming it.
MidiEnd send_values(MidiOutput& output, const NrpnAddress& address, const std::vector<BytePair>& values,
                    bool null_after, const MidiStreams& streams);

// Writes a line for each NRPN or RPN data value that arrives on the input named `port`, until
// `count` values (none: until the break).
MidiEnd listen(MidiSystem& system, std::string_view port, std::optional<long> count,
               const MidiStreams& streams);

// Every conversion the screens show and log, also sent as the NRPN of `address` (--send with no
// value): a number the wire cannot carry is not sent, and the notice says why; a send that fails
// is told too, and the run ends as a failure. The null selection follows the last value sent,
// at the finish, unless `null_after` is false.
class ScreensWire {
public:
    using Notice = std::function<void(std::string_view text)>;
    ScreensWire(std::unique_ptr<MidiOutput> output, const NrpnAddress& address, bool null_after);
    // Who is told what was not sent; nobody until set.
    void on_notice(Notice notice) { notice_ = std::move(notice); }

    // The D screen's value; the A screen's two bytes.
    void value_converted(float value);
    void bytes_converted(float msb, float lsb);
    // Sends the null selection if anything was sent and no send failed; false when any send of the
    // run failed. Nobody is told after it.
    bool finish();

private:
    void send(BytePair data);
    bool send_messages(const std::vector<ControlChange>& messages);

    std::unique_ptr<MidiOutput> output_;
    NrpnAddress address_;
    bool null_after_;
    Notice notice_ = [](std::string_view) {};
    bool sent_ = false;
    bool failed_ = false;
};

}  // namespace zandrel
