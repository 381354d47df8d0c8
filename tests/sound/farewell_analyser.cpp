// Checks a capture of the farewell (raw s16le mono 48 kHz): 450 tones, the right length, no gap,
// each tone's pitch where its slot holds enough edges and the reference wave where it does not.
//
// Usage: farewell_analyser CAPTURE [--report]
// Prints one line per finding and a summary; exits 1 when a check fails (never with --report).
//
// The reference is worked out here on its own, from the rule the speaker sink documents: tone
// steps of 2048/1,193,180 s laid end to end and rounded to samples, a square wave whose phase
// carries across tones and starts high, divisor = 1,193,180 / frequency with the remainder dropped.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr long double TIMER_HZ = 1'193'180.0L;
constexpr long double STEP_SECONDS = 2048.0L / TIMER_HZ;
constexpr long double RATE = 48'000.0L;
constexpr int TONES = 450;
constexpr double LENGTH_TOLERANCE = 0.01;
constexpr double PITCH_TOLERANCE = 0.02;
// A slot's pitch is measured when its first and last edge lie at least this far apart: a span
// known to a sample then gives the pitch to within 1/64, 1.6 %.
constexpr long MIN_EDGE_SPAN = 64;
constexpr int MIN_EDGES = 3;
constexpr long MAX_REFERENCE_MISMATCHES = 2;  // samples of a slot whose sign differs

struct Expected {
    int frequency;
    long double pitch;
};

std::vector<Expected> farewell() {
    std::vector<int> frequencies;
    for (int start = 100; start <= 1000; start += 100)
        for (int f = start; f <= start + 200; f += 10) frequencies.push_back(f);
    for (int sweep = 0; sweep < 12; ++sweep)
        for (int f = 4000; f >= 200; f -= 200) frequencies.push_back(f);
    std::vector<Expected> tones;
    for (int f : frequencies) tones.push_back({f, TIMER_HZ / static_cast<long double>(1'193'180 / f)});
    return tones;
}

long slot_start(int step) { return std::lround(static_cast<double>(step * STEP_SECONDS * RATE)); }

// The reference wave, one sign per sample: true while the wave is high.
std::vector<bool> reference_signs(const std::vector<Expected>& tones) {
    std::vector<bool> high;
    std::uint32_t phase = 0;
    for (int k = 0; k < static_cast<int>(tones.size()); ++k) {
        const auto advance = static_cast<std::uint32_t>(
            std::llround(4294967296.0L * tones[static_cast<std::size_t>(k)].pitch / RATE));
        for (long n = slot_start(k); n < slot_start(k + 1); ++n) {
            high.push_back(phase < 0x80000000u);
            phase += advance;
        }
    }
    return high;
}

