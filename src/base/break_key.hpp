// The break key: noticed at once (from a signal handler or the key decoder), acted on at check points.
#pragma once

namespace zandrel {

// Thrown by check_break; not a run-time error, so no error restart catches it.
struct BreakRequested {};

// Async-signal-safe: records the request, then tells the break listener, if there is one.
void request_break() noexcept;
bool break_requested() noexcept;
// A check point: throws BreakRequested when a break is pending.
void check_break();
// For tests: forget a pending request.
void clear_break_request() noexcept;

// Told of every request, in whatever thread or signal handler it was made, so that a wait that
// sleeps without a timeout can wake up and look; it must be async-signal-safe. Null: none.
using BreakListener = void (*)() noexcept;
void set_break_listener(BreakListener listener) noexcept;

}  // namespace zandrel
