// Exact references for the number format and the decimal number entry (GMP), and an exact
// fixed-width check of a formatted number that is fast enough to run over every float.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gmpxx.h>

namespace zandrel::reference {

// format_number worked out from the full decimal expansion of the value as a big integer: the
// first seven digits, one more if the eighth is 5 or above, then the text rules of format_body.
std::string format_number_reference(float value);

// The body for D * 10^e, D without trailing zeros (D = 0, e = 0 for zero), the text rules
// written out plainly: fixed notation while |e| <= 7 and D's digits plus e stay within seven.
std::string format_body(std::uint32_t digits, int exponent);

// Checks that `text` is the number format of `value` without working the digits out: it reads
// D * 10^e back from the text, requires the text to be format_body's for it, and proves with
// exact comparisons on 256-bit integers that D * 10^e is the seven-digit rounding (half up) of
// the value. Returns what is wrong, or nullopt when the text is right.
std::optional<std::string> format_check_failure(float value, std::string_view text);

// Rounds an exact rational to double precision, to nearest with ties to even, by comparing it
// with the midpoint of the two doubles around it. nullopt when the result passes the largest
// double.
std::optional<double> round_to_double(const mpq_class& exact);

struct DecimalEntryResult {
    // NotChecked: an entry outside the decimal form this reference covers (another base, a
    // % or & mark).
    enum class Status { Ok, RedoFromStart, Overflow, NotChecked };
    Status status = Status::Ok;
    float value = 0.0F;
};

// parse_number_entry for decimal entries with no mark or a ! or # mark: the spaces removed,
// the digits after the eighteenth significant one replaced by zeros, the exact rational rounded
// to double and then to single.
DecimalEntryResult parse_decimal_entry_reference(std::string_view entry);

}  // namespace zandrel::reference
