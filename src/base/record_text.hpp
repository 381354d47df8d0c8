// The text of one conversion's result: three labelled lines, shown on the screen and logged as a
// record of RESULTS.TXT.
#pragma once

#include <array>
#include <string_view>

namespace zandrel {

// Each label is followed by its number in the console's number format and a line end; a record
// in the file adds an empty line.
inline constexpr std::string_view ACTUAL_VALUE_LABEL = "Actual NRPN Value =";
inline constexpr std::string_view MSB_LABEL = "Data Entry MSB # =";
inline constexpr std::string_view LSB_LABEL = "Data Entry LSB # =";

struct ResultLine {
    std::string_view label;
    float value;
};

// The three lines of a result, in their order.
inline std::array<ResultLine, 3> result_lines(float value, float msb, float lsb) {
    return {{{ACTUAL_VALUE_LABEL, value}, {MSB_LABEL, msb}, {LSB_LABEL, lsb}}};
}

}  // namespace zandrel
