// The pending break request, one lock-free flag shared with the signal handler.
#include "base/break_key.hpp"

#include <atomic>

namespace zandrel {
namespace {
std::atomic<bool> pending_break{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void request_break() noexcept { pending_break.store(true, std::memory_order_relaxed); }
bool break_requested() noexcept { return pending_break.load(std::memory_order_relaxed); }
void check_break() {
    if (break_requested()) throw BreakRequested{};
}
void clear_break_request() noexcept { pending_break.store(false, std::memory_order_relaxed); }

}  // namespace zandrel
