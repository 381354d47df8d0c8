// The winmm MIDI devices behind the MIDI seam, and the break of the MIDI modes.
#include "windows/winmm_midi.hpp"

#include <string>
#include <utility>

#include "base/break_key.hpp"
#include "platform/arrived_messages.hpp"

namespace zandrel {
namespace {

// Lists and opens the winmm MIDI ports and carries short messages both ways, through a table of
// function pointers that is filled once and that the system, input and output objects hold by
// reference, so it must outlive them. A message to send is packed into one DWORD; an arriving one
// comes to the callback packed the same way, is unpacked there and is put in the input's queue,
// from which receive takes it. Failed opens and sends become text for the user. Ctrl+C and
// Ctrl+Break are turned into a break request.
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(size - 1));
    return bytes;
}

std::string failure_of(MMRESULT result) {
    switch (result) {
    case MMSYSERR_ALLOCATED: return "it is in use by another program";
    case MMSYSERR_BADDEVICEID: return "it is gone";
    case MMSYSERR_NOMEM: return "the system is out of memory";
    case MIDIERR_NOTREADY: return "the device is busy";
    default: return "the system's MIDI call failed (" + std::to_string(result) + ")";
    }
}

template <typename Function>
bool bind(HMODULE library, const char* name, Function& function) {
    // The type comes from the field passed in, and nothing checks it against the name, so each
    // name in load_winmm_midi must stand beside its own field.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return function != nullptr;
}

class WinmmOutput final : public MidiOutput {
public:
    // Takes over an open device, which the destructor closes; copying is deleted so that it is
    // closed once.
    WinmmOutput(const WinmmMidiCalls& calls, HMIDIOUT device) : calls_(calls), device_(device) {}
    ~WinmmOutput() override { calls_.out_close(device_); }
    WinmmOutput(const WinmmOutput&) = delete;
    WinmmOutput& operator=(const WinmmOutput&) = delete;

    bool send(std::span<const std::uint8_t> message) override {
        DWORD packed = 0;
        // The first byte goes lowest: 0x90 0x3C 0x40 packs to 0x00403C90. A DWORD message holds
        // three bytes at most, so the loop stops there.
        for (std::size_t at = 0; at < message.size() && at < 3; ++at)
            packed |= DWORD{message[at]} << (8 * at);
        const MMRESULT result = calls_.out_short(device_, packed);
        if (result == MMSYSERR_NOERROR) return true;
        // Kept until the next failure; a send that succeeds does not clear it.
        failure_ = failure_of(result);
        return false;
    }
    std::string failure() const override { return failure_; }

private:
    const WinmmMidiCalls& calls_;
    HMIDIOUT device_;
    std::string failure_;
};

class WinmmInput final : public MidiInput {
public:
    explicit WinmmInput(const WinmmMidiCalls& calls) : calls_(calls) {}
    // The device is stopped and closed in the body, before the members go, so arrived_ still
    // exists for a callback that comes in meanwhile. An input that never opened has nothing to
    // close.
    ~WinmmInput() override {
        if (!device_) return;
        calls_.in_stop(device_);
        calls_.in_close(device_);
    }
    WinmmInput(const WinmmInput&) = delete;
    WinmmInput& operator=(const WinmmInput&) = delete;

    MMRESULT open(UINT port) {
        HMIDIIN device = nullptr;
        const MMRESULT result =
            calls_.in_open(&device, port, reinterpret_cast<DWORD_PTR>(&winmm_midi_input_callback),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
        if (result != MMSYSERR_NOERROR) return result;
        // Stored before the start, so that when in_start fails the destructor still closes the
        // device.
        device_ = device;
        return calls_.in_start(device_);
    }

    std::optional<std::vector<std::uint8_t>> receive(
        std::chrono::steady_clock::time_point deadline) override {
        return arrived_.next(deadline);
    }

    // Called from the winmm callback, on a thread other than the one waiting in receive; arrived_
    // is where the two meet.
    void arrived(std::vector<std::uint8_t> message) { arrived_.add(std::move(message)); }

private:
    const WinmmMidiCalls& calls_;
    HMIDIIN device_ = nullptr;
    ArrivedMessages arrived_;
};

class WinmmSystem final : public MidiSystem {
public:
    explicit WinmmSystem(const WinmmMidiCalls& calls) : calls_(calls) {}

    std::string name() const override { return "Windows MIDI"; }

    std::vector<std::string> ports(MidiDirection direction) override {
        std::vector<std::string> names;
        if (direction == MidiDirection::Output) {
            for (UINT port = 0, count = calls_.out_count(); port < count; ++port) {
                MIDIOUTCAPSW caps{};
                // A port whose name cannot be read still gets an entry, an empty one: the place in
                // the list is the port number that open_output and open_input take.
                names.push_back(
                    calls_.out_caps(port, &caps, sizeof caps) == MMSYSERR_NOERROR ? utf8(caps.szPname) : "");
            }
        } else {
            for (UINT port = 0, count = calls_.in_count(); port < count; ++port) {
                MIDIINCAPSW caps{};
                names.push_back(
                    calls_.in_caps(port, &caps, sizeof caps) == MMSYSERR_NOERROR ? utf8(caps.szPname) : "");
            }
        }
        return names;
    }

