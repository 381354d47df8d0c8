// The MIDI options of the command line: --ports, --send and --listen, read and refused before
// any port is touched (and before the MIDI library is loaded).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/nrpn_wire.hpp"
#include "platform/midi_ports.hpp"

namespace zandrel {

struct MidiCommand {
    enum class Mode { Ports, Send, Listen };
    Mode mode = Mode::Ports;
    MidiApi api = MidiApi::FirstRunning;
    std::string port;
    NrpnAddress address;
    bool null_after = true;
    std::vector<BytePair> values;  // Send: none means the screens run and send what they convert
    std::optional<long> count;     // Listen: none means until the break
};

struct MidiCommandLine {
    std::optional<MidiCommand> command;  // none for a usage error or --help
    bool usage = false;                  // --help or -h among the MIDI options
    std::string error;                   // the usage error's line, without its line end
};

// Nothing when the command line names none of --ports, --send and --listen (before "--").
// Otherwise every word is read as the MIDI modes read it: a usage error names the first fault
// (a value, parameter, channel or count out of range or not a whole number, an option without
// its argument, options of two modes, an unknown word).
std::optional<MidiCommandLine> parse_midi_command_line(const std::vector<std::string_view>& arguments);

// The answer to a MIDI command line that runs no mode: the usage text for --help (exit status
// 0), or the usage error's line on standard error (exit status 2).
int answer_midi_usage(const MidiCommandLine& command_line, char* program_name);

// Runs a MIDI mode that does not run the screens (--ports, --listen, --send with values) and
// gives its exit status: 0 done, 1 no MIDI system, a port that cannot be opened or a send that
// fails, 130 after a break.
int run_midi_command(const MidiCommand& command);

// For --send with no value, before the screens start: the output port opened, or null after the
// line on standard error that says why (exit status 1).
std::unique_ptr<MidiOutput> open_output_for_screens(const MidiCommand& command);

}  // namespace zandrel
