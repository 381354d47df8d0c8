// The results file: opening with the end-of-file mark search, and a write-out that either puts the
// whole record on the disk or leaves the file as it was.
#include "posix/results_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "posix/results_file_lock.hpp"
#include "posix/system_calls.hpp"

namespace zandrel {

int FileSystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FileSystemCalls::fstat(int fd, struct stat* status) { return ::fstat(fd, status); }
ssize_t FileSystemCalls::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t FileSystemCalls::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int FileSystemCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileSystemCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int FileSystemCalls::fsync(int fd) { return ::fsync(fd); }
int FileSystemCalls::close(int fd) { return ::close(fd); }
int FileSystemCalls::lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
std::chrono::steady_clock::time_point FileSystemCalls::now() { return std::chrono::steady_clock::now(); }
void FileSystemCalls::pause(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

FileSystemCalls& system_file_calls() {
    static FileSystemCalls calls;
    return calls;
}

// The one place where the operating system's refusals become run-time errors:
//
//   errno                              opening                  writing out
//   ENOENT, ENOTDIR                    Path not found           Path/File access error
//   EACCES, EISDIR                     Path/File access error   Path/File access error
//   EPERM                              Path/File access error   Permission denied
//   EAGAIN, EBUSY, ETXTBSY             Permission denied        Permission denied
//   EROFS                              Permission denied        Permission denied
//   ENOSPC, EDQUOT                     Too many files           Disk full
//   EMLINK, EMFILE, ENFILE             Too many files           Path/File access error
//   EFBIG                              Path/File access error   Disk full
//   EIO                                Device I/O error         Device I/O error
//   ENOMEDIUM                          Disk not ready           Disk not ready
//   EMEDIUMTYPE                        Disk-media error         Disk-media error
//   anything else                      Path/File access error   Path/File access error
//
// A read-only file or a directory of that name is denied access (EACCES, EISDIR). A missing path,
// such as a working directory that was deleted, is ENOENT. A read-only file system is the
// write-protected disk. Opening can only run out of room for the new directory entry (ENOSPC,
// EDQUOT, EMLINK), which is the full directory; since this is the only file the program opens,
// a full table of open files (EMFILE, ENFILE) is "Too many files" as well. Writing out runs out of
// room as a full disk; a write that makes no progress is treated as ENOSPC before it gets here.
// A refused write because of a lock, a lease or a seal (EAGAIN, EBUSY, ETXTBSY, EPERM) is the
// sharing or lock violation. The search for the end-of-file mark counts as part of the opening.
ErrorCode file_error_code(FileStage stage, int error_number) {
    const bool opening = stage == FileStage::Opening;
    switch (error_number) {
    case ENOENT:
    case ENOTDIR: return opening ? ErrorCode::PathNotFound : ErrorCode::PathFileAccessError;
    case EPERM: return opening ? ErrorCode::PathFileAccessError : ErrorCode::PermissionDenied;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case EROFS: return ErrorCode::PermissionDenied;
    case ENOSPC:
    case EDQUOT: return opening ? ErrorCode::TooManyFiles : ErrorCode::DiskFull;
    case EMLINK:
    case EMFILE:
    case ENFILE: return opening ? ErrorCode::TooManyFiles : ErrorCode::PathFileAccessError;
    case EFBIG: return opening ? ErrorCode::PathFileAccessError : ErrorCode::DiskFull;
    case EIO: return ErrorCode::DeviceIoError;
    case ENOMEDIUM: return ErrorCode::DiskNotReady;
    case EMEDIUMTYPE: return ErrorCode::DiskMediaError;
    default: return ErrorCode::PathFileAccessError;
    }
}

namespace {

// Read and write access with no sharing restriction; created with the usual permissions (the
// umask applies). Not inherited by the commands the program starts; never becomes the terminal.
constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t NEW_FILE_MODE = 0666;

}  // namespace

ResultsFile::ResultsFile(FileSystemCalls& calls) : calls_(calls) {
    held_.reserve(RECORD_CAPACITY);
    open_file();
}

ResultsFile::~ResultsFile() {
    try {
        close();
    } catch (...) {
        // The file is already put back and closed; there is nobody left to tell.
    }
}

void ResultsFile::open_file() {
    fd_ = retry_on_interrupt([&] { return calls_.open(FILE_NAME, OPEN_FLAGS, NEW_FILE_MODE); });
    if (fd_ < 0) fail_opening(errno);
    take_lock();
    struct stat status {};
    if (calls_.fstat(fd_, &status) != 0) fail_opening(errno);
    // A directory cannot be opened for writing; a pipe or a device is no results file either.
    if (!S_ISREG(status.st_mode)) fail_opening(EACCES);
    was_empty_ = status.st_size == 0;
    size_at_opening_ = static_cast<std::uint64_t>(status.st_size);
    if (const int error = find_write_position(*this, size_at_opening_, position_); error != 0)
        fail_opening(error);
}

// Before anything is read: the size and the tail are the ones the write-out will meet.
void ResultsFile::take_lock() {
    switch (lock_whole_file(calls_, fd_, LOCK_WAIT)) {
    case LockOutcome::Held: locked_ = true; break;
    case LockOutcome::NoLocks: break;
    case LockOutcome::TimedOut: fail_opening(EAGAIN);  // the lock violation
    }
}

void ResultsFile::fail_opening(int error_number) {
    release();
    throw RunTimeError(file_error_code(FileStage::Opening, error_number));
}

void ResultsFile::write_bytes(std::string_view bytes) {
    if (!is_open()) throw std::logic_error("write to a results file that is closed");
    held_.append(bytes);
}

void ResultsFile::close() {
    if (!is_open()) return;
    std::optional<ErrorCode> failure;
    try {
        failure = write_out();
    } catch (...) {
        release();  // out of memory for the snapshot: nothing was written
        throw;
    }
    release();  // closed and forgotten before the error is raised: nothing can fail on it again
    if (failure) throw RunTimeError(*failure);
}

void ResultsFile::discard() noexcept { release(); }

// The record goes out in one pwrite (a record is at most 105 bytes), then fdatasync makes it
// durable; only then is it on the disk. A failure on the way puts the file back as it was.
//
// A kill (SIGKILL) at any moment leaves the record either whole or absent as far as one write can
// promise: the kernel copies the bytes of a write into the page cache folio by folio and looks for
// a fatal signal only between folios, so a record that lies inside one page is never split. A
// record that straddles a page boundary could in principle be cut at that boundary by a kill that
// lands during the copy of the first part; no single call on an ordinary file closes that window.
std::optional<ErrorCode> ResultsFile::write_out() {
    if (held_.empty()) return std::nullopt;
    // Under the lock the size is still the one found at the opening; without it, it is looked up.
    const std::optional<std::uint64_t> size_before =
        locked_ ? std::optional<std::uint64_t>(size_at_opening_) : std::nullopt;
    if (const int error = write_record_out(*this, held_, position_, size_before); error != 0)
        return file_error_code(FileStage::WritingOut, error);
    if (was_empty_) flush_directory();
    return std::nullopt;
}

int ResultsFile::file_size(std::uint64_t& size) {
    struct stat status {};
    if (calls_.fstat(fd_, &status) != 0) return errno;
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

int ResultsFile::read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) {
    const ssize_t n =
        retry_on_interrupt([&] { return calls_.pread(fd_, buffer, count, static_cast<off_t>(offset)); });
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
}

int ResultsFile::write_at(const char* bytes, std::size_t count, std::uint64_t offset, std::size_t& written) {
    const ssize_t n =
        retry_on_interrupt([&] { return calls_.pwrite(fd_, bytes, count, static_cast<off_t>(offset)); });
    if (n < 0) return errno;
    written = static_cast<std::size_t>(n);
    return 0;
}

int ResultsFile::set_file_size(std::uint64_t size) {
    return retry_on_interrupt([&] { return calls_.ftruncate(fd_, static_cast<off_t>(size)); }) == 0 ? 0
                                                                                                    : errno;
}

int ResultsFile::flush_to_disk() {
    return retry_on_interrupt([&] { return calls_.fdatasync(fd_); }) == 0 ? 0 : errno;
}

// A file that was empty may have been created by this opening; its directory entry is flushed so
// that the file itself survives a crash. Best effort: the record is already on the disk, and a
// directory that cannot be opened for reading is no reason to fail.
void ResultsFile::flush_directory() {
    const int dir =
        retry_on_interrupt([&] { return calls_.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (dir < 0) return;
    calls_.fsync(dir);
    calls_.close(dir);
}

// Once fdatasync has succeeded the record is on the disk; the result of close cannot take that
// back, and a close is never retried (Linux frees the descriptor even when it reports EINTR).
void ResultsFile::release() noexcept {
    if (fd_ >= 0) calls_.close(fd_);  // the lock goes with the last descriptor of the opening
    fd_ = -1;
    locked_ = false;
    held_.clear();
}

}  // namespace zandrel