    std::unique_ptr<MidiOutput> open_output(std::size_t port, std::string& failure) override {
        HMIDIOUT device = nullptr;
        const MMRESULT result = calls_.out_open(&device, static_cast<UINT>(port), 0, 0, CALLBACK_NULL);
        if (result == MMSYSERR_NOERROR) return std::make_unique<WinmmOutput>(calls_, device);
        failure = "MIDI output port " + std::to_string(port) + " cannot be opened: " + failure_of(result);
        return nullptr;
    }

    std::unique_ptr<MidiInput> open_input(std::size_t port, std::string& failure) override {
        auto input = std::make_unique<WinmmInput>(calls_);
        const MMRESULT result = input->open(static_cast<UINT>(port));
        // On failure the input is destroyed on return, which closes a device that opened but did
        // not start.
        if (result == MMSYSERR_NOERROR) return input;
        failure = "MIDI input port " + std::to_string(port) + " cannot be opened: " + failure_of(result);
        return nullptr;
    }

private:
    const WinmmMidiCalls& calls_;
};

BOOL WINAPI on_control(DWORD event) {
    // FALSE passes the other events, such as the closing of the console, on to the next handler.
    // TRUE ends the handling here, so the default handler does not end the process.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    request_break();
    return TRUE;
}

}  // namespace

const WinmmMidiCalls* load_winmm_midi() {
    static WinmmMidiCalls calls;
    static bool loaded = false;
    static std::once_flag once;
    // Runs once even when several threads ask, and a failure is remembered, not tried again. The
    // chain stops at the first name not found, leaving later fields null, so the table is handed
    // out only when all are bound. The library is never freed, which keeps the pointers valid.
    std::call_once(once, [] {
        HMODULE library = LoadLibraryW(L"winmm.dll");
        loaded = library && bind(library, "midiOutGetNumDevs", calls.out_count) &&
                 bind(library, "midiOutGetDevCapsW", calls.out_caps) &&
                 bind(library, "midiOutOpen", calls.out_open) &&
                 bind(library, "midiOutShortMsg", calls.out_short) &&
                 bind(library, "midiOutClose", calls.out_close) &&
                 bind(library, "midiInGetNumDevs", calls.in_count) &&
                 bind(library, "midiInGetDevCapsW", calls.in_caps) &&
                 bind(library, "midiInOpen", calls.in_open) && bind(library, "midiInStart", calls.in_start) &&
                 bind(library, "midiInStop", calls.in_stop) && bind(library, "midiInClose", calls.in_close);
    });
    return loaded ? &calls : nullptr;
}

std::unique_ptr<MidiSystem> make_winmm_midi_system(const WinmmMidiCalls& calls) {
    return std::make_unique<WinmmSystem>(calls);
}

std::vector<std::uint8_t> short_message_bytes(DWORD_PTR packed) {
    const auto status = static_cast<std::uint8_t>(packed & 0xFFU);
    // The size comes from the status byte alone: 0xF8 and up stand alone, 0xC0 to 0xDF carry one
    // data byte, the rest are read as three. So 0x05C1 gives C1 05, and 0x00403C90 gives 90 3C 40,
    // the reverse of the packing in send.
    const std::size_t size = status >= 0xF8 ? 1 : (status & 0xE0U) == 0xC0 ? 2 : 3;
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < size; ++at)
        bytes.push_back(static_cast<std::uint8_t>((packed >> (8 * at)) & 0xFFU));
    return bytes;
}

void CALLBACK winmm_midi_input_callback(HMIDIIN /*device*/, UINT message, DWORD_PTR instance,
                                        DWORD_PTR param1, DWORD_PTR /*param2*/) {
    // Only short messages are taken; the notices of opening and closing come through here too and
    // are dropped. The instance must be cast back to WinmmInput, the very type whose address
    // open() passed, and not to its base.
    if (message != MIM_DATA || instance == 0) return;
    // The instance is the input that opened the device, as winmm hands it back.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    reinterpret_cast<WinmmInput*>(instance)->arrived(short_message_bytes(param1));
}

MidiSystemOpening open_midi_system(MidiApi /*api*/) {
    const WinmmMidiCalls* calls = load_winmm_midi();
    if (!calls) return {nullptr, "no MIDI system: the system's MIDI library (winmm.dll) does not load"};
    return {make_winmm_midi_system(*calls), {}};
}

// Adds the handler for the whole process; it is called before those registered earlier.
void catch_break_without_screens() { SetConsoleCtrlHandler(on_control, TRUE); }

}  // namespace zandrel
