// How a program of ours waits for the results file's lock, whichever program holds it: the
// record's opening and zandrel-command's deletion wait alike, within the same 3 seconds and with
// the same pauses.
#pragma once

#include <algorithm>
#include <chrono>

namespace zandrel {

inline constexpr std::chrono::milliseconds RESULTS_LOCK_WAIT{3000};

// The pauses of a wait, growing from the first to the longest. The first is short, since a record
// is on the disk within microseconds on a fast one. The longest is short too: an instance that
// goes straight on to its next record takes the lock again within microseconds of letting go, so a
// waiter that tried only now and then would seldom find it free. A try costs about a microsecond.
class LockBackoff {
public:
    static constexpr std::chrono::microseconds FIRST_PAUSE{50};
    static constexpr std::chrono::microseconds LONGEST_PAUSE{1000};

    std::chrono::microseconds next() {
        const std::chrono::microseconds now = pause_;
        pause_ = std::min(pause_ * 2, LONGEST_PAUSE);
        return now;
    }

private:
    std::chrono::microseconds pause_ = FIRST_PAUSE;
};

// The end of a wait: `wait` after its first refused try, or a moment fixed in advance. The clock is
// read only once a try has been refused, so that a wait whose tries succeed at once reads none.
class LockDeadline {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit LockDeadline(std::chrono::milliseconds wait) : wait_(wait) {}
    explicit LockDeadline(TimePoint at) : at_(at), set_(true) {}

    // The deadline, told the time of a refused try: the first one sets it.
    TimePoint after_refusal(TimePoint now) {
        if (!set_) {
            at_ = now + wait_;
            set_ = true;
        }
        return at_;
    }

private:
    std::chrono::milliseconds wait_{};
    TimePoint at_{};
    bool set_ = false;
};

// Tries `attempt` until it is done (true) or `deadline` has passed (false), pausing between tries
// on the caller's clock: `now()` tells the time, `pause(duration)` sleeps, never past the deadline.
// A wait cannot be given a time limit everywhere without a signal, so it is a series of tries.
template <typename Attempt, typename Now, typename Pause>
bool try_until(LockDeadline& deadline, LockBackoff& backoff, Attempt attempt, Now now, Pause pause) {
    using std::chrono::microseconds;
    for (;;) {
        if (attempt()) return true;
        const auto time = now();
        const auto end = deadline.after_refusal(time);
        if (time >= end) return false;
        pause(std::min(backoff.next(), std::chrono::duration_cast<microseconds>(end - time)));
    }
}

template <typename Attempt, typename Now, typename Pause>
bool try_until(std::chrono::steady_clock::time_point deadline, LockBackoff& backoff, Attempt attempt, Now now,
               Pause pause) {
    LockDeadline fixed(deadline);
    return try_until(fixed, backoff, attempt, now, pause);
}

}  // namespace zandrel
