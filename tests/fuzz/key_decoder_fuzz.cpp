// libFuzzer target: random terminal input with random time steps through the key decoder.
//
// Checked on every input:
//   - the held sequence never exceeds MAX_SEQUENCE_BYTES;
//   - every key is well formed (F1..F12, Alt only with a letter or digit, known modifier bits);
//   - once every timeout has passed nothing is unfinished and no deadline is left;
//   - the keys do not depend on how the bytes were split into calls or on their timing, as long
//     as no gap reaches the escape timeout;
//   - after discard_input() the decoder holds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

using zandrel::Key;
using zandrel::KeyCode;
using zandrel::KeyDecoder;
using namespace std::chrono_literals;

const KeyDecoder::Clock::time_point T0 = KeyDecoder::Clock::time_point{} + 1h;

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_alnum(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void check_key(const Key& key) {
    require(key.code <= KeyCode::CtrlNumLock);
    require((key.modifiers & ~7u) == 0);
    if (key.code == KeyCode::Function) require(key.number >= 1 && key.number <= 12);
    else require(key.number == 0);
    if (key.code == KeyCode::AltCharacter) require(is_alnum(key.byte));
    if (key.code != KeyCode::Character && key.code != KeyCode::AltCharacter) require(key.byte == 0);
}

struct Outcome {
    std::vector<Key> keys;
    std::optional<zandrel::CursorPosition> report;
};

void take_keys(KeyDecoder& decoder, Outcome& outcome) {
    while (std::optional<Key> key = decoder.take_key()) {
        check_key(*key);
        outcome.keys.push_back(*key);
    }
    if (std::optional<zandrel::CursorPosition> report = decoder.take_cursor_report()) outcome.report = report;
}

void finish(KeyDecoder& decoder, KeyDecoder::Clock::time_point now, Outcome& outcome) {
    decoder.advance(now + 10s);
    require(!decoder.mid_sequence() && !decoder.in_paste() && !decoder.deadline());
    take_keys(decoder, outcome);
}

// All bytes at one moment.
Outcome at_once(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    Outcome outcome;
    for (std::size_t i = 0; i < size; ++i) {
        decoder.feed(data[i], T0);
        require(decoder.buffered_bytes() <= KeyDecoder::MAX_SEQUENCE_BYTES);
    }
    finish(decoder, T0, outcome);
    return outcome;
}

// The same bytes with gaps below the escape timeout, keys taken and time advanced in between.
Outcome with_short_gaps(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    KeyDecoder decoder;
    Outcome outcome;
    auto now = T0;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        now += std::chrono::milliseconds((seed >> 16) % KeyDecoder::ESCAPE_TIMEOUT.count());
        decoder.advance(now);
        decoder.feed(data[i], now);
        if ((seed >> 8) % 3 == 0) take_keys(decoder, outcome);
    }
    finish(decoder, now, outcome);
    return outcome;
}

// Bytes and time steps both from the input: anything goes, only the invariants are checked.
void with_random_steps(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    Outcome outcome;
    auto now = T0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const std::uint8_t step = data[i];
        if (step & 0x80) now += std::chrono::milliseconds(step & 0x7F);
        if (step == 0xFF) decoder.expect_cursor_report();
        if (step == 0xFE) {
            decoder.discard_input();
            require(!decoder.has_key() && !decoder.mid_sequence() && !decoder.in_paste());
        }
        decoder.advance(now);
        decoder.feed(data[i + 1], now);
        require(decoder.buffered_bytes() <= KeyDecoder::MAX_SEQUENCE_BYTES);
        if (const auto due = decoder.deadline()) require(*due > now);
        take_keys(decoder, outcome);
    }
    finish(decoder, now, outcome);
}

bool same(const Outcome& a, const Outcome& b) { return a.keys == b.keys && a.report == b.report; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const Outcome reference = at_once(data, size);
    require(same(reference, with_short_gaps(data, size, static_cast<std::uint32_t>(size))));
    with_random_steps(data, size);
    return 0;
}
