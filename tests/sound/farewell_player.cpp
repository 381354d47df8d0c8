// Plays the farewell's 450 tones through the speaker sink, as the program's regular end does, for
// the sound capture and fallback tests.
//
// Usage: farewell_player [--require-sound]
// Exit status 0; 3 with --require-sound when no sound server took the stream.
#include <memory>
#include <string_view>

#include "screens/exit_sequence.hpp"
#include "posix/pulse_sink.hpp"
#include "sound/tone_generator.hpp"

int main(int argc, char** argv) {
    const bool require_sound = argc > 1 && std::string_view(argv[1]) == "--require-sound";
    auto sink = std::make_unique<zandrel::PulseSink>();
    const zandrel::PulseSink& speaker = *sink;
    zandrel::ToneGenerator tones(std::move(sink));
    zandrel::play_farewell_tones(tones);
    tones.finish();
    return require_sound && !speaker.sounding() ? 3 : 0;
}
