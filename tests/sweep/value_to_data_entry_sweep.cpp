// Checks value_to_data_entry on every finite single (or a random sample) and data_entry_to_value
// on random pairs, against the exact references.
#include "base/value_arithmetic.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "reference/arithmetic_reference.hpp"
#include "base/run_time_error.hpp"

namespace {

using zandrel::DataEntry;
using zandrel::RunTimeError;
namespace reference = zandrel::reference;

// Compares the program's two conversions with reference implementations, in up to three runs: the
// full set of finite singles, random singles, and random MSB and LSB pairs. The program's answers
// are first put into the reference's result types, with a thrown RunTimeError becoming the
// overflow flag, so that `same` can compare like with like. Each run spreads its work through
// on_threads and returns how many inputs it checked, while mismatches gather in one Findings
// object. main fixes the thread count before any run and takes the exit status from the mismatch
// count.
struct Options {
    bool all = false;                 // every finite single
    std::uint64_t sample = 0;         // random singles, each checked against both references
    std::uint64_t pairs = 0;          // random (MSB, LSB) pairs for data_entry_to_value
    unsigned threads = 0;             // 0: one per hardware thread
    std::uint64_t seed = 1;
};

// Limits the printed lines, not the count of mismatches.
constexpr int REPORT_LIMIT = 20;

// Mismatch reports, shared by the worker threads.
class Findings {
public:
    // Counting and printing happen under one lock, so the first 20 reports are printed whole and
    // the later ones are still counted.
    void report(const std::string& line) {
        const std::lock_guard lock(mutex_);
        if (++count_ <= REPORT_LIMIT) std::fprintf(stderr, "MISMATCH %s\n", line.c_str());
    }
    // Reads without the lock, so call it when no worker is running, as main does after the runs
    // have joined their threads.
    std::uint64_t count() const { return count_; }

private:
    std::mutex mutex_;
    std::uint64_t count_ = 0;
};

// Nine significant digits are enough to tell any two singles apart; the bit pattern also shows the
// sign of a zero.
std::string describe(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g [%08x]", static_cast<double>(x), reference::bits_of(x));
    return text;
}

// The program's answer in the reference's shape.
reference::ExactDataEntry program_value_to_data_entry(float value) {
    // Any RunTimeError counts as overflow here; an exception of another type is not caught and
    // would end the program from a worker thread.
    try {
        const DataEntry data = zandrel::value_to_data_entry(value);
        return {false, data.msb, data.lsb};
    } catch (const RunTimeError&) {
        return {true};
    }
}

reference::ExactSingle program_data_entry_to_value(float msb, float lsb) {
    try {
        return {false, zandrel::data_entry_to_value(msb, lsb)};
    } catch (const RunTimeError&) {
        return {true};
    }
}

// When either side overflowed, just the flags are compared, since the MSB and LSB then carry no
// answer.
bool same(const reference::ExactDataEntry& a, const reference::ExactDataEntry& b) {
    if (a.overflow || b.overflow) return a.overflow == b.overflow;
    return reference::same_bits(a.msb, b.msb) && reference::same_bits(a.lsb, b.lsb);
}

bool same(const reference::ExactSingle& a, const reference::ExactSingle& b) {
    if (a.overflow || b.overflow) return a.overflow == b.overflow;
    return reference::same_bits(a.value, b.value);
}

std::string describe(const reference::ExactDataEntry& d) {
    return d.overflow ? "Overflow" : "msb " + describe(d.msb) + " lsb " + describe(d.lsb);
}

// The integer reference is the yardstick for both comparisons. One value can thus yield two
// reports, one for the program and one for the rational reference, so the final count is of
// reports rather than of values.
void check_value(float value, bool with_rational, Findings& findings) {
    const reference::ExactDataEntry got = program_value_to_data_entry(value);
    const reference::ExactDataEntry expected = reference::value_to_data_entry_integer(value);
    if (!same(got, expected)) {
        findings.report("value " + describe(value) + ": program " + describe(got) + ", reference " + describe(expected));
    }
    if (with_rational) {
        const reference::ExactDataEntry rational = reference::value_to_data_entry(value);
        if (!same(rational, expected)) {
            findings.report("value " + describe(value) + ": references disagree, rational " + describe(rational));
        }
    }
}

// Runs `work(thread_index)` on every thread and waits for all of them.
template <typename Work>
void on_threads(unsigned threads, Work work) {
    // Each thread gets its own copy of `work`, but the lambdas passed in capture by reference and
    // so share the caller's counters. Joining before the return keeps those locals alive for as
    // long as the threads use them.
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);
    for (std::thread& thread : pool) thread.join();
}

