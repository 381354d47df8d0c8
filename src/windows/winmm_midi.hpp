// The MIDI ports through the system's MIDI API (winmm): the devices it lists, a short message
// each call, the input's messages from its callback. The calls go through a table, loaded from
// winmm.dll when a MIDI mode opens the system, that the tests fill with fakes.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <memory>

#include "platform/midi_ports.hpp"

namespace zandrel {

// The winmm calls the ports make.
struct WinmmMidiCalls {
    UINT(WINAPI* out_count)() = nullptr;
    MMRESULT(WINAPI* out_caps)(UINT_PTR, LPMIDIOUTCAPSW, UINT) = nullptr;
    MMRESULT(WINAPI* out_open)(LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD) = nullptr;
    MMRESULT(WINAPI* out_short)(HMIDIOUT, DWORD) = nullptr;
    MMRESULT(WINAPI* out_close)(HMIDIOUT) = nullptr;
    UINT(WINAPI* in_count)() = nullptr;
    MMRESULT(WINAPI* in_caps)(UINT_PTR, LPMIDIINCAPSW, UINT) = nullptr;
    MMRESULT(WINAPI* in_open)(LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD) = nullptr;
    MMRESULT(WINAPI* in_start)(HMIDIIN) = nullptr;
    MMRESULT(WINAPI* in_stop)(HMIDIIN) = nullptr;
    MMRESULT(WINAPI* in_close)(HMIDIIN) = nullptr;
};

// The calls of winmm.dll, loaded once; null where it or a call is missing.
const WinmmMidiCalls* load_winmm_midi();

// The devices of `calls` as a MIDI system ("Windows MIDI").
std::unique_ptr<MidiSystem> make_winmm_midi_system(const WinmmMidiCalls& calls);

// What the input's callback hands on: one MIM_DATA's packed short message, as its bytes (the
// status byte says how many: two for program change and channel pressure, one for real time).
std::vector<std::uint8_t> short_message_bytes(DWORD_PTR packed);

// The callback winmm calls for an input (public for the tests, which call it as winmm would).
void CALLBACK winmm_midi_input_callback(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                        DWORD_PTR param2);

}  // namespace zandrel
