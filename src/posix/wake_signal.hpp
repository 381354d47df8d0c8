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

}  // namespace zandrel
