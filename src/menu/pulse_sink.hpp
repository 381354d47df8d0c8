// The speaker as sound: tone steps rendered as a square wave and played through the sound server,
// with silent timekeeping where no server answers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "menu/tone_generator.hpp"

struct pa_simple;

namespace zandrel {

// Renders tone steps as 16-bit mono samples at 48 kHz.
//
// The phase rule. A run of sound starts at the first step after a reset (the generator resets the
// renderer whenever it silences or drains the speaker), and its steps lie end to end:
// - step k of the run (from 0) covers the samples from boundary(k) up to boundary(k + 1), where
//   boundary(k) = k x 2048 x 48000 / 1,193,180 rounded to the nearest sample, so the run keeps the
//   exact length of its steps (82 or 83 samples each);
// - a 32-bit phase accumulator starts at 0 with the run; each sample is +AMPLITUDE while the
//   phase is below 2^31 and -AMPLITUDE from there on, and the phase then moves on by
//   increment(d) = 2^32 x 1,193,180 / (48000 x d) rounded to the nearest whole number, d being the
//   sounding tone's divisor (the count wraps at 2^32);
// - the phase carries on across tone changes, as the speaker follows the timer's output without
//   a restart, so even a tone shorter than its own period moves the wave on;
// - a silent step (frequency 0) gives samples of 0 and holds the phase.
// The first sample of a run is +AMPLITUDE, and a sounding sample is never 0.
class SquareWave {
public:
    static constexpr std::uint32_t SAMPLE_RATE = 48'000;
    static constexpr std::int16_t AMPLITUDE = 8192;
    static constexpr std::size_t MAX_STEP_SAMPLES = 83;

    // The samples of the run's next step.
    std::span<const std::int16_t> render(const Tone& tone);
    void reset() { phase_ = 0; steps_ = 0; }

    static std::uint64_t boundary(std::uint64_t step);
    static std::uint32_t increment(std::uint32_t divisor);

private:
    std::uint32_t phase_ = 0;
    std::uint64_t steps_ = 0;
    std::array<std::int16_t, MAX_STEP_SAMPLES> samples_{};
};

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
