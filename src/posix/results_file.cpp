// The results file's system calls on POSIX, and the table of what their refusals mean.
#include "posix/results_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "posix_calls/system_calls.hpp"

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

namespace {

using E = ErrorCode;

// The one place where the operating system's refusals become run-time errors; any other errno is
// "Path/File access error".
//
// A read-only file or a directory of that name is denied access (EACCES, EISDIR). A missing path,
// such as a working directory that was deleted, is ENOENT. A read-only file system is the
// write-protected disk. Opening can only run out of room for the new directory entry (ENOSPC,
// EDQUOT, EMLINK), which is the full directory; since this is the only file the program opens,
// a full table of open files (EMFILE, ENFILE) is "Too many files" as well. Writing out runs out of
// room as a full disk; a write that makes no progress is ENOSPC. A refused write because of a
// lock, a lease or a seal (EAGAIN, EBUSY, ETXTBSY, EPERM) is the sharing or lock violation.
constexpr auto ERRNO_TABLE = std::to_array<FileErrorRow>({
    // clang-format off
    // errno      opening                 writing out
    {ENOENT,      E::PathNotFound,        E::PathFileAccessError},
    {ENOTDIR,     E::PathNotFound,        E::PathFileAccessError},
    {EACCES,      E::PathFileAccessError, E::PathFileAccessError},
    {EISDIR,      E::PathFileAccessError, E::PathFileAccessError},
    {EPERM,       E::PathFileAccessError, E::PermissionDenied},
    {EAGAIN,      E::PermissionDenied,    E::PermissionDenied},
    {EBUSY,       E::PermissionDenied,    E::PermissionDenied},
    {ETXTBSY,     E::PermissionDenied,    E::PermissionDenied},
    {EROFS,       E::PermissionDenied,    E::PermissionDenied},
    {ENOSPC,      E::TooManyFiles,        E::DiskFull},
    {EDQUOT,      E::TooManyFiles,        E::DiskFull},
    {EMLINK,      E::TooManyFiles,        E::PathFileAccessError},
    {EMFILE,      E::TooManyFiles,        E::PathFileAccessError},
    {ENFILE,      E::TooManyFiles,        E::PathFileAccessError},
    {EFBIG,       E::PathFileAccessError, E::DiskFull},
    {EIO,         E::DeviceIoError,       E::DeviceIoError},
    {ENOMEDIUM,   E::DiskNotReady,        E::DiskNotReady},
    {EMEDIUMTYPE, E::DiskMediaError,      E::DiskMediaError},
    // clang-format on
});
static_assert(has_one_row_each(ERRNO_TABLE));

// A lock kept past the wait is the lock violation.
constexpr SystemFileErrors POSIX_FILE_ERRORS{ERRNO_TABLE, ENOSPC, EAGAIN};

// Read and write access with no sharing restriction; created with the usual permissions (the
// umask applies). Not inherited by the commands the program starts; never becomes the terminal.
constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t NEW_FILE_MODE = 0666;

// One opening of the file as a descriptor. Every call is retried when a signal interrupts it.
class PosixFile final : public SystemFile {
public:
    explicit PosixFile(FileSystemCalls& calls) : calls_(calls) {}

    int open() override {
        fd_ = retry_on_interrupt(
            [&] { return calls_.open(ResultsFile::FILE_NAME, OPEN_FLAGS, NEW_FILE_MODE); });
        return fd_ < 0 ? errno : 0;
    }

    // flock rather than a record lock: it costs less, and the instances of this program are the
    // only ones that take it. The lock belongs to the opening, so closing its last descriptor
    // lets go of it.
    LockTry try_lock() override {
        if (retry_on_interrupt([&] { return calls_.lock(fd_); }) == 0) return LockTry::Held;
        // Another holder; anything else (ENOLCK, EOPNOTSUPP, EINVAL, ENOSYS...) means no locks here.
        return errno == EWOULDBLOCK ? LockTry::Busy : LockTry::NoLocks;
    }

    // A directory cannot be opened for writing; a pipe or a device is no results file either.
    int opened_size(std::uint64_t& size) override {
        struct stat status {};
        if (calls_.fstat(fd_, &status) != 0) return errno;
        if (!S_ISREG(status.st_mode)) return EACCES;
        size = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    int file_size(std::uint64_t& size) override {
        struct stat status {};
        if (calls_.fstat(fd_, &status) != 0) return errno;
        size = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) override {
        const ssize_t n =
            retry_on_interrupt([&] { return calls_.pread(fd_, buffer, count, static_cast<off_t>(offset)); });
        if (n < 0) return errno;
        got = static_cast<std::size_t>(n);
        return 0;
    }

    // A record goes out in one pwrite (it is at most 105 bytes). A kill (SIGKILL) at any moment
    // leaves it either whole or absent as far as one write can promise: the kernel copies the
    // bytes of a write into the page cache folio by folio and looks for a fatal signal only
    // between folios, so a record that lies inside one page is never split. A record that
    // straddles a page boundary could in principle be cut at that boundary by a kill that lands
    // during the copy of the first part; no single call on an ordinary file closes that window.
    int write_at(const char* bytes, std::size_t count, std::uint64_t offset, std::size_t& written) override {
        const ssize_t n =
            retry_on_interrupt([&] { return calls_.pwrite(fd_, bytes, count, static_cast<off_t>(offset)); });
        if (n < 0) return errno;
        written = static_cast<std::size_t>(n);
        return 0;
    }

    int set_file_size(std::uint64_t size) override {
        return retry_on_interrupt([&] { return calls_.ftruncate(fd_, static_cast<off_t>(size)); }) == 0
                   ? 0
                   : errno;
    }

    int flush_to_disk() override {
        return retry_on_interrupt([&] { return calls_.fdatasync(fd_); }) == 0 ? 0 : errno;
    }

    // The directory's own fsync puts the new entry on the disk, so that the file itself survives a
    // crash. A directory that cannot be opened for reading is no reason to fail.
    void flush_directory_entry() override {
        const int dir =
            retry_on_interrupt([&] { return calls_.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
        if (dir < 0) return;
        calls_.fsync(dir);
        calls_.close(dir);
    }

    // Never retried: Linux frees the descriptor even when close reports EINTR.
    void close() noexcept override { calls_.close(fd_); }

    std::chrono::steady_clock::time_point now() override { return calls_.now(); }
    void pause(std::chrono::microseconds duration) override { calls_.pause(duration); }

    const SystemFileErrors& errors() const override { return POSIX_FILE_ERRORS; }

private:
    FileSystemCalls& calls_;
    int fd_ = -1;
};

}  // namespace

ErrorCode file_error_code(FileStage stage, int error_number) {
    return file_error_code(ERRNO_TABLE, stage, error_number);
}

ResultsFile::ResultsFile(FileSystemCalls& calls) : DiskRecordFile(std::make_unique<PosixFile>(calls)) {}

}  // namespace zandrel
