// Exact references for the value arithmetic: rational arithmetic with explicit rounding to single.
#pragma once

#include <cstdint>

#include <gmpxx.h>

namespace zandrel::reference {

// A result rounded to single precision, or the overflow that rounding it calls for.
struct ExactSingle {
    bool overflow = false;
    float value = 0.0F;
};

struct ExactDataEntry {
    bool overflow = false;
    float msb = 0.0F;
    float lsb = 0.0F;
};

// The rational number a finite single stands for.
mpq_class exact_value(float x);

// Rounds an exact rational to single precision, to nearest with ties to even, subnormals
// included; overflow when the rounded magnitude would exceed the largest finite single. Exact
// zero gives +0. Done on the rational alone: no floating-point operation rounds anything.
ExactSingle round_to_single(const mpq_class& exact);

// Nearest integer, ties to the even one.
mpz_class round_half_even(const mpq_class& x);

// value_to_data_entry and data_entry_to_value worked out with GMP rationals: each step exact,
// then rounded to single as above; the 32-bit range check on the rounded sum; floor for the MSB;
// the truncating remainder for the LSB.
ExactDataEntry value_to_data_entry(float value);
ExactSingle data_entry_to_value(float msb, float lsb);

// value_to_data_entry worked out a second, independent way, with 128-bit integers on the
// significand and exponent of the value (no GMP, no floating-point arithmetic): fast enough to
// check every single there is.
ExactDataEntry value_to_data_entry_integer(float value);

// Bit-for-bit comparison: tells +0 from -0.
bool same_bits(float a, float b);
std::uint32_t bits_of(float x);
float from_bits(std::uint32_t bits);

}  // namespace zandrel::reference
