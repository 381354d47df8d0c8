// The MIDI seam over RtMidi's C interface, loaded on first use, with the library and its back
// ends kept from writing on standard error.
#include "posix/rtmidi_system.hpp"

#include <dlfcn.h>
#include <rtmidi_c.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <ios>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

#include "base/break_key.hpp"
#include "platform/arrived_messages.hpp"
#include "posix/jack_watch.hpp"
#include "posix/loaded_library.hpp"

namespace zandrel {
namespace {

// The name the program's clients show in the ALSA sequencer and a JACK server. A JACK client's
// notification socket is named after the client alone (not its server), so two programs with the
// same client name on two servers at once would take each other's socket: there the name carries
// the process id.
std::string client_name(RtMidiApi api) {
    return api == RTMIDI_API_UNIX_JACK ? "zandrel-" + std::to_string(::getpid()) : "zandrel";
}
constexpr unsigned int INPUT_QUEUE_LIMIT = 1024;

// The functions of the library's C interface that the ports call.
struct MidiLibrary {
    decltype(&rtmidi_out_create) out_create = nullptr;
    decltype(&rtmidi_out_free) out_free = nullptr;
    decltype(&rtmidi_out_send_message) out_send_message = nullptr;
    decltype(&rtmidi_in_create) in_create = nullptr;
    decltype(&rtmidi_in_free) in_free = nullptr;
    decltype(&rtmidi_in_set_callback) in_set_callback = nullptr;
    decltype(&rtmidi_in_cancel_callback) in_cancel_callback = nullptr;
    decltype(&rtmidi_in_ignore_types) in_ignore_types = nullptr;
    decltype(&rtmidi_get_port_count) get_port_count = nullptr;
    decltype(&rtmidi_get_port_name) get_port_name = nullptr;
    decltype(&rtmidi_open_port) open_port = nullptr;
    decltype(&rtmidi_close_port) close_port = nullptr;
};

bool bind_library(void* library, MidiLibrary& midi) {
    return bind(library, "rtmidi_out_create", midi.out_create) &&
           bind(library, "rtmidi_out_free", midi.out_free) &&
           bind(library, "rtmidi_out_send_message", midi.out_send_message) &&
           bind(library, "rtmidi_in_create", midi.in_create) &&
           bind(library, "rtmidi_in_free", midi.in_free) &&
           bind(library, "rtmidi_in_set_callback", midi.in_set_callback) &&
           bind(library, "rtmidi_in_cancel_callback", midi.in_cancel_callback) &&
           bind(library, "rtmidi_in_ignore_types", midi.in_ignore_types) &&
           bind(library, "rtmidi_get_port_count", midi.get_port_count) &&
           bind(library, "rtmidi_get_port_name", midi.get_port_name) &&
           bind(library, "rtmidi_open_port", midi.open_port) &&
           bind(library, "rtmidi_close_port", midi.close_port);
}

extern "C" void quiet_jack(const char* /*message*/) {}
extern "C" void quiet_alsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                           const char* /*format*/, ...) {}

// The back ends write their failures (no sequencer device, no JACK server) on standard error, the
// terminal of whoever runs a mode; their reports are switched off where the library has them.
void quiet_back_ends(void* library) {
    using JackReport = void (*)(void (*)(const char*));
    using AlsaReport = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    JackReport jack_error = nullptr;
    JackReport jack_info = nullptr;
    AlsaReport alsa_error = nullptr;
    if (bind(library, "jack_set_error_function", jack_error)) jack_error(quiet_jack);
    if (bind(library, "jack_set_info_function", jack_info)) jack_info(quiet_jack);
    if (bind(library, "snd_lib_error_set_handler", alsa_error)) alsa_error(quiet_alsa);
}

// The library writes its own messages through std::cerr; once it is loaded they are kept rather
// than shown (the mode says in its own line what failed). The buffer outlives every static, since
// std::cerr is flushed at the very end.
std::stringbuf& library_messages() {
    static auto* const kept = new std::stringbuf;
    return *kept;
}

// The standard streams are made here, when the library is loaded, and not at every start, as a
// file including <iostream> would (the C++ library's set-up of its eight streams and their
// locale, some 100,000 instructions). The library's standard error stream is found by its symbol
// among the library's own dependencies: it is the one the library writes to.
void keep_library_messages(void* library) {
    static const std::ios_base::Init streams;
    auto* const standard_error = static_cast<std::ostream*>(dlsym(library, "_ZSt4cerr"));
    if (standard_error) standard_error->rdbuf(&library_messages());
}

// How much the library has said so far: it tells of a message it does not send (a full buffer)
// only there.
std::size_t library_messages_said() { return library_messages().str().size(); }

const MidiLibrary* load_midi_library() {
    static MidiLibrary midi;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen(RTMIDI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        keep_library_messages(library);
        quiet_back_ends(library);
        loaded = bind_library(library, midi);
    });
    return loaded ? &midi : nullptr;
}

