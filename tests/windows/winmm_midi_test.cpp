// The winmm MIDI ports through a fake of the calls: the names listed, the short messages sent,
// the refusals' texts, and the input's callback turned into whole messages.
#include "windows/winmm_midi.hpp"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/midi_modes.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

// What the fake devices are and what was done to them.
struct Devices {
    // A port number is an index into this list. The second name ends in U+00E9, outside ASCII, so
    // listing it exercises the conversion to UTF-8 bytes C3 A9.
    std::vector<std::wstring> outputs{L"Microsoft GS Wavetable Synth", L"Synth \u00e9"};
    std::vector<std::wstring> inputs{L"Keys"};
    // Returned by out_open and in_open alike, so one setting refuses both directions.
    MMRESULT open_result = MMSYSERR_NOERROR;
    MMRESULT send_result = MMSYSERR_NOERROR;
    std::vector<DWORD> sent;
    // Starts at a port neither list has, so a check for port 1 cannot pass unless an open call
    // carried that number.
    UINT opened = 99;
    // Kept with the instance below so that a test can play the driver and call the callback
    // itself.
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    int closed = 0;
};
// The fake calls capture nothing, so they reach their state through this one object.
Devices devices;

HMIDIOUT fake_out_handle() { return reinterpret_cast<HMIDIOUT>(std::uintptr_t{0x10}); }
HMIDIIN fake_in_handle() { return reinterpret_cast<HMIDIIN>(std::uintptr_t{0x20}); }

WinmmMidiCalls fake_calls() {
    WinmmMidiCalls calls;
    calls.out_count = []() WINAPI -> UINT { return static_cast<UINT>(devices.outputs.size()); };
    calls.out_caps = [](UINT_PTR port, LPMIDIOUTCAPSW caps, UINT) WINAPI -> MMRESULT {
        // wcsncpy fills the rest with zeros, which ends names shorter than the limit, as the ones
        // here are; at() throws for a port that is not in the list.
        wcsncpy(caps->szPname, devices.outputs.at(port).c_str(), MAXPNAMELEN - 1);
        return MMSYSERR_NOERROR;
    };
    calls.out_open = [](LPHMIDIOUT device, UINT port, DWORD_PTR, DWORD_PTR, DWORD) WINAPI -> MMRESULT {
        devices.opened = port;
        *device = fake_out_handle();
        // The port is recorded and the handle written even when this result is a refusal.
        return devices.open_result;
    };
    calls.out_short = [](HMIDIOUT, DWORD message) WINAPI -> MMRESULT {
        // A refused message is not recorded, so sent holds what the device accepted, in order.
        if (devices.send_result == MMSYSERR_NOERROR) devices.sent.push_back(message);
        return devices.send_result;
    };
    calls.out_close = [](HMIDIOUT) WINAPI -> MMRESULT {
        ++devices.closed;
        return MMSYSERR_NOERROR;
    };
    calls.in_count = []() WINAPI -> UINT { return static_cast<UINT>(devices.inputs.size()); };
    calls.in_caps = [](UINT_PTR port, LPMIDIINCAPSW caps, UINT) WINAPI -> MMRESULT {
        wcsncpy(caps->szPname, devices.inputs.at(port).c_str(), MAXPNAMELEN - 1);
        return MMSYSERR_NOERROR;
    };
    calls.in_open = [](LPHMIDIIN device, UINT port, DWORD_PTR callback, DWORD_PTR instance, DWORD) WINAPI -> MMRESULT {
        devices.opened = port;
        devices.callback = callback;
        devices.instance = instance;
        *device = fake_in_handle();
        return devices.open_result;
    };
    calls.in_start = [](HMIDIIN) WINAPI -> MMRESULT { return MMSYSERR_NOERROR; };
    calls.in_stop = [](HMIDIIN) WINAPI -> MMRESULT { return MMSYSERR_NOERROR; };
    calls.in_close = [](HMIDIIN) WINAPI -> MMRESULT {
        ++devices.closed;
        return MMSYSERR_NOERROR;
    };
    return calls;
}

class WinmmMidi : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the reset comes after the system is made
    // but before the test's own lines.
    WinmmMidi() { devices = Devices{}; }
    // Must stay above system_, which is made from it: members are initialised in the order they
    // are declared.
    WinmmMidiCalls calls_ = fake_calls();
    std::unique_ptr<MidiSystem> system_ = make_winmm_midi_system(calls_);
};

