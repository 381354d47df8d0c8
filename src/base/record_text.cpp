// A conversion's record: each number formatted once, for the file and the screen alike.
#include "base/record_text.hpp"

#include <cstring>

namespace zandrel {
namespace {

// Copies the bytes with no terminator and no bounds check, so the caller must have the room;
// returning the end lets the next piece start there.
char* put(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put_line(std::string_view label, float number, char* out) {
    // The inner put runs first, so the number begins right behind its label.
    out = write_number_format(number, put(label, out));
    *out++ = ' ';
    return put(RECORD_LINE_END, out);
}

}  // namespace

// The buffer is sized for the longest record, so no step checks the space left: 55 label bytes,
// three numbers of 13 plus a space, and 8 bytes of line ends make 105.
std::string_view write_record_text(float value, float msb, float lsb, RecordBuffer& buffer) {
    char* end = put_line(ACTUAL_VALUE_LABEL, value, buffer.data());
    end = put_line(MSB_LABEL, msb, end);
    end = put_line(LSB_LABEL, lsb, end);
    end = put(RECORD_LINE_END, end);
    return {buffer.data(), end};
}

std::string record_text(float value, float msb, float lsb) {
    RecordBuffer buffer;  // written before it is read
    return std::string(write_record_text(value, msb, lsb, buffer));
}

std::array<std::string_view, RECORD_LINES> record_lines(std::string_view record) {
    std::array<std::string_view, RECORD_LINES> lines{};
    for (std::string_view& line : lines) {
        const std::size_t end = record.find(RECORD_LINE_END);
        line = record.substr(0, end);
        // Without a line end the rest is taken as one line and the record emptied, so later lines
        // come out empty.
        record.remove_prefix(end == std::string_view::npos ? record.size() : end + RECORD_LINE_END.size());
    }
    return lines;
}

}  // namespace zandrel
