// The speaker's sound as samples: tone steps rendered as a square wave, the same on every system.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sound/tone_generator.hpp"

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
    void reset() {
        phase_ = 0;
        steps_ = 0;
    }

    static std::uint64_t boundary(std::uint64_t step);
    static std::uint32_t increment(std::uint32_t divisor);

private:
    std::uint32_t phase_ = 0;
    std::uint64_t steps_ = 0;
    std::array<std::int16_t, MAX_STEP_SAMPLES> samples_{};
};

}  // namespace zandrel
