// Checks format_number over every finite float (or a range of bit patterns, or a random sample)
// with the exact fixed-width check, and every so often against the GMP decimal expansion.
//
//   format_number_sweep                      every bit pattern, all cores
//   format_number_sweep --from 0x3f800000 --to 0x3fffffff
//   format_number_sweep --sample 2000000 --seed 5 --threads 2 --gmp-every 40   (both signs of each)
#include "base/number_format.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "reference/number_reference.hpp"

namespace {

using zandrel::format_number;
using zandrel::reference::format_check_failure;
using zandrel::reference::format_number_reference;

// Proves format_number right over float bit patterns, spreading the work over threads.
// parse_options turns the command line into Options, and Sweep reduces the range to spans of
// finite magnitudes, or takes a count of random ones. Workers claim chunks from a shared atomic
// counter, format both signs of a magnitude and add their totals to atomics when they finish. The
// totals are therefore complete once run has joined the workers, which is when main prints them
// and picks the exit status.
struct Options {
    std::uint64_t from = 0;
    std::uint64_t to = 0xFFFF'FFFF;  // inclusive
    std::uint64_t sample = 0;        // 0: the range; else this many random magnitudes, both signs
    std::uint64_t seed = 1;
    std::uint64_t gmp_every = 100'000;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
};

// The sign bit of a single: OR it into magnitude bits for the negative pattern, or add it, as clip
// does in 64 bits.
constexpr std::uint32_t SIGN = 0x8000'0000u;
constexpr std::uint64_t LARGEST_FINITE = 0x7F7F'FFFF;  // the magnitude bits of the largest float
// 1,048,576 magnitudes, the unit a worker claims at a time and the unit a random stream belongs
// to.
constexpr std::uint64_t CHUNK = 1 << 20;
constexpr int MAX_REPORTED = 20;

// Moves the state on by a fixed odd step and returns a scrambled copy of it, so the starting state
// alone determines the whole sequence.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBull;
    return z ^ (z >> 31);
}

// Magnitude bits first..first + count - 1.
struct Span {
    std::uint64_t first;
    std::uint64_t count;
};

// The magnitude bits in [low, high] whose pattern with `sign` lies in [from, to].
std::optional<Span> clip(const Options& o, std::uint64_t sign, std::uint64_t low, std::uint64_t high) {
    // With from 0x3f800000 and to 0x3fffffff, the positive sign gives the span {0x3f800000,
    // 0x800000}. For the negative sign a becomes 0x80000000, which is above b, so there is no
    // span. The sums are 64 bits wide, so sign + high cannot wrap.
    const std::uint64_t a = std::max(o.from, sign + low);
    const std::uint64_t b = std::min(o.to, sign + high);
    if (a > b) return std::nullopt;
    return Span{a - sign, b - a + 1};
}

// Patterns in [from, to] of either sign with their magnitude bits in [low, high].
std::uint64_t patterns_within(const Options& o, std::uint64_t low, std::uint64_t high) {
    std::uint64_t n = 0;
    for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{SIGN}}) {
        if (const auto span = clip(o, sign, low, high)) n += span->count;
    }
    return n;
}

// The finite magnitudes whose positive or negative pattern lies in [from, to]: at most two spans.
std::vector<Span> magnitude_spans(const Options& o) {
    // The negative patterns are mapped onto their magnitudes, so a magnitude wanted for both signs
    // turns up in both spans until they are merged below.
    std::vector<Span> spans;
    for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{SIGN}}) {
        if (const auto span = clip(o, sign, 0, LARGEST_FINITE)) spans.push_back(*span);
    }
    std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.first < b.first; });
    // Overlapping or touching spans become one, so that no magnitude is visited twice and counted
    // twice. From 0x10 to 0x80000020 gives 0..0x20 and 0x10..0x7f7fffff, which merge into
    // 0..0x7f7fffff.
    if (spans.size() == 2 && spans[1].first <= spans[0].first + spans[0].count) {
        // The maximum is needed because the span sorted first may also reach further: with from 0
        // both begin at 0 and their order is not fixed.
        const std::uint64_t end = std::max(spans[0].first + spans[0].count, spans[1].first + spans[1].count);
        spans = {Span{spans[0].first, end - spans[0].first}};
    }
    return spans;
}

