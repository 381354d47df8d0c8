// The wake-up descriptor: the waits for input sleep in poll without a timeout, and this becomes
// readable when something they must look at happens meanwhile (a break, a resized terminal).
#pragma once

namespace zandrel {

// Created on the first call, which must not be in a signal handler; from then on every break
// request wakes it too. -1 if no pipe could be made.
int wake_descriptor();
// Async-signal-safe: makes wake_descriptor() readable (nothing before it exists).
void wake_waiters() noexcept;
// Empties the descriptor after a wake-up was seen.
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

}  // namespace zandrel
