// The wake-up of the waits for input: a wait without a timeout sleeps in one blocking read of the
// terminal (or in poll), and a wake-up (a break, a resized terminal) ends it early.
#pragma once

#include <sys/types.h>
#include <cstddef>

namespace zandrel {

// Created on the first call, which must not be in a signal handler; from then on every break
// request wakes it too. -1 if no pipe could be made.
int wake_descriptor();
// Async-signal-safe: ends the wait in progress or the next one (nothing before wake_descriptor()
// exists). A wait in read_until_woken() is ended only from its own thread: by a handler that
// runs on it (the other threads block the handled signals) or before it begins.
void wake_waiters() noexcept;
// Forgets a wake-up after it was seen.
void drain_wake_descriptor() noexcept;

// What a wait for input saw.
enum class InputWait {
    Readable,     // `fd` has input, or its end
    Nothing,      // the wait ran out
    Interrupted,  // a signal arrived
    Woken,        // a wake-up: a break or a resize to look at (drained)
    Closed,       // `fd` is no open descriptor
    Failed,       // poll itself failed
};

// Waits up to `wait_ms` for input on `fd`: -1 without a limit, 0 for a look that sees `fd` alone.
// A longer wait also ends on a wake-up.
InputWait wait_for_input(int fd, int wait_ms);

// Waits up to `wait_ms` as wait_for_input() does and, once `fd` is readable, reads up to `size`
// bytes of it into `buffer`: Readable with `got` set to what read() returned, Interrupted when a
// signal cut the read short, else what the wait saw.
InputWait read_when_ready(int fd, int wait_ms, unsigned char* buffer, std::size_t size, ssize_t& got);

// Waits without a limit for input on `fd` and reads up to `size` bytes of it into `buffer`:
// Readable with `got` set to what read() returned (0 at the end, -1 with errno), or Woken or
// Interrupted with nothing read. Where `fd` blocks, the sleep is one read of `reader`, the caller's
// own copy of `fd` (made and closed by the caller; -1: none, then poll and read), so a key costs one
// system call; a wake-up that comes just before that read begins still ends it. A copy that cannot
// be put back is closed and set to -1. One reader at a time.
InputWait read_until_woken(int fd, int& reader, unsigned char* buffer, std::size_t size, ssize_t& got);

}  // namespace zandrel