// Each magnitude's positive text is proved right by the exact check (and now and then compared
// with the GMP reference); its negative text must be the same body behind a "-".
class Sweep {
public:
    // In a sample the sum over the spans is replaced by the number of draws, so work can run the
    // same index loop in both modes.
    explicit Sweep(const Options& options) : options_(options), spans_(magnitude_spans(options)) {
        for (const Span& span : spans_) magnitudes_ += span.count;
        if (options.sample != 0) magnitudes_ = options.sample;
    }

    // Returns after the last worker has ended. The workers add to checked_ and against_gmp_ just
    // before they end, so read the totals after this call.
    void run() {
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < options_.threads; ++i) workers.emplace_back([this] { work(); });
        for (auto& worker : workers) worker.join();
    }

    std::uint64_t checked() const { return checked_; }
    // Counts infinities and NaNs, the magnitudes 0x7f800000 to 0x7fffffff. The full range holds
    // 8,388,608 of them for either sign, 16,777,216 together. A sample draws finite magnitudes, so
    // it skips none.
    std::uint64_t skipped() const {
        return options_.sample != 0 ? 0 : patterns_within(options_, LARGEST_FINITE + 1, SIGN - 1);
    }
    std::uint64_t against_gmp() const { return against_gmp_; }
    std::uint64_t failures() const { return failures_; }

private:
    // Treats the spans as one list laid end to end: an index past the first span is reduced by
    // that span's count and looked up in the next. The final return is for an index at or beyond
    // magnitudes_, which work does not pass.
    std::uint32_t magnitude_at(std::uint64_t i) const {
        for (const Span& span : spans_) {
            if (i < span.count) return static_cast<std::uint32_t>(span.first + i);
            i -= span.count;
        }
        return 0;
    }

    // Takes a full pattern, sign included. A merged span can hold magnitudes of which just one
    // sign was asked for, so both signs are tested separately.
    bool in_range(std::uint32_t bits) const {
        return options_.sample != 0 || (bits >= options_.from && bits <= options_.to);
    }

    void work() {
        std::uint64_t checked = 0, against_gmp = 0;
        // Rounded up so that a partial last chunk is kept: 2,000,000 draws make 2 chunks, the
        // second ending at 1,999,999.
        const std::uint64_t chunks = (magnitudes_ + CHUNK - 1) / CHUNK;
        for (std::uint64_t chunk = next_chunk_++; chunk < chunks; chunk = next_chunk_++) {
            const std::uint64_t first = chunk * CHUNK;
            const std::uint64_t last = std::min(first + CHUNK, magnitudes_);
            // The random state depends on the seed and the chunk, not on the worker, so a sample
            // is the same for any number of threads.
            std::uint64_t state = options_.seed * 0x1'0000'0001ull + chunk;
            for (std::uint64_t i = first; i < last; ++i) {
                // The remainder by 0x7f800000 lies in 0..0x7f7fffff, so a draw is finite and has
                // no sign bit.
                const std::uint32_t bits = options_.sample != 0 ? static_cast<std::uint32_t>(splitmix64(state) % (LARGEST_FINITE + 1))
                                                                : magnitude_at(i);
                // Chosen by index, not by bit pattern: with 40, indexes 0, 40, 80 and so on.
                // Testing for 0 first switches the comparison off and avoids a division by zero.
                const bool with_gmp = options_.gmp_every != 0 && i % options_.gmp_every == 0;
                checked += check_both_signs(bits, with_gmp);
                against_gmp += with_gmp ? 1 : 0;
            }
            report_progress(chunk, chunks);
        }
        checked_ += checked;
        against_gmp_ += against_gmp;
    }

    // Returns how many of the two patterns lay in the range.
    int check_both_signs(std::uint32_t bits, bool with_gmp) {
        // The positive text is checked even if just the negative pattern is in range, because the
        // negative text is judged against it.
        const float value = std::bit_cast<float>(bits);
        const std::string text = format_number(value);
        std::optional<std::string> failure = format_check_failure(value, text);
        if (!failure && with_gmp && text != format_number_reference(value)) failure = "differs from the GMP reference";
        if (failure && in_range(bits)) record_failure(bits, text, *failure);
        // From here on the negative pattern is in range, so the result is 2 or 1; a sample always
        // gets 2, which makes its total twice the number of draws.
        if (!in_range(bits | SIGN)) return in_range(bits) ? 1 : 0;
        const std::string negative = format_number(-value);
        // The first character of the positive text gives way to the "-". Negative zero is the
        // exception: it must print exactly as zero does.
        const std::string expected = bits == 0 ? text : "-" + text.substr(1);
        if (failure) record_failure(bits | SIGN, negative, "its magnitude fails: " + *failure);
        else if (negative != expected) record_failure(bits | SIGN, negative, "not the magnitude's body behind a -");
        return in_range(bits) ? 2 : 1;
    }

    // Counts the failure before taking the lock; the count this call gets decides whether it
    // prints. Later failures still reach the total and the exit status, without the cost of the
    // reference text.
    void record_failure(std::uint32_t bits, const std::string& text, const std::string& why) {
        const std::uint64_t n = ++failures_;
        if (n > MAX_REPORTED) return;
        const std::lock_guard<std::mutex> lock(report_mutex_);
        std::fprintf(stderr, "FAIL bits %08x: got [%s], exact [%s]: %s\n", bits, text.c_str(),
                     format_number_reference(std::bit_cast<float>(bits)).c_str(), why.c_str());
    }

    // Silent below 64 chunks. The full range has 2,040 chunks and a step of 127, so the first line
    // reads 6% and the sixteenth 99%. The figure comes from the chunk's position, and chunks can
    // finish out of order, so it is approximate.
    void report_progress(std::uint64_t chunk, std::uint64_t chunks) {
        const std::uint64_t step = std::max<std::uint64_t>(chunks / 16, 1);
        if (chunks >= 64 && (chunk + 1) % step == 0) {
            const std::lock_guard<std::mutex> lock(report_mutex_);
            std::fprintf(stderr, "  %3llu%%\n", static_cast<unsigned long long>((chunk + 1) * 100 / chunks));
        }
    }

    // The options, the spans and magnitudes_ do not change after construction, so the workers read
    // them without a lock.
    const Options options_;
    const std::vector<Span> spans_;
    std::uint64_t magnitudes_ = 0;
    std::atomic<std::uint64_t> next_chunk_{0};
    std::atomic<std::uint64_t> checked_{0}, against_gmp_{0}, failures_{0};
    // Keeps report lines from different workers apart; the counters are atomic and do not need it.
    std::mutex report_mutex_;
};

