// The seam to the system's MIDI ports: list them, open an output and send, open an input and
// receive with a deadline. The system's layer opens the MIDI system of its build, loading the
// library only then, so that a run without a MIDI option never pays for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zandrel {

enum class MidiDirection { Output, Input };

// An opened output port: each call sends one whole message.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // False when the message did not leave; failure() then says why.
    virtual bool send(std::span<const std::uint8_t> message) = 0;
    virtual std::string failure() const = 0;
};

// An opened input port: the messages that arrive, whole, in order.
class MidiInput {
public:
    virtual ~MidiInput() = default;
    // The next message, or nothing when the deadline passes first.
    virtual std::optional<std::vector<std::uint8_t>> receive(
        std::chrono::steady_clock::time_point deadline) = 0;
};

// One MIDI system (the ALSA sequencer, a JACK server, the Windows MIDI devices) and its ports.
class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    // "ALSA sequencer", "JACK", "Windows MIDI".
    virtual std::string name() const = 0;
    // The ports a message can go to (Output) or come from (Input), numbered from 0 as listed.
    virtual std::vector<std::string> ports(MidiDirection direction) = 0;
    // Null when the port cannot be opened; `failure` then says why.
    virtual std::unique_ptr<MidiOutput> open_output(std::size_t port, std::string& failure) = 0;
    virtual std::unique_ptr<MidiInput> open_input(std::size_t port, std::string& failure) = 0;
};

// Which MIDI system to open: the first that runs (the ALSA sequencer first), or one by name.
enum class MidiApi { FirstRunning, AlsaSequencer, Jack };

struct MidiSystemOpening {
    std::unique_ptr<MidiSystem> system;  // null when none opens
    std::string failure;                 // then: why, one line without "zandrel: "
};

// The MIDI system of this build (defined by the system's layer).
MidiSystemOpening open_midi_system(MidiApi api);

// Ctrl+C (and Ctrl+Break on Windows) requests the break (base/break_key.hpp) while a MIDI mode
// runs without the screens (defined by the system's layer).
void catch_break_without_screens();

}  // namespace zandrel
