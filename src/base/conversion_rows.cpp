// Entries converted for scripts, and their rows in the three formats.
#include "base/conversion_rows.hpp"

#include <charconv>

#include "base/whole_entry.hpp"

namespace zandrel {
namespace {

// Turns a typed entry, either one number or a byte pair, into a Conversion or a refusal text, and
// writes conversions and received settings as text, CSV or JSON rows. The mode and the shape of
// the entry choose between two readers, which fill the same result. The row writers only append to
// the caller's string, so rows can gather in one buffer. Field order is written out both in the
// CSV headers and in the writers, so a change to one needs the other.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// A result holds either a conversion with an empty reason or, as here, no conversion and a reason.
ConvertedEntry refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

ConvertedEntry from_number(std::string_view entry, bool parameter) {
    // One range both bounds the reading and words the refusal, so the two cannot disagree.
    const WholeRange range = parameter ? PARAMETER_RANGE : VALUE_RANGE;
    const WholeEntry read = read_whole_entry(entry, range);
    if (read.refusal) return refused(refusal_text(*read.refusal, range));
    const BytePair pair = parameter ? parameter_bytes(read.number) : value_bytes(read.number);
    return {Conversion{parameter, read.number, pair}, {}};
}

ConvertedEntry from_pair(std::string_view entry, bool parameter) {
    const PairEntry read = read_pair_entry(entry);
    if (read.refusal) return refused(refusal_text(read));
    const int number = parameter ? pair_number(read.pair) : pair_value(read.pair);
    return {Conversion{parameter, number, read.pair}, {}};
}

void append_int(std::string& out, int number, int width = 0) {
    // The longest 32-bit int, -2147483648, takes 11 characters, so to_chars has room and its error
    // code needs no check.
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const auto length = static_cast<int>(end - digits);
    // The width is a minimum: 100 at width 5 gets two spaces, while a longer number goes out
    // whole. The test also keeps a negative difference from being cast to a huge count.
    if (width > length) out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(digits, static_cast<std::size_t>(length));
}

void append_hex(std::string& out, std::uint8_t byte) {
    out += "0x";
    // High half first, always two digits: 100 gives 6 and 4, so 0x64, and 5 gives 0x05.
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0xF];
}

void append_text(std::string& out, const Conversion& c) {
    out += c.parameter ? "parameter " : "value ";
    append_int(out, c.number, 5);
    out += "  MSB ";
    append_int(out, c.pair.msb, 3);
    out += ' ';
    append_hex(out, c.pair.msb);
    out += "  LSB ";
    append_int(out, c.pair.lsb, 3);
    out += ' ';
    append_hex(out, c.pair.lsb);
    if (!c.parameter) {
        out += "  unsigned ";
        append_int(out, pair_number(c.pair), 5);
    }
}

// Leaves out the line end, which the callers add, so that the fields can also end a setting's row.
void append_csv(std::string& out, const Conversion& c) {
    append_int(out, c.number);
    out += ',';
    append_int(out, c.pair.msb);
    out += ',';
    append_int(out, c.pair.lsb);
    out += ',';
    append_hex(out, c.pair.msb);
    out += ',';
    append_hex(out, c.pair.lsb);
    if (!c.parameter) {
        out += ',';
        append_int(out, pair_number(c.pair));
    }
}

void append_json(std::string& out, const Conversion& c) {
    out += c.parameter ? "{\"parameter\":" : "{\"value\":";
    append_int(out, c.number);
    out += ",\"msb\":";
    append_int(out, c.pair.msb);
    out += ",\"lsb\":";
    append_int(out, c.pair.lsb);
    // JSON has no hexadecimal numbers, so these two go out as strings.
    out += ",\"msb_hex\":\"";
    append_hex(out, c.pair.msb);
    out += "\",\"lsb_hex\":\"";
    append_hex(out, c.pair.lsb);
    out += '"';
    if (!c.parameter) {
        out += ",\"unsigned\":";
        append_int(out, pair_number(c.pair));
    }
    out += '}';
}

// The fields of a value row behind those of its setting, in CSV or JSON.
void append_value_fields(std::string& out, RowFormat format, const Conversion& c) {
    if (format == RowFormat::Csv) {
        append_csv(out, c);
        return;
    }
    // The object starts {"value": and loses its first character here, but keeps its closing brace,
    // which ends the object the caller opened.
    std::string object;
    append_json(object, c);
    out += std::string_view(object).substr(1);  // the value object's fields, behind a comma
}

}  // namespace

ConvertedEntry convert_entry(ConversionMode mode, std::string_view entry) {
    const bool pair = is_pair_entry(entry);
    switch (mode) {
    case ConversionMode::Any: return pair ? from_pair(entry, false) : from_number(entry, false);
    case ConversionMode::ToBytes: return pair ? refused("not a number") : from_number(entry, false);
    // The shape is not tested here: a lone number goes to the pair reader too, and its answer
    // stands.
    case ConversionMode::ToValue: return from_pair(entry, false);
    case ConversionMode::Parameter: break;
    }
    return pair ? from_pair(entry, true) : from_number(entry, true);
}

std::string_view row_header(RowFormat format, ConversionMode mode) {
    // Empty for text and JSON, so a caller can write the result without testing the format.
    if (format != RowFormat::Csv) return {};
    if (mode == ConversionMode::Parameter) return "parameter,msb,lsb,msb_hex,lsb_hex\n";
    return "value,msb,lsb,msb_hex,lsb_hex,unsigned\n";
}

void append_row(std::string& out, RowFormat format, const Conversion& conversion) {
    switch (format) {
    case RowFormat::Text: append_text(out, conversion); break;
    case RowFormat::Csv: append_csv(out, conversion); break;
    case RowFormat::Json: append_json(out, conversion); break;
    }
    out += '\n';
}

}  // namespace zandrel

namespace zandrel {

std::string_view setting_header(RowFormat format) {
    if (format != RowFormat::Csv) return {};
    return "channel,kind,parameter,parameter_msb,parameter_lsb,value,msb,lsb,msb_hex,lsb_hex,unsigned\n";
}

void append_setting_row(std::string& out, RowFormat format, const ReceivedSetting& setting) {
    const BytePair data{setting.data_msb, setting.data_lsb};
    // Marked as a value, not a parameter, so the row gets the unsigned field that the header's
    // last column names.
    const Conversion value{false, pair_value(data), data};
    const char* kind = setting.registered ? "RPN" : "NRPN";
    switch (format) {
    case RowFormat::Text: out += describe_setting(setting); break;
    case RowFormat::Csv:
        append_int(out, setting.channel);
        out += ',';
        out += kind;
        out += ',';
        append_int(out, setting.parameter());
        out += ',';
        append_int(out, setting.parameter_msb);
        out += ',';
        append_int(out, setting.parameter_lsb);
        out += ',';
        append_value_fields(out, format, value);
        break;
    case RowFormat::Json:
        out += "{\"channel\":";
        append_int(out, setting.channel);
        out += ",\"kind\":\"";
        out += kind;
        out += "\",\"parameter\":";
        append_int(out, setting.parameter());
        out += ",\"parameter_msb\":";
        append_int(out, setting.parameter_msb);
        out += ",\"parameter_lsb\":";
        append_int(out, setting.parameter_lsb);
        // The comma belongs here because the value fields bring none in front; no brace follows,
        // since they bring the closing one.
        out += ',';
        append_value_fields(out, format, value);
        break;
    }
    out += '\n';
}

}  // namespace zandrel
