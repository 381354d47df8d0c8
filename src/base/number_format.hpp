// The number format: the one rule by which every single-precision value shown or logged becomes text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandrel {

// The sign position (" " or "-") followed by the body: the exact value rounded half up to seven
// significant digits, trailing zeros dropped, in fixed notation while it needs no more than seven
// digits and no more than seven places after the point (".5", "8191.992", "1000000"), otherwise
// in exponent notation ("1E+07", "1.234568E-05"). Zero, negative zero included, is " 0".
// The value must be finite; an infinity gives " INF" or "-INF" and a NaN " NAN", which the
// program never shows because arithmetic past the single-precision range is an "Overflow".
std::string format_number(float value);
// The same text written at `out`, which has room for LONGEST_NUMBER_FORMAT bytes; returns its end.
char* write_number_format(float value, char* out);

// The longest text format_number gives: exponent notation with seven digits and a negative sign.
// Every finite single-precision exponent has two digits (1.401298E-45 to 3.402823E+38), and fixed
// notation is shorter ("-.1234567").
inline constexpr std::size_t LONGEST_NUMBER_FORMAT = std::string_view("-1.234568E-05").size();

// A number as a line shows it: its format_number text followed by one space.
std::string number_text(float value);

}  // namespace zandrel
