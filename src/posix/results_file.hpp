// The results file RESULTS.TXT on POSIX: the system calls under the record file's life.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>

#include "base/run_time_error.hpp"
#include "platform/record_file.hpp"
#include "platform/results_store.hpp"

namespace zandrel {

// The file-system calls the results file makes. Tests replace single calls to make faults the
// machine cannot make for real (EIO, EROFS, a disk that fills half way through a write); the
// base class makes the real calls. Each returns what the system call returns and sets errno.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int fstat(int fd, struct stat* status);
    virtual int stat(const char* path, struct stat* status);
    virtual int lstat(const char* path, struct stat* status);
    virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
    // A write at the descriptor's offset: at the true end while it is open for appending.
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    // fcntl F_SETFL: the descriptor's status flags become `flags`.
    virtual int set_status_flags(int fd, int flags);
    virtual int ftruncate(int fd, off_t length);
    virtual int fdatasync(int fd);
    virtual int fsync(int fd);
    virtual int close(int fd);
    // The advisory exclusive lock on the file, without waiting (flock LOCK_EX | LOCK_NB): 0, or
    // -1 with EWOULDBLOCK while another opening holds it.
    virtual int lock(int fd);
    // Lets go of that lock (flock LOCK_UN).
    virtual int unlock(int fd);
    // The clock and the pause of a wait for the lock.
    virtual std::chrono::steady_clock::time_point now();
    virtual void pause(std::chrono::microseconds duration);
};

// The real calls, shared by every results file that is not given others.
FileSystemCalls& system_file_calls();

// The run-time error for the errno of a refused call; the table is in the source.
ErrorCode file_error_code(FileStage stage, int error_number);

// "RESULTS.TXT" in the current directory through the given POSIX calls, for a DiskRecordFile to
// open: the lock is flock's, the record goes out with write on a descriptor open for appending
// (pwrite at a mark) and is made durable with fdatasync. results_system_file() is this over the
// real calls.
std::unique_ptr<SystemFile> results_system_file(FileSystemCalls& calls);

}  // namespace zandrel