TEST_F(WinmmMidi, ListsTheDevicesNamesInUtf8) {
    EXPECT_EQ(system_->name(), "Windows MIDI");
    EXPECT_EQ(system_->ports(MidiDirection::Output),
              (std::vector<std::string>{"Microsoft GS Wavetable Synth", "Synth \xc3\xa9"}));
    EXPECT_EQ(system_->ports(MidiDirection::Input), std::vector<std::string>{"Keys"});
}

TEST_F(WinmmMidi, SendsEachMessageAsOnePackedShortMessage) {
    std::string failure;
    {
        // The inner block ends the output's life before the checks below, so the close it makes on
        // destruction is counted.
        const std::unique_ptr<MidiOutput> output = system_->open_output(1, failure);
        ASSERT_NE(output, nullptr) << failure;
        EXPECT_EQ(devices.opened, 1U);
        const std::vector<BytePair> values{value_bytes(-100)};
        std::string err;
        const MidiStreams streams{[](std::string_view) { return true; },
                                  [&err](std::string_view bytes) { return (err += bytes, true); }};
        EXPECT_EQ(send_values(*output, {3, 1624, false}, values, true, streams), MidiEnd::Done) << err;
    }
    // The status is the low byte, then the two data bytes: 0x0C63B2 is B2, 99, 12. Channel 3 gives
    // the low digit 2, and parameter 1624 is 12 * 128 + 88, sent to controllers 99 and 98. The
    // value -100 goes out as 8192 - 100 = 8092 = 63 * 128 + 28, in controllers 6 and 38. The last
    // two messages set controllers 101 and 100 to 127, which deselects the parameter.
    EXPECT_EQ(devices.sent, (std::vector<DWORD>{0x0C63B2, 0x5862B2, 0x3F06B2, 0x1C26B2, 0x7F65B2, 0x7F64B2}));
    EXPECT_EQ(devices.closed, 1);
}

TEST_F(WinmmMidi, RefusalsSayWhy) {
    std::string failure;
    devices.open_result = MMSYSERR_ALLOCATED;
    EXPECT_EQ(system_->open_output(0, failure), nullptr);
    EXPECT_EQ(failure, "MIDI output port 0 cannot be opened: it is in use by another program");
    // The same string is passed again, so the exact comparison also shows that the new text
    // replaces the old one.
    EXPECT_EQ(system_->open_input(0, failure), nullptr);
    EXPECT_EQ(failure, "MIDI input port 0 cannot be opened: it is in use by another program");
    // Opening works again while sending fails, so the refusal has to come from send and its text
    // from the output itself.
    devices.open_result = MMSYSERR_NOERROR;
    devices.send_result = MIDIERR_NOTREADY;
    const std::unique_ptr<MidiOutput> output = system_->open_output(0, failure);
    ASSERT_NE(output, nullptr);
    const std::uint8_t message[] = {0xB0, 99, 0};
    EXPECT_FALSE(output->send(message));
    EXPECT_EQ(output->failure(), "the device is busy");
}

TEST_F(WinmmMidi, TheInputsCallbackGivesWholeMessagesInOrder) {
    std::string failure;
    const std::unique_ptr<MidiInput> input = system_->open_input(0, failure);
    ASSERT_NE(input, nullptr) << failure;
    ASSERT_EQ(devices.callback, reinterpret_cast<DWORD_PTR>(&winmm_midi_input_callback));
    // The status decides the length: C1 takes one data byte, so 0x0005C1 becomes two bytes, and F8
    // stands alone. The recorded instance is handed back as the driver would do it.
    for (const DWORD_PTR packed : {DWORD_PTR{0x0C63B2}, DWORD_PTR{0x0005C1}, DWORD_PTR{0xF8}})
        winmm_midi_input_callback(fake_in_handle(), MIM_DATA, devices.instance, packed, 0);
    winmm_midi_input_callback(fake_in_handle(), MIM_OPEN, devices.instance, 0x1234, 0);  // not data
    // Each call makes a fresh deadline; the second bounds the wait if a message is missing.
    const auto soon = [] { return std::chrono::steady_clock::now() + 1s; };
    EXPECT_EQ(input->receive(soon()), (std::vector<std::uint8_t>{0xB2, 99, 12}));
    EXPECT_EQ(input->receive(soon()), (std::vector<std::uint8_t>{0xC1, 5}));
    EXPECT_EQ(input->receive(soon()), (std::vector<std::uint8_t>{0xF8}));
    // Nothing may be left, which shows that MIM_OPEN queued no message; the deadline is short
    // because this wait is expected to run out.
    EXPECT_EQ(input->receive(std::chrono::steady_clock::now() + 20ms), std::nullopt);
}

}  // namespace
}  // namespace zandrel
