// The square-wave renderer: steps laid end to end, a phase accumulator across tone changes.
#include "sound/square_wave.hpp"

#include <algorithm>

namespace zandrel {

// Renders tone steps in integer arithmetic, carrying the step count and phase from one render call
// to the next. A step's length is the difference of two rounded boundaries, so rounding errors
// don't add up.
std::uint64_t SquareWave::boundary(std::uint64_t step) {
    constexpr std::uint64_t numerator = std::uint64_t{TONE_STEP_CLOCKS} * SAMPLE_RATE;
    // Adding half the divisor rounds to nearest: 82.39 gives 82 and 164.78 gives 165, so the first
    // steps have 82 and 83 samples.
    return (2 * step * numerator + PIT_CLOCK_HZ) / (2 * std::uint64_t{PIT_CLOCK_HZ});
}

// The divisor must not be 0; render calls this for sounding tones only.
std::uint32_t SquareWave::increment(std::uint32_t divisor) {
    const std::uint64_t numerator = (std::uint64_t{1} << 32) * PIT_CLOCK_HZ;
    const std::uint64_t denominator = std::uint64_t{SAMPLE_RATE} * divisor;
    return static_cast<std::uint32_t>((2 * numerator + denominator) / (2 * denominator));
}

std::span<const std::int16_t> SquareWave::render(const Tone& tone) {
    const auto count = static_cast<std::size_t>(boundary(steps_ + 1) - boundary(steps_));
    ++steps_;
    if (tone.silent()) {
        std::fill_n(samples_.begin(), count, std::int16_t{0});
    } else {
        const std::uint32_t step = increment(tone.divisor);
        for (std::size_t i = 0; i < count; ++i) {
            samples_[i] = phase_ < 0x8000'0000u ? AMPLITUDE : static_cast<std::int16_t>(-AMPLITUDE);
            phase_ += step;
        }
    }
    // The span views samples_, so the next render overwrites it.
    return {samples_.data(), count};
}

}  // namespace zandrel
