// Taking the results file's lock: a try, then tries with growing pauses until the bound passes.
#include "posix/results_file_lock.hpp"

#include <algorithm>
#include <cerrno>

#include "posix/results_file.hpp"
#include "posix/system_calls.hpp"

namespace zandrel {
namespace {

using std::chrono::microseconds;

// The first pause is short, since a record is on the disk within microseconds on a fast one. The
// longest is short too: an instance that goes straight on to its next record takes the lock again
// within microseconds of letting go, so a waiter that tried only now and then would seldom find it
// free. A try costs about a microsecond.
constexpr microseconds FIRST_PAUSE{50};
constexpr microseconds LONGEST_PAUSE{1000};

enum class Try { Held, Busy, NoLocks };

Try try_lock(FileSystemCalls& calls, int fd) {
    if (retry_on_interrupt([&] { return calls.lock(fd); }) == 0) return Try::Held;
    // Another holder; anything else (ENOLCK, EOPNOTSUPP, EINVAL, ENOSYS...) means no locks here.
    return errno == EWOULDBLOCK ? Try::Busy : Try::NoLocks;
}

}  // namespace

LockOutcome lock_whole_file(FileSystemCalls& calls, int fd, std::chrono::milliseconds bound) {
    const auto deadline = calls.now() + bound;
    microseconds pause = FIRST_PAUSE;
    for (;;) {
        switch (try_lock(calls, fd)) {
        case Try::Held: return LockOutcome::Held;
        case Try::NoLocks: return LockOutcome::NoLocks;
        case Try::Busy: break;
        }
        const auto now = calls.now();
        if (now >= deadline) return LockOutcome::TimedOut;
        calls.pause(std::min(pause, std::chrono::duration_cast<microseconds>(deadline - now)));
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
}

}  // namespace zandrel
