// A conversion's record: each number formatted once, for the file and the screen alike.
#include "base/record_text.hpp"

namespace zandrel {
namespace {

// The label stops at '=' and the number's sign position follows directly: 100 gives "= 100 " and
// -5 gives "=-5 ".
void append_line(std::string& record, std::string_view label, float number) {
    record += label;
    record += number_text(number);
    record += RECORD_LINE_END;
}

}  // namespace

std::string record_text(float value, float msb, float lsb) {
    std::string record;
    record.reserve(LONGEST_RECORD);
    append_line(record, ACTUAL_VALUE_LABEL, value);
    append_line(record, MSB_LABEL, msb);
    append_line(record, LSB_LABEL, lsb);
    // Coming right after the LSB line's own line end, this makes the empty fourth line.
    record += RECORD_LINE_END;
    return record;
}

std::array<std::string_view, RECORD_LINES> record_lines(std::string_view record) {
    std::array<std::string_view, RECORD_LINES> lines{};
    for (std::string_view& line : lines) {
        const std::size_t end = record.find(RECORD_LINE_END);
        line = record.substr(0, end);
        // If no line end is found, the whole rest became this line and is consumed, so later views
        // are empty.
        record.remove_prefix(end == std::string_view::npos ? record.size() : end + RECORD_LINE_END.size());
    }
    return lines;
}

}  // namespace zandrel
