// Exact references for the value arithmetic, one on GMP rationals and one on 128-bit integers.
#include "reference/arithmetic_reference.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace zandrel::reference {
namespace {

constexpr int SIGNIFICAND_BITS = 24;
constexpr int MIN_QUANTUM_EXPONENT = -149;  // the weight of the last bit of a subnormal
constexpr int OVERFLOW_EXPONENT = 128;      // 2^128 is beyond the largest finite single
constexpr std::uint32_t SIGN_BIT = 0x80000000U;
constexpr std::uint32_t HIDDEN_BIT = 0x00800000U;
constexpr std::uint32_t FRACTION_MASK = 0x007FFFFFU;

using Int128 = __int128;
using Uint128 = unsigned __int128;

// A single from its sign, a significand m (at most 2^24) and the weight 2^quantum of its last bit.
// m and quantum come from a rounding that already made m * 2^quantum representable.
float compose(bool negative, std::uint64_t m, int quantum) {
    std::uint32_t bits = 0;
    if (m != 0) {
        while (m >= (std::uint64_t{1} << SIGNIFICAND_BITS)) {
            m >>= 1;
            ++quantum;
        }
        while (m < HIDDEN_BIT && quantum > MIN_QUANTUM_EXPONENT) {
            m <<= 1;
            --quantum;
        }
        if (m >= HIDDEN_BIT) {
            bits = (static_cast<std::uint32_t>(quantum + 150) << 23) | (static_cast<std::uint32_t>(m) & FRACTION_MASK);
        } else {
            bits = static_cast<std::uint32_t>(m);  // subnormal: quantum is -149
        }
    }
    if (negative) bits |= SIGN_BIT;  // a negative result that underflows to zero is -0
    return std::bit_cast<float>(bits);
}

// Bit length of a positive 128-bit integer.
int bit_length(Uint128 a) {
    int length = 0;
    while (a != 0) {
        a >>= 1;
        ++length;
    }
    return length;
}

// Rounds X * 2^scale (X a 128-bit integer) to single, to nearest with ties to even.
ExactSingle round_scaled(Int128 x, int scale) {
    if (x == 0) return {};
    const bool negative = x < 0;
    const Uint128 a = negative ? static_cast<Uint128>(-x) : static_cast<Uint128>(x);
    const int top = bit_length(a) - 1 + scale;  // 2^top <= |x * 2^scale| < 2^(top+1)
    const int quantum = std::max(top - (SIGNIFICAND_BITS - 1), MIN_QUANTUM_EXPONENT);
    const int shift = quantum - scale;
    Uint128 m = 0;
    if (shift <= 0) {
        m = a << -shift;
    } else if (shift > 127) {
        m = 0;  // far below half the quantum
    } else {
        m = a >> shift;
        const Uint128 rest = a & ((Uint128{1} << shift) - 1);
        const Uint128 half = Uint128{1} << (shift - 1);
        if (rest > half || (rest == half && (m & 1) != 0)) ++m;
    }
    if (m != 0 && bit_length(m) - 1 + quantum >= OVERFLOW_EXPONENT) return {true, 0.0F};
    return {false, compose(negative, static_cast<std::uint64_t>(m), quantum)};
}

// A finite single as sign, significand and exponent: x = (-1)^negative * m * 2^exponent.
struct Decomposed {
    bool negative;
    std::int64_t m;
    int exponent;
};

Decomposed decompose(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const bool negative = (bits & SIGN_BIT) != 0;
    const int biased = static_cast<int>((bits >> 23) & 0xFFU);
    const std::uint32_t fraction = bits & FRACTION_MASK;
    if (biased == 0) return {negative, fraction, MIN_QUANTUM_EXPONENT};
    return {negative, static_cast<std::int64_t>(fraction | HIDDEN_BIT), biased - 150};
}

Int128 signed_significand(const Decomposed& d) { return d.negative ? -Int128{d.m} : Int128{d.m}; }

// floor(x) for a finite single x whose magnitude is below 2^62.
std::int64_t floor_of(float x) {
    const Decomposed d = decompose(x);
    if (d.exponent >= 0) return static_cast<std::int64_t>(signed_significand(d) << d.exponent);
    const int k = std::min(-d.exponent, 100);
    const Uint128 m = static_cast<Uint128>(d.m);
    const Uint128 down = m >> k;
    if (!d.negative) return static_cast<std::int64_t>(down);
    const bool exact = (down << k) == m;
    return -static_cast<std::int64_t>(exact ? down : down + 1);
}

// The nearest integer to a finite single, ties to even; false when |x| is too large for that to
// fit in 64 bits comfortably (2^40 and above, far outside the 32-bit range anyway).
bool round_to_integer(float x, std::int64_t& n) {
    const Decomposed d = decompose(x);
    if (d.exponent + SIGNIFICAND_BITS > 40) return false;
    if (d.exponent >= 0) {
        n = static_cast<std::int64_t>(signed_significand(d) << d.exponent);
        return true;
    }
    const int k = std::min(-d.exponent, 100);
    const Uint128 m = static_cast<Uint128>(d.m);
    Uint128 q = m >> k;
    const Uint128 rest = m - (q << k);
    const Uint128 half = Uint128{1} << (k - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    n = d.negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
    return true;
}

bool fits_int32(std::int64_t n) { return n >= -2147483648LL && n <= 2147483647LL; }

// Ensures a check can be trusted: the references handle finite numbers only.
void require_finite(float x) {
    if (!std::isfinite(x)) throw std::invalid_argument("the references take finite singles only");
}

}  // namespace

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
bool same_bits(float a, float b) { return bits_of(a) == bits_of(b); }

mpq_class exact_value(float x) {
    require_finite(x);
    const Decomposed d = decompose(x);
    mpq_class q(mpz_class(static_cast<long>(d.m)));
    if (d.exponent >= 0) {
        mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<unsigned long>(d.exponent));
    } else {
        mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<unsigned long>(-d.exponent));
    }
    return d.negative ? mpq_class(-q) : q;
}

