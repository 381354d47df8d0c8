// The speaker as sound: tone steps rendered as a square wave and played through the sound server,
// with silent timekeeping where no server answers.
#pragma once

#include <memory>

#include "sound/square_wave.hpp"
#include "sound/tone_generator.hpp"

struct pa_simple;

namespace zandrel {

struct SoundLibrary;

// Plays through the sound server (libpulse-simple): 48 kHz mono s16, a target latency of 40 ms.
// A write returns once the server has room for it, so the server's clock paces the player and the
// stream's buffer stays as full as the server lets it be: the margin that keeps the sweeps gapless
// on a loaded machine. The price is that steps leave in bursts, as the server asks for more
// (about every 10 ms), rather than one tone step apart. Pacing the writes one step apart instead
// would leave less in the buffer than the device takes at a time, and gaps follow.
//
// Loads the sound library and connects on the first step, never before (constructing the sink
// costs nothing), and quietly: the library's own log is switched off (unless PULSE_LOG asks for
// it), no daemon is spawned, and the attempt gives up after CONNECT_BUDGET. Where the library is
// not installed, no server answers, or the server goes away, the steps only keep their time.
class PulseSink final : public ToneSink {
public:
    PulseSink() = default;
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;
    ~PulseSink() override;

    void play_step(const ToneStep& step) override;
    void drain() override;
    void silence() override;

    // A server took the stream (known after the first step).
    bool sounding() const { return state_ == State::Open; }

private:
    enum class State { Unopened, Open, Silent };
    void open();
    void give_up();

    State state_ = State::Unopened;
    const SoundLibrary* sound_ = nullptr;  // loaded by open()
    pa_simple* stream_ = nullptr;
    SquareWave wave_;
    TimekeepingSink timekeeper_;
};

// The sink behind the program's speaker.
std::unique_ptr<ToneSink> make_speaker_sink();

}  // namespace zandrel