// Base 0 accepts 0x for hexadecimal, a leading 0 for octal, and decimal otherwise. Empty text and
// trailing characters are refused, so "12x" gives no value.
std::optional<std::uint64_t> number_argument(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0') return std::nullopt;
    return value;
}

// An option other than --all needs a number after it. A repeated option keeps its last value, and
// --threads 0 becomes 1 so that a worker exists.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--all") continue;
        if (i + 1 >= argc) return std::nullopt;
        const std::optional<std::uint64_t> value = number_argument(argv[++i]);
        if (!value) return std::nullopt;
        if (name == "--from") options.from = *value;
        else if (name == "--to") options.to = *value;
        else if (name == "--sample") options.sample = *value;
        else if (name == "--seed") options.seed = *value;
        else if (name == "--gmp-every") options.gmp_every = *value;
        else if (name == "--threads") options.threads = static_cast<unsigned>(std::max<std::uint64_t>(*value, 1));
        else return std::nullopt;
    }
    // Bounding `to` and the order together keeps both ends within 32 bits. This is checked for a
    // sample too, although a sample does not use the range.
    if (options.to > 0xFFFF'FFFF || options.from > options.to) return std::nullopt;
    return options;
}

}  // namespace

// Exits with 0 when nothing failed, 1 on failures and 2 on arguments it cannot use.
int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--all | --from BITS --to BITS | --sample N [--seed S]] "
                             "[--threads T] [--gmp-every K]\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Sweep sweep(*options);
    sweep.run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("format_number: %llu finite bit patterns checked (%llu magnitudes against GMP too), %llu "
                "non-finite skipped, %llu failures, %.1f s on %u threads\n",
                static_cast<unsigned long long>(sweep.checked()), static_cast<unsigned long long>(sweep.against_gmp()),
                static_cast<unsigned long long>(sweep.skipped()), static_cast<unsigned long long>(sweep.failures()),
                elapsed.count(), options->threads);
    return sweep.failures() == 0 ? 0 : 1;
}
