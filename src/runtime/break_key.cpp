// The pending break request, one lock-free flag shared with the signal handler, and the wake-up
// pipe that lets a wait without a timeout notice it.
#include "runtime/break_key.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zandrel {
namespace {
std::atomic<bool> pending_break{false};
std::atomic<int> wake_read_end{-1};
std::atomic<int> wake_write_end{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
}  // namespace

void request_break() noexcept {
    pending_break.store(true, std::memory_order_relaxed);
    wake_waiters();
}
bool break_requested() noexcept { return pending_break.load(std::memory_order_relaxed); }
void check_break() {
    if (break_requested()) throw BreakRequested{};
}
void clear_break_request() noexcept { pending_break.store(false, std::memory_order_relaxed); }

int wake_descriptor() {
    if (wake_read_end.load() < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        wake_write_end.store(ends[1]);
        wake_read_end.store(ends[0]);
    }
    return wake_read_end.load();
}

void wake_waiters() noexcept {
    const int fd = wake_write_end.load();
    if (fd < 0) return;
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe is awake already
    errno = saved_errno;
}

void drain_wake_descriptor() noexcept {
    const int fd = wake_read_end.load();
    if (fd < 0) return;
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace zandrel
