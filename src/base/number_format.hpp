// The number format: the one rule by which every single-precision value shown or logged becomes text.
#pragma once

#include <string>

namespace zandrel {

// The sign position (" " or "-") followed by the body: the exact value rounded half up to seven
// significant digits, trailing zeros dropped, in fixed notation while it needs no more than seven
// digits and no more than seven places after the point (".5", "8191.992", "1000000"), otherwise
// in exponent notation ("1E+07", "1.234568E-05"). Zero, negative zero included, is " 0".
// The value must be finite; an infinity gives " INF" or "-INF" and a NaN " NAN", which the
// program never shows because arithmetic past the single-precision range is an "Overflow".
std::string format_number(float value);

}  // namespace zandrel
