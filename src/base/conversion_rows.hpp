// One-shot conversions for scripts: an entry converted to the bytes a device takes or back, and
// its row as aligned text, CSV or JSON Lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/nrpn_wire.hpp"
#include "base/seven_bit.hpp"

namespace zandrel {

// What an entry is read as: a value or a pair (Any, the batch's default), a value only, a pair
// only, or a parameter number or its pair.
enum class ConversionMode { Any, ToBytes, ToValue, Parameter };
enum class RowFormat { Text, Csv, Json };

// A signed value or a parameter number, with its two bytes.
struct Conversion {
    bool parameter = false;
    int number = 0;
    BytePair pair;
};

struct ConvertedEntry {
    std::optional<Conversion> conversion;
    std::string refusal;  // the reason, when there is no conversion
};

// Any: a pair (MSB:LSB, or MSB LSB) gives its value, one number its bytes. ToBytes and ToValue
// refuse the other form as not a number. Parameter: a number 0..16383 gives its bytes, a pair
// its number.
ConvertedEntry convert_entry(ConversionMode mode, std::string_view entry);

// The CSV header line of a mode's rows, with its line end; empty for the other formats.
std::string_view row_header(RowFormat format, ConversionMode mode);

// Adds one row and its line end ("\n"). Text: "value  -100  MSB  63 0x3F  LSB  28 0x1C  unsigned
// 8092", the columns aligned. CSV: "-100,63,28,0x3F,0x1C,8092". JSON: {"value":-100,"msb":63,
// "lsb":28,"msb_hex":"0x3F","lsb_hex":"0x1C","unsigned":8092}. A parameter's row has the
// parameter number in place of the value and no unsigned column.
void append_row(std::string& out, RowFormat format, const Conversion& conversion);

// The CSV header line of the values a device sent, with its line end; empty for the other formats.
std::string_view setting_header(RowFormat format);

// Adds the row of one value a device sent, and its line end. Text: the line --listen shows
// ("channel 3  NRPN 1624 (12:88)  MSB 63  LSB 28  value -100"). CSV: "3,NRPN,1624,12,88,-100,
// 63,28,0x3F,0x1C,8092". JSON: {"channel":3,"kind":"NRPN","parameter":1624,"parameter_msb":12,
// "parameter_lsb":88,"value":-100,"msb":63,"lsb":28,"msb_hex":"0x3F","lsb_hex":"0x1C",
// "unsigned":8092}.
void append_setting_row(std::string& out, RowFormat format, const ReceivedSetting& setting);

}  // namespace zandrel
