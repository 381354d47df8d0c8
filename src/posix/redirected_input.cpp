// Reading a redirected standard input in blocks and handing it out byte by byte.
#include "posix/redirected_input.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "base/break_key.hpp"

namespace zandrel {
namespace {
constexpr unsigned char CR = 13, LF = 10;
}

bool RedirectedInput::fill(std::chrono::milliseconds timeout) {
    if (begin_ < end_) return true;
    if (at_end_) return false;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;  // timeout, or a signal: the caller's check point runs
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got <= 0) {
        at_end_ = true;
        return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
}

bool RedirectedInput::take_byte(unsigned char& byte) {
    for (;;) {
        if (begin_ == end_) return false;
        byte = buffer_[begin_++];
        const bool dropped = byte == LF && after_cr_;
        after_cr_ = byte == CR;
        if (!dropped) return true;
        if (!fill(std::chrono::milliseconds(0))) return false;
    }
}

InputEvent RedirectedInput::next_key(std::chrono::milliseconds timeout) {
    if (!fill(timeout)) {
        return {at_end_ ? InputEvent::Kind::EndOfInput : InputEvent::Kind::Timeout, {}};
    }
    unsigned char byte = 0;
    if (!take_byte(byte)) {
        return {at_end_ ? InputEvent::Kind::EndOfInput : InputEvent::Kind::Timeout, {}};
    }
    if (byte == LF) byte = CR;
    return {InputEvent::Kind::Key, Key::character(byte)};
}

bool RedirectedInput::key_waiting() {
    if (begin_ < end_) return true;
    return fill(std::chrono::milliseconds(0));
}

}  // namespace zandrel
