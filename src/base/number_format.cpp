// The number format, computed from the float's exact value m * 2^e with 128-bit integers.
#include "base/number_format.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/to_index.hpp"

namespace zandrel {
namespace {

// A compiler extension of g++ and clang++ (marked so, for -Wpedantic).
__extension__ typedef unsigned __int128 U128;

constexpr int MAX_POW5 = 52;  // 7 - floor(log10(2^-149)) = 52

constexpr std::array<U128, MAX_POW5 + 1> POW5 = [] {
    std::array<U128, MAX_POW5 + 1> table{};
    table[0] = 1;
    for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 5;
    return table;
}();

// A finite positive float as m * 2^e2, m > 0.
struct BinaryValue {
    std::uint32_t m;
    int e2;
};

// Seven significant digits as D * 10^e: D has n digits, the last of which is not 0.
struct Decimal {
    std::uint32_t digits;
    int count;
    int exponent;
};

// floor(log10(2^e)) for |e| <= 1650.
constexpr int floor_log10_pow2(int e) { return (e * 78913) >> 18; }

// floor(m * 2^e2 * 10^s), for scales that give a result below 2^32.
std::uint64_t scaled_floor(BinaryValue v, int s) {
    if (s < 0) {
        // v >= 10^8 here, so e2 >= -s and the shift is a left shift: (m << (e2 - t)) / 5^t.
        const int t = -s;
        return static_cast<std::uint64_t>((static_cast<U128>(v.m) << (v.e2 - t)) / POW5[to_index(t)]);
    }
    // m * 5^s * 2^(s + e2), with m * 5^s held in three 64-bit limbs as b * 2^64 + a.
    const U128 a = static_cast<U128>(v.m) * static_cast<std::uint64_t>(POW5[to_index(s)]);
    const U128 b = static_cast<U128>(v.m) * static_cast<std::uint64_t>(POW5[to_index(s)] >> 64);
    const int shift = s + v.e2;
    if (shift >= 0) return static_cast<std::uint64_t>(((b << 64) + a) << shift);
    const int right = -shift;
    if (right >= 64) return static_cast<std::uint64_t>((b + (a >> 64)) >> (right - 64));
    return static_cast<std::uint64_t>((b << (64 - right)) + (a >> right));
}

Decimal round_to_seven_digits(BinaryValue v) {
    int k = floor_log10_pow2(v.e2 + static_cast<int>(std::bit_width(v.m)) - 1);  // k or k - 1 of 10^k <= v
    // Eight digits, or nine when k was one short; the digits beyond the eighth are not needed
    // for rounding half up, which looks at the eighth digit only.
    std::uint64_t eight = scaled_floor(v, 7 - k);
    if (eight >= 100'000'000) {
        eight /= 10;
        ++k;
    }
    auto seven = static_cast<std::uint32_t>(eight / 10 + (eight % 10 >= 5 ? 1 : 0));
    if (seven == 10'000'000) {
        seven = 1'000'000;
        ++k;
    }
    Decimal d{seven, 7, k - 6};
    while (d.digits % 10 == 0) {
        d.digits /= 10;
        --d.count;
        ++d.exponent;
    }
    return d;
}

// The seven (or fewer) digits of a Decimal as characters.
struct DigitText {
    char chars[8];
    int count;
};

DigitText digit_text(const Decimal& d) {
    DigitText text{{}, d.count};
    std::uint32_t rest = d.digits;
    for (int i = d.count - 1; i >= 0; --i) {
        text.chars[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return text;
}

char* write_run(char* out, const DigitText& text, int from, int to) {
    for (int i = from; i < to; ++i) *out++ = text.chars[i];
    return out;
}

char* write_zeros(char* out, int count) {
    for (int i = 0; i < count; ++i) *out++ = '0';
    return out;
}

char* write_fixed(char* out, const DigitText& text, int exponent) {
    const int before_point = text.count + exponent;
    if (exponent >= 0) return write_zeros(write_run(out, text, 0, text.count), exponent);
    if (before_point >= 1) {
        out = write_run(out, text, 0, before_point);
        *out++ = '.';
        return write_run(out, text, before_point, text.count);
    }
    *out++ = '.';
    return write_run(write_zeros(out, -before_point), text, 0, text.count);
}

char* write_exponent_form(char* out, const DigitText& text, int exponent) {
    *out++ = text.chars[0];
    if (text.count > 1) {
        *out++ = '.';
        out = write_run(out, text, 1, text.count);
    }
    const int x = exponent + text.count - 1;
    const int magnitude = x >= 0 ? x : -x;
    *out++ = 'E';
    *out++ = x >= 0 ? '+' : '-';
    *out++ = static_cast<char>('0' + magnitude / 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

char* write_body(char* out, const Decimal& d) {
    const bool fixed = d.exponent >= -7 && d.exponent <= 7 && d.exponent + d.count <= 7;
    const DigitText text = digit_text(d);
    return fixed ? write_fixed(out, text, d.exponent) : write_exponent_form(out, text, d.exponent);
}

// The body of any other finite value, rounded to seven digits. Out of line, so that the frames
// of its digits are set up only for the values that need them.
[[gnu::noinline]] char* write_rounded_body(char* out, BinaryValue v) {
    return write_body(out, round_to_seven_digits(v));
}

std::string_view format_non_finite(std::uint32_t bits) {
    if ((bits & 0x007F'FFFFu) != 0) return " NAN";
    return (bits >> 31) != 0 ? "-INF" : " INF";
}

char* copy_text(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A whole number below 10^7 needs no rounding: its seven digits are its decimal digits, in fixed
// notation. nullopt for any other value. `biased` is at least 1 here (zero is told apart first).
std::optional<std::uint32_t> small_whole_number(std::uint32_t biased, std::uint32_t fraction) {
    constexpr std::uint32_t ONE = 127, TWO_TO_THE_23 = 150;  // the biased exponents of 1 and 2^23
    if (biased < ONE || biased > TWO_TO_THE_23) return std::nullopt;
    const std::uint32_t m = fraction | 0x0080'0000u;
    const std::uint32_t shift = TWO_TO_THE_23 - biased;  // the bits of m behind the point
    if ((m & ((1u << shift) - 1)) != 0) return std::nullopt;
    const std::uint32_t whole = m >> shift;
    if (whole >= 10'000'000) return std::nullopt;
    return whole;
}

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

constexpr std::array<std::uint32_t, 8> POWERS_OF_TEN = {1,      10,      100,       1'000,
                                                        10'000, 100'000, 1'000'000, 10'000'000};

// The decimal digits of a whole number from 1 to 9,999,999, from the last two on.
char* write_whole_number(char* out, std::uint32_t whole) {
    // Its bits times log10(2) (1233 / 4096) is the count of its digits, or one less.
    const auto estimate = static_cast<std::size_t>((std::bit_width(whole) * 1233) >> 12);
    char* const end = out + estimate + (whole < POWERS_OF_TEN[estimate] ? 0 : 1);
    char* last = end;
    auto pair_of = [](std::uint32_t two_digits) { return &DIGIT_PAIRS[2 * std::size_t{two_digits}]; };
    for (; whole >= 100; whole /= 100) {
        last -= 2;
        std::memcpy(last, pair_of(whole % 100), 2);
    }
    if (whole >= 10) {
        std::memcpy(last - 2, pair_of(whole), 2);
    } else {
        last[-1] = static_cast<char>('0' + whole);
    }
    return end;
}

}  // namespace

char* write_number_format(float value, char* out) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = (bits >> 23) & 0xFFu;
    const std::uint32_t fraction = bits & 0x007F'FFFFu;
    if (biased == 0xFFu) return copy_text(format_non_finite(bits), out);
    if (biased == 0 && fraction == 0) return copy_text(" 0", out);

    out[0] = (bits >> 31) != 0 ? '-' : ' ';
    if (const std::optional<std::uint32_t> whole = small_whole_number(biased, fraction))
        return write_whole_number(out + 1, *whole);
    const BinaryValue v = biased == 0 ? BinaryValue{fraction, -149}
                                      : BinaryValue{fraction | 0x0080'0000u, static_cast<int>(biased) - 150};
    return write_rounded_body(out + 1, v);
}

std::string format_number(float value) {
    char text[LONGEST_NUMBER_FORMAT];
    return std::string(text, write_number_format(value, text));
}

std::string number_text(float value) {
    std::string text = format_number(value);
    text += ' ';
    return text;
}

}  // namespace zandrel
