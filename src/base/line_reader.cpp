// Lines read through a fixed buffer.
#include "base/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace zandrel {
namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16_BE_MARK = "\xFE\xFF";

}  // namespace

TextStart text_start(std::string_view first_bytes) {
    if (first_bytes.starts_with(UTF8_MARK)) return TextStart::Utf8Mark;
    if (first_bytes.starts_with(UTF16_LE_MARK) || first_bytes.starts_with(UTF16_BE_MARK))
        return TextStart::Utf16;
    return TextStart::Plain;
}

LineReader::LineReader(Read read) : read_(std::move(read)), buffer_(BUFFER_SIZE) {}

// Moves what is left to the front and reads behind it; false when nothing more came.
bool LineReader::fill() {
    if (at_end_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::ptrdiff_t got = read_(buffer_.data() + end_, buffer_.size() - end_);
    if (got <= 0) {
        at_end_ = true;
        failed_ = got < 0;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

// The marks are looked for in the first three bytes, however the reads split them.
void LineReader::look_at_start() {
    started_ = true;
    while (end_ < UTF8_MARK.size() && fill()) {}
    start_ = text_start(std::string_view(buffer_.data(), end_));
    if (start_ == TextStart::Utf8Mark) begin_ = UTF8_MARK.size();
}

// Passes over the rest of a cut line, up to and with its line end.
void LineReader::pass_over_rest() {
    for (;;) {
        const char* data = buffer_.data();
        const auto* newline = static_cast<const char*>(std::memchr(data + begin_, '\n', end_ - begin_));
        if (newline != nullptr) {
            begin_ = static_cast<std::size_t>(newline - data) + 1;
            return;
        }
        begin_ = end_;
        if (!fill()) return;
    }
}

std::optional<std::string_view> LineReader::next_line() {
    if (!started_) look_at_start();
    if (utf16()) return std::nullopt;
    if (cut_) pass_over_rest();
    cut_ = false;
    std::size_t searched = begin_;
    for (;;) {
        const char* data = buffer_.data();
        const auto* newline = static_cast<const char*>(std::memchr(data + searched, '\n', end_ - searched));
        std::size_t line_end = end_;
        if (newline != nullptr) {
            line_end = static_cast<std::size_t>(newline - data);
        } else if (end_ - begin_ == buffer_.size()) {
            cut_ = true;  // a line as long as the buffer: the buffer is the line
        } else {
            const std::size_t kept = end_ - begin_;
            if (fill()) {
                searched = begin_ + kept;
                continue;
            }
            if (failed_ || begin_ == end_) return std::nullopt;
            line_end = end_;  // the last line, without a line end
        }
        std::string_view line(buffer_.data() + begin_, line_end - begin_);
        begin_ = cut_ ? end_ : std::min(line_end + 1, end_);
        if (!cut_ && line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }
}

}  // namespace zandrel
