// The break key: noticed at once (from a signal handler or the key decoder), acted on at check points.
#pragma once

namespace zandrel {

// Thrown by check_break; not a run-time error, so no error restart catches it.
struct BreakRequested {};

// Async-signal-safe: records the request only.
void request_break() noexcept;
bool break_requested() noexcept;
// A check point: throws BreakRequested when a break is pending.
void check_break();
// For tests: forget a pending request.
void clear_break_request() noexcept;

}  // namespace zandrel