ExactSingle round_to_single(const mpq_class& exact) {
    if (sgn(exact) == 0) return {};
    const bool negative = sgn(exact) < 0;
    const mpq_class a = abs(exact);
    // 2^top <= a < 2^(top+1), found from the bit lengths and corrected by one comparison.
    long top = static_cast<long>(mpz_sizeinbase(a.get_num_mpz_t(), 2)) -
               static_cast<long>(mpz_sizeinbase(a.get_den_mpz_t(), 2));
    mpq_class power(1);
    if (top >= 0) {
        mpq_mul_2exp(power.get_mpq_t(), power.get_mpq_t(), static_cast<unsigned long>(top));
    } else {
        mpq_div_2exp(power.get_mpq_t(), power.get_mpq_t(), static_cast<unsigned long>(-top));
    }
    if (a < power) --top;
    const long quantum = std::max(top - (SIGNIFICAND_BITS - 1), long{MIN_QUANTUM_EXPONENT});
    if (quantum + SIGNIFICAND_BITS - 1 >= OVERFLOW_EXPONENT) return {true, 0.0F};
    mpq_class scaled = a;  // a / 2^quantum
    if (quantum >= 0) {
        mpq_div_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<unsigned long>(quantum));
    } else {
        mpq_mul_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<unsigned long>(-quantum));
    }
    const mpz_class m = round_half_even(scaled);
    if (static_cast<long>(mpz_sizeinbase(m.get_mpz_t(), 2)) - 1 + quantum >= OVERFLOW_EXPONENT) {
        return {true, 0.0F};
    }
    return {false, compose(negative, m.get_ui(), static_cast<int>(quantum))};
}

mpz_class round_half_even(const mpq_class& x) {
    mpz_class down;
    mpz_fdiv_q(down.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    const mpq_class rest = x - mpq_class(down);  // 0 <= rest < 1
    const mpq_class half(1, 2);
    if (rest > half || (rest == half && mpz_odd_p(down.get_mpz_t()) != 0)) ++down;
    return down;
}

ExactDataEntry value_to_data_entry(float value) {
    const ExactSingle sum = round_to_single(exact_value(value) + 8192);
    if (sum.overflow) return {true};
    const ExactSingle quotient = round_to_single(exact_value(sum.value) / 128);
    const mpz_class n = round_half_even(exact_value(sum.value));
    if (n < mpz_class(-2147483648L) || n > mpz_class(2147483647L)) return {true};
    mpz_class msb;
    const mpq_class q = exact_value(quotient.value);
    mpz_fdiv_q(msb.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    mpz_class truncated;  // trunc(n / 128)
    mpz_tdiv_q_ui(truncated.get_mpz_t(), n.get_mpz_t(), 128);
    const mpz_class lsb = n - 128 * truncated;
    const ExactSingle msb_single = round_to_single(mpq_class(msb));
    const ExactSingle lsb_single = round_to_single(mpq_class(lsb));
    return {false, msb_single.value, lsb_single.value};
}

ExactSingle data_entry_to_value(float msb, float lsb) {
    const ExactSingle product = round_to_single(exact_value(msb) * 128);
    if (product.overflow) return {true};
    const ExactSingle partial = round_to_single(exact_value(product.value) + exact_value(lsb));
    if (partial.overflow) return {true};
    return round_to_single(exact_value(partial.value) - 8192);
}

ExactDataEntry value_to_data_entry_integer(float value) {
    require_finite(value);
    const Decomposed v = decompose(value);
    constexpr int OFFSET_EXPONENT = 13;  // 8192 = 2^13
    // Sum = value + 2^13 as X * 2^scale. A value below 2^-38 in magnitude is replaced by its sign
    // at 2^-64: both lie strictly inside the half-quantum around 8192, so the rounding agrees.
    Int128 x = 0;
    int scale = 0;
    if (v.m == 0) {
        x = 1;
        scale = OFFSET_EXPONENT;
    } else if (v.exponent < -62) {
        scale = -64;
        x = (Int128{1} << (OFFSET_EXPONENT - scale)) + (v.negative ? -1 : 1);
    } else {
        scale = std::min(v.exponent, OFFSET_EXPONENT);
        x = (signed_significand(v) << (v.exponent - scale)) + (Int128{1} << (OFFSET_EXPONENT - scale));
    }
    const ExactSingle sum = round_scaled(x, scale);
    if (sum.overflow) return {true};
    const Decomposed s = decompose(sum.value);
    const ExactSingle quotient = round_scaled(signed_significand(s), s.exponent - 7);
    std::int64_t n = 0;
    if (!round_to_integer(sum.value, n) || !fits_int32(n)) return {true};
    const std::int64_t msb = floor_of(quotient.value);
    const std::int64_t lsb = n % 128;  // C++ division truncates: the remainder takes n's sign
    // Both are integers of at most 2^24 in magnitude: converting them to single is exact.
    return {false, static_cast<float>(msb), static_cast<float>(lsb)};
}

}  // namespace zandrel::reference
