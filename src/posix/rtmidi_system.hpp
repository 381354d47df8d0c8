// The MIDI ports through the field's MIDI library (RtMidi): the ALSA sequencer or a JACK server,
// the library loaded when a MIDI mode opens the system, never before.
#pragma once

#include "platform/midi_ports.hpp"

namespace zandrel {

// The library's file, loaded with dlopen: the program is not linked with it.
inline constexpr const char* RTMIDI_LIBRARY = "librtmidi.so.6";

}  // namespace zandrel
