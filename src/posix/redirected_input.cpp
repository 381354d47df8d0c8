// Reading a redirected standard input and handing it out byte by byte, never further ahead than
// a child started meanwhile can be given back.
#include "posix/redirected_input.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/break_key.hpp"
#include "posix/wake_signal.hpp"

namespace zandrel {
namespace {

constexpr unsigned char LF = LineEndFolding::LF;

bool regular_file(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

// Copies the first byte waiting in the pipe `fd` without taking it, through a pipe of our own
// (tee(2)). False when nothing is waiting or `fd` is not a pipe.
bool peek_pipe(int fd, unsigned char& byte) {
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const bool copied = ::tee(fd, copy[1], 1, SPLICE_F_NONBLOCK) == 1 && ::read(copy[0], &byte, 1) == 1;
    ::close(copy[0]);
    ::close(copy[1]);
    return copied;
}

}  // namespace

RedirectedInput::RedirectedInput(int fd) : fd_(fd), seekable_(regular_file(fd)) {}

bool RedirectedInput::fill(std::chrono::milliseconds timeout) {
    if (begin_ < end_) return true;
    if (at_end_) return false;
    if (seekable_ || bytes_known_waiting_ == 0) {
        const int wait = timeout == NO_TIMEOUT ? -1 : static_cast<int>(timeout.count());
        // A timeout, a signal or a wake-up: the caller's check point runs. A closed descriptor is
        // read, which ends the input.
        const InputWait seen = wait_for_input(fd_, wait);
        if (seen != InputWait::Readable && seen != InputWait::Closed) return false;
        int waiting = 0;  // so that the bytes behind this one are read without a poll each
        if (!seekable_ && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0)
            bytes_known_waiting_ = waiting;
    }
    const ssize_t got = ::read(fd_, buffer_.data(), seekable_ ? buffer_.size() : 1);
    if (got > 0 && bytes_known_waiting_ > 0) --bytes_known_waiting_;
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
        if (line_ends_.makes_key(byte)) return true;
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
    const Key key = LineEndFolding::key_of(byte);
    line_begun_ = key.byte != LineEndFolding::CR;
    return {InputEvent::Kind::Key, key};
}

bool RedirectedInput::key_waiting() {
    if (begin_ < end_) return true;
    if (seekable_ || !line_begun_ || bytes_known_waiting_ > 0) return fill(std::chrono::milliseconds(0));
    return wait_for_next_byte();
}

// A resize or another signal meanwhile changes nothing; only a break ends the wait early, and the
// program ends at the next check point.
bool RedirectedInput::wait_for_next_byte() {
    for (;;) {
        const InputWait seen = wait_for_input(fd_, -1);
        if (seen == InputWait::Readable || seen == InputWait::Closed)
            return fill(std::chrono::milliseconds(0));
        if (seen == InputWait::Failed || break_requested()) return false;
    }
}

void RedirectedInput::lend_input() {
    take_line_feed_after_cr();
    if (seekable_ && begin_ < end_) ::lseek(fd_, -static_cast<off_t>(end_ - begin_), SEEK_CUR);
    begin_ = end_ = 0;
    bytes_known_waiting_ = 0;
    line_begun_ = false;
}

void RedirectedInput::take_input_back() {
    begin_ = end_ = 0;
    bytes_known_waiting_ = 0;
    at_end_ = false;  // the child may have left the offset anywhere, even before the end
    line_ends_.forget_cr();
    line_begun_ = false;
}

void RedirectedInput::take_line_feed_after_cr() {
    if (!line_ends_.after_cr()) return;
    if (next_byte_is_line_feed()) ++begin_;
    line_ends_.forget_cr();
}

bool RedirectedInput::next_byte_is_line_feed() {
    if (begin_ < end_) return buffer_[begin_] == LF;
    if (seekable_) return fill(std::chrono::milliseconds(0)) && buffer_[begin_] == LF;
    unsigned char byte = 0;
    return peek_pipe(fd_, byte) && byte == LF && fill(std::chrono::milliseconds(0));
}

}  // namespace zandrel
