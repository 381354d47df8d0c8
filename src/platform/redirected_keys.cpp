// Handing out a redirected standard input byte by byte, never further ahead than a child started
// meanwhile can be given back.
#include "platform/redirected_keys.hpp"

#include <utility>

namespace zandrel {
namespace {

constexpr unsigned char LF = LineEndFolding::LF;
constexpr std::chrono::milliseconds NO_WAIT{0};

}  // namespace

RedirectedKeys::RedirectedKeys(std::unique_ptr<InputBytes> bytes) : bytes_(std::move(bytes)) {}

bool RedirectedKeys::fill(std::chrono::milliseconds timeout) {
    if (begin_ < end_) return true;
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
        return {at_end_ ? InputEvent::Kind::EndOfInput : InputEvent::Kind::Timeout, {}};
    }
    const Key key = LineEndFolding::key_of(byte);
    line_begun_ = key.byte != LineEndFolding::CR;
    return {InputEvent::Kind::Key, key};
}

// Once a line has begun, a pipe's next byte counts as waiting, as a file's does: the look waits for
// it (or the end, or a break), so that characters are grouped as from a file whatever the timing.
bool RedirectedKeys::key_waiting() {
    if (begin_ < end_) return true;
    if (at_end_) return false;
    if (bytes_->read_in_blocks() || !line_begun_) return fill(NO_WAIT);
    return bytes_->wait_for_next_byte() && fill(NO_WAIT);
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
