// The text of one conversion's result: three labelled lines, shown on the screen and logged as a
// record of RESULTS.TXT, made once from the three numbers.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/number_format.hpp"

namespace zandrel {

// Each label is followed by its number text (the number format and one space) and a line end.
inline constexpr std::string_view ACTUAL_VALUE_LABEL = "Actual NRPN Value =";
inline constexpr std::string_view MSB_LABEL = "Data Entry MSB # =";
inline constexpr std::string_view LSB_LABEL = "Data Entry LSB # =";
inline constexpr std::string_view RECORD_LINE_END = "\r\n";

// The three result lines and the empty line that ends a record.
inline constexpr std::size_t RECORD_LINES = 4;

// The longest record there can be: the labels, each number at its longest with its space, the
// four line ends. A buffer of this size holds any record without reallocating.
inline constexpr std::size_t LONGEST_RECORD = ACTUAL_VALUE_LABEL.size() + MSB_LABEL.size() +
                                              LSB_LABEL.size() + 3 * (LONGEST_NUMBER_FORMAT + 1) +
                                              RECORD_LINES * RECORD_LINE_END.size();
static_assert(LONGEST_RECORD == 105, "a record of RESULTS.TXT is at most 105 bytes");

// Room for any record.
using RecordBuffer = std::array<char, LONGEST_RECORD>;

// The bytes of one record: "Actual NRPN Value =", "Data Entry MSB # =" and "Data Entry LSB # =",
// each followed by its number's text and CR LF, then an empty line (CR LF). The value 100 (MSB 64,
// LSB 100) gives 77 bytes. Written into `buffer`, which the view points into: nothing allocated.
std::string_view write_record_text(float value, float msb, float lsb, RecordBuffer& buffer);

// The same bytes as a string of their own.
std::string record_text(float value, float msb, float lsb);

// The lines of a record made by record_text, without their line ends: the three result lines as
// the screen shows them, then the empty line. The views point into `record`.
std::array<std::string_view, RECORD_LINES> record_lines(std::string_view record);

}  // namespace zandrel