// A JACK server hands what was sent to the ports it is connected to in the next cycle; a port
// closed while that cycle runs takes its last messages with it (the library waits only until the
// cycle has begun). The output lingers this long after its last message, several cycles of any
// usual period.
constexpr std::chrono::milliseconds JACK_LINGER{100};
// A cycle carries as many messages as its port buffer holds (a few dozen at short periods) and
// the library drops the rest: the output sends at most this many in the time of one period.
constexpr std::size_t JACK_MESSAGES_PER_PERIOD = 8;
// A message the library refuses (its buffer full) is tried again for this long.
constexpr std::chrono::seconds SEND_RETRY_BUDGET{1};

// How long the output waits, after its port is connected, for the server's cycles to carry the
// connection; a server that takes longer is not answering.
constexpr std::chrono::seconds CONNECTION_WAIT{3};
// The library frees a JACK output's buffers before it ends its client, while a cycle that ran
// past its check of the port as the port closed may still be reading them: they are freed this
// many periods (and at least this long) after the port has closed.
constexpr unsigned CLOSING_PERIODS = 4;
constexpr std::chrono::milliseconds CLOSING_WAIT{50};

class RtMidiOutput final : public MidiOutput {
public:
    // An output to a JACK server comes with a watch on it, which tells the period the output is
    // paced by; one to the ALSA sequencer, which takes each message as it is sent, is not paced.
    RtMidiOutput(const MidiLibrary& midi, RtMidiOutPtr device, bool to_jack, std::unique_ptr<JackWatch> watch)
        : midi_(midi),
          device_(device),
          watch_(std::move(watch)),
          jack_period_(to_jack ? std::optional(watch_ ? watch_->period() : std::chrono::microseconds{0})
                               : std::nullopt) {}
    // The watch ends first, the closing wait at least before the library's client does. Closing
    // waits (up to a second) until what was sent has left, a wait that a signal handler would cut
    // short (the screens have some): the signals wait until it is over.
    ~RtMidiOutput() override {
        watch_.reset();
        if (last_sent_ && jack_period_) std::this_thread::sleep_until(*last_sent_ + JACK_LINGER);
        with_signals_blocked([this] {
            midi_.close_port(device_);
            if (jack_period_)
                std::this_thread::sleep_for(
                    std::max(CLOSING_PERIODS * *jack_period_, std::chrono::microseconds{CLOSING_WAIT}));
            midi_.out_free(device_);
        });
    }
    RtMidiOutput(const RtMidiOutput&) = delete;
    RtMidiOutput& operator=(const RtMidiOutput&) = delete;

    bool send(std::span<const std::uint8_t> message) override {
        pace();
        const auto give_up = std::chrono::steady_clock::now() + SEND_RETRY_BUDGET;
        for (;;) {
            const std::size_t said = library_messages_said();
            const bool sent =
                midi_.out_send_message(device_, message.data(), static_cast<int>(message.size())) == 0 &&
                device_->ok;
            last_sent_ = std::chrono::steady_clock::now();
            if (sent && library_messages_said() == said) return true;
            if (!sent || *last_sent_ >= give_up) return false;
            std::this_thread::sleep_for(std::max(period(), std::chrono::microseconds{1000}));
        }
    }
    std::string failure() const override { return "the MIDI library did not take it"; }

private:
    // At most JACK_MESSAGES_PER_PERIOD messages in any span of one period: a message waits until
    // the one that many before it is a period old.
    void pace() {
        if (!jack_period_) return;
        if (recent_.size() == JACK_MESSAGES_PER_PERIOD) {
            std::this_thread::sleep_until(recent_.front() + period());
            recent_.pop_front();
        }
        recent_.push_back(std::chrono::steady_clock::now());
    }

    std::chrono::microseconds period() const { return jack_period_.value_or(std::chrono::microseconds{0}); }