std::vector<std::int16_t> read_capture(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

struct Gaps {
    long count = 0;
    long largest = 0;  // samples
};

// Runs of exact zeros inside the sound: the square wave is never 0, an underrun is.
Gaps find_gaps(const std::vector<std::int16_t>& samples, long first, long last) {
    Gaps gaps;
    long run = 0;
    for (long i = first; i <= last; ++i) {
        if (samples[static_cast<std::size_t>(i)] == 0) {
            if (run++ == 0) ++gaps.count;
            gaps.largest = std::max(gaps.largest, run);
        } else {
            run = 0;
        }
    }
    return gaps;
}

struct SlotResult {
    bool measured = false;
    double pitch = 0;
    long mismatches = 0;
    bool passed = false;
};

SlotResult check_slot(const std::vector<std::int16_t>& samples, long origin, int k, const Expected& tone,
                      const std::vector<bool>& reference) {
    SlotResult result;
    const long begin = origin + slot_start(k);
    const long end = std::min<long>(origin + slot_start(k + 1), static_cast<long>(samples.size()));
    long first_edge = -1, last_edge = -1;
    int edges = 0;
    for (long i = begin; i < end; ++i) {
        const bool high = samples[static_cast<std::size_t>(i)] > 0;
        if (high != reference[static_cast<std::size_t>(i - origin)]) ++result.mismatches;
        if (i > begin && high != (samples[static_cast<std::size_t>(i - 1)] > 0)) {
            if (first_edge < 0) first_edge = i;
            last_edge = i;
            ++edges;
        }
    }
    if (end - begin < slot_start(k + 1) - slot_start(k)) return result;  // the capture ends early
    if (edges >= MIN_EDGES && last_edge - first_edge >= MIN_EDGE_SPAN) {
        result.measured = true;
        result.pitch = (edges - 1) * (static_cast<double>(RATE) / 2.0) / static_cast<double>(last_edge - first_edge);
        result.passed = std::abs(result.pitch - static_cast<double>(tone.pitch)) <= PITCH_TOLERANCE * static_cast<double>(tone.pitch);
    } else {
        result.passed = result.mismatches <= MAX_REFERENCE_MISMATCHES;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CAPTURE [--report]\n", argv[0]);
        return 2;
    }
    const bool report_only = argc > 2 && std::string_view(argv[2]) == "--report";
    const std::vector<std::int16_t> samples = read_capture(argv[1]);
    long first = -1, last = -1;
    for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
        if (samples[static_cast<std::size_t>(i)] == 0) continue;
        if (first < 0) first = i;
        last = i;
    }
    std::printf("capture: %zu samples (%.3f s)\n", samples.size(), static_cast<double>(samples.size()) / 48000.0);
    if (first < 0) {
        std::printf("FAIL no sound in the capture\n");
        return report_only ? 0 : 1;
    }

    const std::vector<Expected> tones = farewell();
    const std::vector<bool> reference = reference_signs(tones);
    const long expected_length = slot_start(TONES);
    const long length = last - first + 1;
    const double length_error = static_cast<double>(length - expected_length) / static_cast<double>(expected_length);
    const Gaps gaps = find_gaps(samples, first, last);

    int passed = 0, measured = 0, compared = 0;
    long exact_samples = 0;
    std::int16_t peak = 0;
    for (int k = 0; k < TONES; ++k) {
        const SlotResult slot = check_slot(samples, first, k, tones[static_cast<std::size_t>(k)], reference);
        (slot.measured ? measured : compared) += 1;
        if (slot.passed) {
            ++passed;
        } else if (slot.measured) {
            std::printf("FAIL tone %d (%d Hz): measured %.1f Hz, expected %.1f Hz\n", k + 1,
                        tones[static_cast<std::size_t>(k)].frequency, slot.pitch,
                        static_cast<double>(tones[static_cast<std::size_t>(k)].pitch));
        } else {
            std::printf("FAIL tone %d (%d Hz): %ld samples differ from the reference\n", k + 1,
                        tones[static_cast<std::size_t>(k)].frequency, slot.mismatches);
        }
    }
    for (long i = first; i <= last; ++i) {
        const std::int16_t s = samples[static_cast<std::size_t>(i)];
        peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(s)));
        if (i - first < static_cast<long>(reference.size()) && (s > 0) == reference[static_cast<std::size_t>(i - first)])
            ++exact_samples;
    }

    const bool length_ok = std::abs(length_error) <= LENGTH_TOLERANCE;
    std::printf("tones: %d of %d passed (%d by pitch, %d by the reference wave)\n", passed, TONES, measured, compared);
    std::printf("length: %ld samples, expected %ld (%+.3f %%)%s\n", length, expected_length, 100.0 * length_error,
                length_ok ? "" : " FAIL");
    std::printf("gaps: %ld, largest %ld samples (%.3f ms)%s\n", gaps.count, gaps.largest,
                static_cast<double>(gaps.largest) / 48.0, gaps.count == 0 ? "" : " FAIL");
    std::printf("wave: %.2f %% of samples on the reference's side, peak %d\n",
                100.0 * static_cast<double>(exact_samples) / static_cast<double>(length), peak);
    const bool ok = passed == TONES && length_ok && gaps.count == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok || report_only ? 0 : 1;
}
