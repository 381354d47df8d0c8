// The value arithmetic: a chain of correctly rounded single-precision steps, checked for overflow.
#include "base/value_arithmetic.hpp"

#include <cmath>
#include <cstdint>

#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

constexpr std::int64_t INT32_LOWEST = -2147483648LL;
constexpr std::int64_t INT32_HIGHEST = 2147483647LL;
constexpr std::int64_t LSB_DIVISOR = 128;
// Every single at or beyond this magnitude is an integer far outside the 32-bit range.
constexpr float INTEGER_CHECK_LIMIT = 4294967296.0F;

// Storing each step's result through a volatile single keeps the compiler from carrying it in a
// wider format or fusing it with the next step: every step rounds to single on its own.
float rounded(float result) {
    volatile float stored = result;
    return stored;
}

[[noreturn]] void raise_overflow() { throw RunTimeError(ErrorCode::Overflow); }

bool is_odd(std::int64_t n) { return n % 2 != 0; }

// Rounds to the nearest integer, ties to the even one, without relying on the FPU's rounding
// mode. `x` is finite and below INTEGER_CHECK_LIMIT in magnitude.
std::int64_t round_half_even(float x) {
    const float whole = std::trunc(x);
    const float fraction = rounded(x - whole);  // exact: whole is 0 or within a factor 2 of x
    std::int64_t n = static_cast<std::int64_t>(whole);
    if (fraction > 0.5F || (fraction == 0.5F && is_odd(n))) ++n;
    if (fraction < -0.5F || (fraction == -0.5F && is_odd(n))) --n;
    return n;
}

// The sum rounded to an integer, which must fit in a signed 32-bit integer.
std::int64_t to_int32_or_overflow(float sum) {
    if (!(sum > -INTEGER_CHECK_LIMIT && sum < INTEGER_CHECK_LIMIT)) raise_overflow();
    const std::int64_t n = round_half_even(sum);
    if (n < INT32_LOWEST || n > INT32_HIGHEST) raise_overflow();
    return n;
}

}  // namespace

DataEntry value_to_data_entry(float value) {
    // value + 8192 is +0, never -0, when value is -8192, so no step below yields a negative zero.
    const float sum = rounded(value + NRPN_VALUE_OFFSET);
    const float quotient = rounded(sum / DATA_ENTRY_RADIX);
    const float msb = std::floor(quotient);
    const std::int64_t n = to_int32_or_overflow(sum);
    const std::int64_t remainder = n % LSB_DIVISOR;  // truncating: takes the sign of n
    return DataEntry{msb, static_cast<float>(remainder)};
}

float data_entry_to_value(float msb, float lsb) {
    const float product = rounded(msb * DATA_ENTRY_RADIX);
    if (!std::isfinite(product)) raise_overflow();
    const float partial = rounded(product + lsb);
    if (!std::isfinite(partial)) raise_overflow();
    return rounded(partial - NRPN_VALUE_OFFSET);
}

}  // namespace zandrel