    const MidiLibrary& midi_;
    RtMidiOutPtr device_;
    std::unique_ptr<JackWatch> watch_;
    std::optional<std::chrono::microseconds> jack_period_;
    std::optional<std::chrono::steady_clock::time_point> last_sent_;
    std::deque<std::chrono::steady_clock::time_point> recent_;
};

// Messages arrive on the library's thread and wait in a queue for receive.
class RtMidiInput final : public MidiInput {
public:
    RtMidiInput(const MidiLibrary& midi, RtMidiInPtr device) : midi_(midi), device_(device) {
        midi_.in_ignore_types(device_, true, true, true);  // system exclusive, timing, active sensing
        midi_.in_set_callback(device_, &RtMidiInput::arrived, this);
    }
    ~RtMidiInput() override {
        midi_.in_cancel_callback(device_);
        midi_.close_port(device_);
        midi_.in_free(device_);
    }
    RtMidiInput(const RtMidiInput&) = delete;
    RtMidiInput& operator=(const RtMidiInput&) = delete;

    std::optional<std::vector<std::uint8_t>> receive(
        std::chrono::steady_clock::time_point deadline) override {
        return arrived_.next(deadline);
    }

private:
    static void arrived(double /*time*/, const unsigned char* message, std::size_t size, void* self) {
        static_cast<RtMidiInput*>(self)->arrived_.add({message, message + size});
    }

    const MidiLibrary& midi_;
    RtMidiInPtr device_;
    ArrivedMessages arrived_;
};

// The library's devices are made when first asked for, and the one that listed the ports is the
// one that opens a port: each is a client of the system (a JACK client costs tens of ms).
class RtMidiSystem final : public MidiSystem {
public:
    RtMidiSystem(const MidiLibrary& midi, RtMidiApi api, RtMidiOutPtr outputs)
        : midi_(midi), api_(api), outputs_(outputs) {}
    ~RtMidiSystem() override {
        if (outputs_) midi_.out_free(outputs_);
        if (inputs_) midi_.in_free(inputs_);
    }
    RtMidiSystem(const RtMidiSystem&) = delete;
    RtMidiSystem& operator=(const RtMidiSystem&) = delete;

    std::string name() const override { return api_ == RTMIDI_API_LINUX_ALSA ? "ALSA sequencer" : "JACK"; }

    std::vector<std::string> ports(MidiDirection direction) override {
        RtMidiPtr device = direction == MidiDirection::Output ? output_device() : input_device();
        std::vector<std::string> names;
        if (!device || !device->ok) return names;
        const unsigned int count = midi_.get_port_count(device);
        for (unsigned int port = 0; port < count; ++port) names.push_back(port_name(device, port));
        return names;
    }

    std::unique_ptr<MidiOutput> open_output(std::size_t port, std::string& failure) override {
        RtMidiOutPtr device = std::exchange(outputs_, nullptr);
        if (!device) device = make_output_device();
        const std::string peer = opened(device, port, "output", failure);
        if (peer.empty()) {
            if (device) midi_.out_free(device);
            return nullptr;
        }
        if (api_ != RTMIDI_API_UNIX_JACK)
            return std::make_unique<RtMidiOutput>(midi_, device, false, nullptr);
        std::unique_ptr<JackWatch> watch = carried(peer, failure);
        const bool ready = watch != nullptr;
        auto output = std::make_unique<RtMidiOutput>(midi_, device, true, std::move(watch));
        return ready ? std::move(output) : nullptr;  // a port not ready closes with its output
    }

    std::unique_ptr<MidiInput> open_input(std::size_t port, std::string& failure) override {
        RtMidiInPtr device = std::exchange(inputs_, nullptr);
        if (!device) device = make_input_device();
        if (!device || !device->ok) {
            if (device) midi_.in_free(device);
            failure = "the " + name() + " does not answer";
            return nullptr;
        }
        // The callback is in place before the port opens: a message that came before it would wait
        // in the library's own queue, never read.
        auto input = std::make_unique<RtMidiInput>(midi_, device);
        if (opened(device, port, "input", failure).empty()) return nullptr;
        return input;
    }

private:
    std::string port_name(RtMidiPtr device, unsigned int port) const {
        int length = 0;
        if (midi_.get_port_name(device, port, nullptr, &length) < 0 || length <= 0) return {};
        std::string name(static_cast<std::size_t>(length), '\0');
        if (midi_.get_port_name(device, port, name.data(), &length) < 0) return {};
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        return name;
    }