// Every bit pattern from 0 to 2^32 - 1, in blocks handed out to the threads; every 4096th finite
// one is also checked against the rational reference.
std::uint64_t sweep_all(unsigned threads, Findings& findings) {
    // 2^32 patterns in blocks of 2^20 make 4096 blocks.
    constexpr std::uint64_t BLOCK = 1 << 20;
    constexpr std::uint64_t TOTAL = std::uint64_t{1} << 32;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> blocks_done{0};
    on_threads(threads, [&](unsigned) {
        std::uint64_t mine = 0;
        // fetch_add hands a block to one thread. The counter runs past 2^32 as the threads find no
        // more work, so it must be wider than 32 bits, and so must `bits`, which has to reach 2^32
        // to end the last block.
        for (std::uint64_t start = next.fetch_add(BLOCK); start < TOTAL; start = next.fetch_add(BLOCK)) {
            for (std::uint64_t bits = start; bits < start + BLOCK; ++bits) {
                const float value = reference::from_bits(static_cast<std::uint32_t>(bits));
                if (!std::isfinite(value)) continue;
                // The patterns divisible by 4096 number 1,048,576, of which 1,044,480 are finite.
                check_value(value, bits % 4096 == 0, findings);
                ++mine;
            }
            // The increment returns a different number to each block, so a multiple of 256 is seen
            // by one thread and the sweep prints 16 progress lines.
            const std::uint64_t done = ++blocks_done;
            if (done % 256 == 0) std::fprintf(stderr, "... %llu of 4096 blocks\n", static_cast<unsigned long long>(done));
        }
        checked += mine;
    });
    return checked;
}

// The threads take draws in strides: with 10 draws on 4 threads they make 3, 3, 2 and 2. The
// generators are seeded per thread, so repeating a sample takes the same seed and the same thread
// count.
std::uint64_t sample_values(const Options& options, Findings& findings) {
    std::atomic<std::uint64_t> checked{0};
    on_threads(options.threads, [&](unsigned t) {
        std::mt19937_64 random(options.seed * 1000003 + t);
        std::uint64_t mine = 0;
        for (std::uint64_t i = t; i < options.sample; i += options.threads) {
            const float value = reference::from_bits(static_cast<std::uint32_t>(random()));
            // Non-finite draws are dropped, not replaced. They are 1 in 256 of the patterns, so
            // the number checked usually falls a little short of the number asked for.
            if (!std::isfinite(value)) continue;
            check_value(value, true, findings);
            ++mine;
        }
        checked += mine;
    });
    return checked;
}

// A random MSB or LSB: any finite pattern, a byte-sized number, a fraction, or a neighbour of the
// overflow threshold of MSB * 128.
float random_operand(std::mt19937_64& random) {
    // Exact, as dividing by a power of two changes just the exponent: the result has the bits
    // 0x7bffffff.
    const float limit = std::numeric_limits<float>::max() / 128.0F;
    const float sign = random() % 2 ? 1.0F : -1.0F;
    switch (random() % 5) {
    case 0: {
        // Infinities and NaNs become 0, so this case too yields a finite operand.
        float x = reference::from_bits(static_cast<std::uint32_t>(random()));
        return std::isfinite(x) ? x : 0.0F;
    }
    case 1: return static_cast<float>(random() % 256) * sign;
    // Steps of 1/64 up to 1562.484375, which a single holds exactly.
    case 2: return static_cast<float>(random() % 100000) / 64.0F * sign;
    // Patterns below 0x01000000 are zero, the subnormals and the lowest normal exponent, so
    // magnitudes stay under 2^-125.
    case 3: return reference::from_bits(static_cast<std::uint32_t>(random() % 0x01000000U)) * sign;  // tiny
    // Runs from 32 steps below the limit to 31 above it. One step above is 2^121, and 2^121 * 128
    // = 2^128 no longer fits a single.
    default: return reference::from_bits(reference::bits_of(limit) - 32 + static_cast<std::uint32_t>(random() % 64)) * sign;
    }
}

