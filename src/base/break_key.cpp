// The pending break request, one lock-free flag shared with the signal handler, and its listener.
#include "base/break_key.hpp"

#include <atomic>

namespace zandrel {
namespace {
std::atomic<bool> pending_break{false};
std::atomic<BreakListener> break_listener{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<BreakListener>::is_always_lock_free);
}  // namespace

void request_break() noexcept {
    pending_break.store(true, std::memory_order_relaxed);
    if (const BreakListener listener = break_listener.load()) listener();
}
bool break_requested() noexcept { return pending_break.load(std::memory_order_relaxed); }
void check_break() {
    if (break_requested()) throw BreakRequested{};
}
void clear_break_request() noexcept { pending_break.store(false, std::memory_order_relaxed); }
void set_break_listener(BreakListener listener) noexcept { break_listener.store(listener); }

}  // namespace zandrel
