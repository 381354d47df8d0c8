// The wake-up pipe: written by signal handlers and break requests, polled by the waits for input.
#include "posix/wake_signal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/break_key.hpp"

namespace zandrel {
namespace {
// Ends a sleeping poll from elsewhere, signal handlers included, by a byte in a non-blocking pipe.
// wait_for_input makes the pipe through wake_descriptor, wake_waiters writes to it and
// drain_wake_descriptor empties it. Both ends are lock-free atomics because a handler may read
// them at any moment; -1 means no pipe yet.
std::atomic<int> wake_read_end{-1};
std::atomic<int> wake_write_end{-1};
static_assert(std::atomic<int>::is_always_lock_free);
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
    // write may change errno, which the code a handler interrupted may be about to read.
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe is awake already
    errno = saved_errno;
}

void drain_wake_descriptor() noexcept {
    const int fd = wake_read_end.load();
    if (fd < 0) return;
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {}
}

InputWait wait_for_input(int fd, int wait_ms) {
    // poll skips a negative descriptor, so with wait_ms 0 or without a pipe it watches fd alone.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wait_ms == 0 ? -1 : wake_descriptor(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) return errno == EINTR || errno == EAGAIN ? InputWait::Interrupted : InputWait::Failed;
    if (ready == 0) return InputWait::Nothing;
    if (fds[0].revents & POLLNVAL) return InputWait::Closed;
    // Input on fd goes first; a wake-up seen with it stays in the pipe and ends the next longer
    // wait.
    if (fds[0].revents != 0) return InputWait::Readable;
    drain_wake_descriptor();
    return InputWait::Woken;
}

}  // namespace zandrel
