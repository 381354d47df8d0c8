// Handing out a redirected standard input byte by byte, never further ahead than a child started
// meanwhile can be given back.
#include "platform/redirected_keys.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "console/line_editor.hpp"

namespace zandrel {
namespace {

constexpr unsigned char LF = LineEndFolding::LF;
constexpr std::chrono::milliseconds NO_WAIT{0};

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_MARKS[] = {"\xFF\xFE", "\xFE\xFF"};
constexpr std::string_view UTF16_MESSAGE =
    "standard input is UTF-16 text, which cannot be read as replies; save it as UTF-8 or ASCII "
    "(in PowerShell: Set-Content -Encoding ascii)";

// Whether `start` is a byte order mark, or the beginning of one that more bytes could complete.
bool may_be_a_mark(std::string_view start, bool complete) {
    auto fits = [&](std::string_view mark) {
        return complete ? start.starts_with(mark) : mark.starts_with(start) && start.size() < mark.size();
    };
    return fits(UTF8_MARK) || fits(UTF16_MARKS[0]) || fits(UTF16_MARKS[1]);
}

}  // namespace

RedirectedKeys::RedirectedKeys(std::unique_ptr<InputBytes> bytes) : bytes_(std::move(bytes)) {}

// The bytes held are used up: reads more.
bool RedirectedKeys::refill(std::chrono::milliseconds timeout) {
    if (at_end_) return false;
    // A timeout, a signal or a wake-up: the caller's check point runs.
    if (!bytes_->wait(timeout)) return false;
    const std::size_t wanted = bytes_->read_in_blocks() ? buffer_.size() : 1;
    const std::optional<std::size_t> got = bytes_->read(std::span(buffer_).first(wanted));
    if (!got) return false;
    if (*got == 0) {
        at_end_ = true;
        return false;
    }
    begin_ = 0;
    end_ = *got;
    if (!started_) {
        look_at_start();
        if (begin_ == end_) return refill(timeout);  // the input held the mark alone so far
    }
    return true;
}

// The input's first bytes, read until they are or cannot be a byte order mark: the UTF-8 one is
// passed over, a UTF-16 one refused. Only bytes that match a mark so far are read ahead.
void RedirectedKeys::look_at_start() {
    started_ = true;
    auto start = [this] {
        return std::string_view(reinterpret_cast<const char*>(buffer_.data()) + begin_, end_ - begin_);
    };
    while (may_be_a_mark(start(), false) && read_one_more()) {}
    if (start().starts_with(UTF8_MARK)) begin_ += UTF8_MARK.size();
    if (may_be_a_mark(start(), true)) throw UnreadableInput(std::string(UTF16_MESSAGE));
}

// One more byte behind those held, however long it takes to come; false at the end or a break.
bool RedirectedKeys::read_one_more() {
    if (at_end_ || end_ == buffer_.size() || !bytes_->wait_for_next_byte()) return false;
    const std::optional<std::size_t> got = bytes_->read(std::span(buffer_).subspan(end_, 1));
    if (!got) return false;
    if (*got == 0) {
        at_end_ = true;
        return false;
    }
    end_ += *got;
    return true;
}

bool RedirectedKeys::take_byte(unsigned char& byte) {
    for (;;) {
        if (begin_ == end_) return false;
        byte = buffer_[begin_++];
        if (line_ends_.makes_key(byte)) return true;
        if (!fill(NO_WAIT)) return false;
    }
}

InputEvent RedirectedKeys::next_key(std::chrono::milliseconds timeout) {
    unsigned char byte = 0;
    if (!fill(timeout) || !take_byte(byte)) {
        if (at_end_ && line_begun_) {  // a last line without a line end: it is entered
            line_begun_ = false;
            return {InputEvent::Kind::Key, LineEndFolding::key_of(LineEndFolding::CR)};
        }
        return {at_end_ ? InputEvent::Kind::EndOfInput : InputEvent::Kind::Timeout, {}};
    }
    const Key key = LineEndFolding::key_of(byte);
    line_begun_ = key.byte != LineEndFolding::CR;
    return {InputEvent::Kind::Key, key};
}

// Each of them is a key of its own byte as next_key() hands it out, none of them a line end.
std::size_t RedirectedKeys::take_typed_characters(std::span<char> into) {
    const unsigned char* const first = buffer_.data() + begin_;
    const unsigned char* const last = first + std::min(into.size(), end_ - begin_);
    const unsigned char* byte = first;
    for (char* out = into.data(); byte != last && is_typed_byte(*byte); ++byte, ++out)
        *out = static_cast<char>(*byte);
    const auto count = static_cast<std::size_t>(byte - first);
    if (count == 0) return 0;
    begin_ += count;
    line_ends_.forget_cr();
    line_begun_ = true;
    return count;
}

// Once a line has begun, a pipe's next byte counts as waiting, as a file's does: the look waits for
// it (or the end, or a break), so that characters are grouped as from a file whatever the timing.
bool RedirectedKeys::key_waiting() {
    if (begin_ < end_) return true;
    if (!at_end_) {
        if (bytes_->read_in_blocks() || !line_begun_) {
            if (fill(NO_WAIT)) return true;
        } else if (bytes_->wait_for_next_byte() && fill(NO_WAIT)) {
            return true;
        }
    }
    return at_end_ && line_begun_;  // the Enter of a last line without a line end
}

void RedirectedKeys::lend_input() {
    take_line_feed_after_cr();
    if (bytes_->read_in_blocks() && begin_ < end_) bytes_->move_back(end_ - begin_);
    forget_buffer();
}

void RedirectedKeys::take_input_back() {
    forget_buffer();
    at_end_ = false;  // the child may have left the position anywhere, even before the end
    line_ends_.forget_cr();
}

void RedirectedKeys::forget_buffer() {
    begin_ = end_ = 0;
    bytes_->forget_waiting();
    line_begun_ = false;
}

// A CR LF is one Enter: its LF must not reach the child as an empty reply.
void RedirectedKeys::take_line_feed_after_cr() {
    if (!line_ends_.after_cr()) return;
    if (next_byte_is_line_feed()) ++begin_;
    line_ends_.forget_cr();
}

// Nothing is read ahead of a pipe: its next byte is read only when a look has seen it is the LF,
// or when no look can be made, since an LF handed on would be an empty reply to the child.
bool RedirectedKeys::next_byte_is_line_feed() {
    if (begin_ == end_ && !bytes_->read_in_blocks() && !bytes_->next_byte_is(LF) && !bytes_->look_failed())
        return false;
    return fill(NO_WAIT) && buffer_[begin_] == LF;
}

}  // namespace zandrel
