// The advisory lock that keeps instances of the program from writing one results file at once.
#pragma once

#include <chrono>

namespace zandrel {

class FileSystemCalls;

// How taking the lock ended.
enum class LockOutcome {
    Held,      // the lock is this opening's until its last descriptor is closed
    TimedOut,  // another holder kept it for the whole wait
    NoLocks,   // the file system keeps no locks (some network mounts): go on without one
};

// Takes the exclusive lock on the file open as `fd` (it belongs to the opening, so the descriptors
// of one opening share it and closing the last of them lets go of it), waiting at most `bound`
// for another holder to let go. A lock wait cannot be given a time limit without a signal, so the
// wait is a series of tries with growing pauses between them. flock rather than a record lock:
// it costs less, and the instances of this program are the only ones that take it.
LockOutcome lock_whole_file(FileSystemCalls& calls, int fd, std::chrono::milliseconds bound);

}  // namespace zandrel
