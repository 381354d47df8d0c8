// The advisory lock that keeps instances of the program from writing one results file at once.
#pragma once

#include <chrono>

namespace zandrel {

class FileSystemCalls;

// How taking the lock ended.
enum class LockOutcome {
    Held,      // the write lock on the whole file is this descriptor's until it is closed
    TimedOut,  // another holder kept it for the whole wait
    NoLocks,   // the file system keeps no locks (some network mounts): go on without one
};

// Takes the write lock on the whole of the file open as `fd` (an open file description lock, so
// threads and the descriptors of one opening share it, and closing the last of them releases
// it), waiting at most `bound` for another holder to let go. A lock wait cannot be given a time
// limit without a signal, so the wait is a series of tries with growing pauses between them.
LockOutcome lock_whole_file(FileSystemCalls& calls, int fd, std::chrono::milliseconds bound);

}  // namespace zandrel
