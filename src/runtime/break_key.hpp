// The break key: noticed at once (from a signal handler or the key decoder), acted on at check points.
#pragma once

namespace zandrel {

// Thrown by check_break; not a run-time error, so no error restart catches it.
struct BreakRequested {};

// Async-signal-safe: records the request and wakes the waits (wake_waiters).
void request_break() noexcept;
bool break_requested() noexcept;
// A check point: throws BreakRequested when a break is pending.
void check_break();
// For tests: forget a pending request.
void clear_break_request() noexcept;

// The waits for input sleep in poll without a timeout; this descriptor becomes readable when
// something they must look at happens meanwhile (a break, a resized terminal). Created on the
// first call, which must not be in a signal handler; -1 if no pipe could be made.
int wake_descriptor();
// Async-signal-safe: makes wake_descriptor() readable (nothing before it exists).
void wake_waiters() noexcept;
// Empties the descriptor after a wake-up was seen.
void drain_wake_descriptor() noexcept;

}  // namespace zandrel