    // Opens `port` of the system as the device's port `own_port`: the name of the system's port,
    // or nothing with `failure` told.
    std::string opened(RtMidiPtr device, std::size_t port, const char* own_port, std::string& failure) const {
        if (device && device->ok) {
            std::string name =
                port < midi_.get_port_count(device) ? port_name(device, static_cast<unsigned>(port)) : "";
            with_signals_blocked([&] { midi_.open_port(device, static_cast<unsigned int>(port), own_port); });
            if (device->ok && !name.empty()) return name;
            failure = "MIDI " + std::string(own_port) + " port " + std::to_string(port) +
                      (name.empty() ? " is gone" : " (" + name + ") cannot be opened");
            return {};
        }
        failure = "the " + name() + " does not answer";
        return {};
    }

    // A watch on the JACK server once the connection from the output's port to `peer` is in the
    // server's cycles, or null with `failure` told.
    std::unique_ptr<JackWatch> carried(const std::string& peer, std::string& failure) const {
        std::unique_ptr<JackWatch> watch = JackWatch::open(client_name(api_) + "-watch");
        const auto deadline = std::chrono::steady_clock::now() + CONNECTION_WAIT;
        if (watch && watch->wait_until_carried(client_name(api_) + ":output", peer, deadline)) return watch;
        failure = watch ? "the JACK server did not connect MIDI output port (" + peer + ")"
                        : "the JACK server does not answer";
        return nullptr;
    }

    RtMidiOutPtr make_output_device() const {
        return with_signals_blocked([this] { return midi_.out_create(api_, client_name(api_).c_str()); });
    }
    RtMidiInPtr make_input_device() const {
        return with_signals_blocked(
            [this] { return midi_.in_create(api_, client_name(api_).c_str(), INPUT_QUEUE_LIMIT); });
    }
    RtMidiOutPtr output_device() {
        if (!outputs_) outputs_ = make_output_device();
        return outputs_;
    }
    RtMidiInPtr input_device() {
        if (!inputs_) inputs_ = make_input_device();
        return inputs_;
    }

    const MidiLibrary& midi_;
    RtMidiApi api_;
    RtMidiOutPtr outputs_ = nullptr;
    RtMidiInPtr inputs_ = nullptr;
};

// The system of `api`, or null when it does not run. Its output device is made at once: the
// ALSA sequencer's fails where the sequencer does not run, and the library's JACK back end takes
// a missing server for a warning and goes on without one, so a JACK device it says anything about
// as it is made has no server.
std::unique_ptr<MidiSystem> open_api(const MidiLibrary& midi, RtMidiApi api) {
    const std::size_t said = library_messages_said();
    RtMidiOutPtr outputs =
        with_signals_blocked([&] { return midi.out_create(api, client_name(api).c_str()); });
    const bool silent = api != RTMIDI_API_UNIX_JACK || library_messages_said() == said;
    if (outputs && outputs->ok && silent) return std::make_unique<RtMidiSystem>(midi, api, outputs);
    if (outputs) midi.out_free(outputs);
    return nullptr;
}

// The ALSA sequencer runs in the kernel behind this device; where it is missing the library is not
// asked to open it (reading ALSA's configuration to find out costs milliseconds of a send).
bool alsa_sequencer_device() { return ::access("/dev/snd/seq", F_OK) == 0; }

extern "C" void on_interrupt(int /*signal*/) { request_break(); }

}  // namespace

MidiSystemOpening open_midi_system(MidiApi api) {
    const MidiLibrary* midi = load_midi_library();
    if (!midi)
        return {nullptr,
                std::string("no MIDI system: the MIDI library (") + RTMIDI_LIBRARY + ") is not installed"};
    if (api == MidiApi::AlsaSequencer || (api != MidiApi::Jack && alsa_sequencer_device())) {
        if (auto system = open_api(*midi, RTMIDI_API_LINUX_ALSA)) return {std::move(system), {}};
        if (api == MidiApi::AlsaSequencer)
            return {nullptr, "no MIDI system: the ALSA sequencer does not answer"};
    }
    if (auto system = open_api(*midi, RTMIDI_API_UNIX_JACK)) return {std::move(system), {}};
    return {nullptr, api == MidiApi::Jack
                         ? "no MIDI system: no JACK server runs"
                         : "no MIDI system: neither the ALSA sequencer nor a JACK server answers"};
}

void catch_break_without_screens() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace zandrel
