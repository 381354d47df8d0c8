// Reading a redirected standard input with poll, read, lseek and a tee(2) look at a pipe; whether
// standard error is the screen's terminal, from the device numbers and the session.
#include "posix/standard_streams.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "base/break_key.hpp"
#include "posix/wake_signal.hpp"

namespace zandrel {
namespace {

bool same_terminal(int fd, int other) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_rdev == b.st_rdev;
}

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

bool input_or_end(InputWait seen) { return seen == InputWait::Readable || seen == InputWait::Closed; }

}  // namespace

DescriptorInput::DescriptorInput(int fd) : fd_(fd), seekable_(regular_file(fd)) {}

// A closed descriptor counts as there: it is read, which ends the input.
bool DescriptorInput::wait(std::chrono::milliseconds timeout) {
    if (!seekable_ && bytes_known_waiting_ > 0) return true;
    const int wait_ms = timeout == NO_TIMEOUT ? -1 : static_cast<int>(timeout.count());
    if (!input_or_end(wait_for_input(fd_, wait_ms))) return false;
    int waiting = 0;  // so that the bytes behind this one are read without a poll each
    if (!seekable_ && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) bytes_known_waiting_ = waiting;
    return true;
}

// A resize or another signal meanwhile changes nothing; only a break ends the wait early, and the
// program ends at the next check point.
bool DescriptorInput::wait_for_next_byte() {
    if (bytes_known_waiting_ > 0) return true;
    for (;;) {
        const InputWait seen = wait_for_input(fd_, -1);
        if (input_or_end(seen)) return true;
        if (seen == InputWait::Failed || break_requested()) return false;
    }
}

std::optional<std::size_t> DescriptorInput::read(std::span<unsigned char> into) {
    const ssize_t got = ::read(fd_, into.data(), into.size());
    if (got > 0 && bytes_known_waiting_ > 0) --bytes_known_waiting_;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool DescriptorInput::next_byte_is(unsigned char byte) {
    unsigned char next = 0;
    return peek_pipe(fd_, next) && next == byte;
}

void DescriptorInput::move_back(std::size_t count) { ::lseek(fd_, -static_cast<off_t>(count), SEEK_CUR); }

std::unique_ptr<InputBytes> standard_input_bytes() { return std::make_unique<DescriptorInput>(STDIN_FILENO); }

bool standard_error_shows_the_screen(bool screen_shown) {
    if (!screen_shown || !::isatty(STDERR_FILENO)) return false;
    if (::isatty(STDOUT_FILENO)) return same_terminal(STDERR_FILENO, STDOUT_FILENO);
    // The screen is on the controlling terminal: is standard error that terminal?
    const pid_t session = ::tcgetsid(STDERR_FILENO);
    return session >= 0 && session == ::getsid(0);
}

}  // namespace zandrel