// Uses the same strides as sample_values, but no pair is dropped, so the count equals the number
// asked for.
std::uint64_t sample_pairs(const Options& options, Findings& findings) {
    std::atomic<std::uint64_t> checked{0};
    on_threads(options.threads, [&](unsigned t) {
        std::mt19937_64 random(options.seed * 7919 + t);
        std::uint64_t mine = 0;
        for (std::uint64_t i = t; i < options.pairs; i += options.threads) {
            // Drawn in separate statements because the order matters: both operands advance the
            // same generator.
            const float msb = random_operand(random);
            float lsb = random_operand(random);
            // One LSB in four is replaced by a neighbour of 2^103, from 4 steps below to 3 above.
            // That is half the gap between the largest singles: the largest single plus 2^103 lies
            // exactly halfway to 2^128, where rounding decides on overflow.
            if (random() % 4 == 0) lsb = reference::from_bits(reference::bits_of(0x1p103F) - 4 + static_cast<std::uint32_t>(random() % 8));
            const reference::ExactSingle got = program_data_entry_to_value(msb, lsb);
            const reference::ExactSingle expected = reference::data_entry_to_value(msb, lsb);
            if (!same(got, expected)) {
                findings.report("msb " + describe(msb) + " lsb " + describe(lsb) + ": program " +
                                (got.overflow ? "Overflow" : describe(got.value)) + ", reference " +
                                (expected.overflow ? "Overflow" : describe(expected.value)));
            }
            ++mine;
        }
        checked += mine;
    });
    return checked;
}

// An unknown option, or one that lacks its value at the end of the line, ends in the last branch
// and refuses the command line.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--all") {
            options.all = true;
        } else if (arg == "--sample" && has_value) {
            options.sample = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--pairs" && has_value) {
            options.pairs = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--threads" && has_value) {
            options.threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--seed" && has_value) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return false;
        }
    }
    // At least one run must be asked for; --seed or --threads alone, or --sample 0, leads to the
    // usage text.
    return options.all || options.sample > 0 || options.pairs > 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--all] [--sample N] [--pairs N] [--threads T] [--seed S]\n"
                     "  --all       value_to_data_entry on every finite single (minutes)\n"
                     "  --sample N  value_to_data_entry on N random singles, both references\n"
                     "  --pairs N   data_entry_to_value on N random pairs\n",
                     argv[0]);
        return 2;
    }
    // Must come before the runs: with 0 threads on_threads would start none, and nothing would be
    // checked.
    if (options.threads == 0) options.threads = std::max(1U, std::thread::hardware_concurrency());
    Findings findings;
    const auto start = std::chrono::steady_clock::now();
    // The three runs are independent and can be combined; they follow one another and share the
    // findings and the start time.
    if (options.all) {
        const std::uint64_t n = sweep_all(options.threads, findings);
        std::printf("value_to_data_entry: %llu finite singles checked in %.1f s\n", static_cast<unsigned long long>(n), seconds_since(start));
    }
    if (options.sample > 0) {
        const std::uint64_t n = sample_values(options, findings);
        std::printf("value_to_data_entry: %llu random singles checked\n", static_cast<unsigned long long>(n));
    }
    if (options.pairs > 0) {
        const std::uint64_t n = sample_pairs(options, findings);
        std::printf("data_entry_to_value: %llu random pairs checked\n", static_cast<unsigned long long>(n));
    }
    // Both figures cover the runs together, so the time here includes the sweep already timed
    // above.
    std::printf("%llu mismatches, %.1f s on %u threads\n", static_cast<unsigned long long>(findings.count()),
                seconds_since(start), options.threads);
    return findings.count() == 0 ? 0 : 1;
}
