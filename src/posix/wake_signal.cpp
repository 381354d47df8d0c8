// The wake-up of the waits for input: a pipe for the waits in poll, and for the blocking read a
// descriptor swapped in under it.
#include "posix/wake_signal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/break_key.hpp"
#include "posix_calls/system_calls.hpp"

namespace zandrel {
namespace {
std::atomic<int> wake_read_end{-1};
std::atomic<int> wake_write_end{-1};
std::atomic<bool> wake_pending{false};

// A blocking read cannot watch the pipe, so a wake-up that finds one armed puts an always-ready
// descriptor (a pipe whose writer is closed: its read gives 0 at once) in the place of the
// descriptor the read reads. The read about to begin then returns at once, and so does the one a
// handler interrupted, which the kernel restarts on the same number. The reader puts its
// descriptor back.
std::atomic<int> always_ready{-1};
std::atomic<int> armed_reader{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

int always_ready_descriptor() {
    if (always_ready.load() < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
        ::close(ends[1]);
        always_ready.store(ends[0]);
    }
    return always_ready.load();
}

}  // namespace

int wake_descriptor() {
    if (wake_read_end.load() < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        // Stored before the read end, whose value is the test for a finished pipe.
        wake_write_end.store(ends[1]);
        wake_read_end.store(ends[0]);
        set_break_listener(wake_waiters);
    }
    return wake_read_end.load();
}

void wake_waiters() noexcept {
    const int fd = wake_write_end.load();
    if (fd < 0) return;
    const int saved_errno = errno;
    wake_pending.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe is awake already
    const int reader = armed_reader.exchange(-1);
    if (reader >= 0) ::dup2(always_ready.load(), reader);
    errno = saved_errno;
}

void drain_wake_descriptor() noexcept {
    wake_pending.store(false);
    const int fd = wake_read_end.load();
    if (fd < 0) return;
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {}
}

InputWait wait_for_input(int fd, int wait_ms) {
    // Input that is there comes before a wake-up; one already noted is not waited for.
    const bool woken = wait_ms != 0 && wake_pending.load();
    pollfd fds[2] = {{fd, POLLIN, 0}, {wait_ms == 0 ? -1 : wake_descriptor(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, woken ? 0 : wait_ms);
    if (ready < 0) return errno == EINTR || errno == EAGAIN ? InputWait::Interrupted : InputWait::Failed;
    if (fds[0].revents & POLLNVAL) return InputWait::Closed;
    if (fds[0].revents != 0) return InputWait::Readable;
    if (ready == 0 && !woken) return InputWait::Nothing;
    drain_wake_descriptor();
    return InputWait::Woken;
}

InputWait read_when_ready(int fd, int wait_ms, unsigned char* buffer, std::size_t size, ssize_t& got) {
    got = 0;
    const InputWait seen = wait_for_input(fd, wait_ms);
    if (seen != InputWait::Readable) return seen;
    got = ::read(fd, buffer, size);
    return got < 0 && errno == EINTR ? InputWait::Interrupted : InputWait::Readable;
}

InputWait read_until_woken(int fd, int& reader, unsigned char* buffer, std::size_t size, ssize_t& got) {
    got = 0;
    if (reader < 0 || wake_pending.load() || wake_descriptor() < 0 || always_ready_descriptor() < 0)
        return read_when_ready(fd, -1, buffer, size, got);  // input that is there comes before a wake-up
    armed_reader.store(reader);
    if (!wake_pending.load()) got = ::read(reader, buffer, size);
    const int read_errno = errno;
    if (armed_reader.exchange(-1) < 0) {
        // A wake-up swapped the descriptor: the terminal goes back in its place.
        if (retry_on_interrupt([&] { return ::dup2(fd, reader); }) < 0) {
            ::close(reader);
            reader = -1;
        }
    }
    if (got <= 0 && wake_pending.load()) {
        got = 0;
        drain_wake_descriptor();
        return InputWait::Woken;
    }
    if (got < 0 && read_errno == EINTR) return InputWait::Interrupted;
    if (got < 0 && (read_errno == EAGAIN || read_errno == EWOULDBLOCK))  // a terminal left non-blocking
        return read_when_ready(fd, -1, buffer, size, got);
    errno = read_errno;
    return InputWait::Readable;
}

}  // namespace zandrel
