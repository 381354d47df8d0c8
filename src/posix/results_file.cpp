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
int FileSystemCalls::stat(const char* path, struct stat* status) { return ::stat(path, status); }
int FileSystemCalls::lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
ssize_t FileSystemCalls::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t FileSystemCalls::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
ssize_t FileSystemCalls::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
int FileSystemCalls::set_status_flags(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); }
int FileSystemCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileSystemCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int FileSystemCalls::fsync(int fd) { return ::fsync(fd); }
int FileSystemCalls::close(int fd) { return ::close(fd); }
int FileSystemCalls::lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
int FileSystemCalls::unlock(int fd) { return ::flock(fd, LOCK_UN); }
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

// Nothing holds a file open against others here. A record whose file lost its name is as lost as
// one whose file was not found.
constexpr SystemFileErrors POSIX_FILE_ERRORS{ERRNO_TABLE, ENOSPC, 0, ENOENT};

// Read and write access with no sharing restriction; created with the usual permissions (the
// umask applies). Not inherited by the commands the program starts; never becomes the terminal.
// Open for appending, so that a record written without a mark lands at the true end even after
// another program's unlocked append; a write at a mark first lets go of that.
constexpr int STATUS_FLAGS = O_NONBLOCK;
constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_APPEND | STATUS_FLAGS;
constexpr mode_t NEW_FILE_MODE = 0666;

// A symbolic link named RESULTS.TXT is followed as the kernel's protected-symlinks rule allows:
// anywhere but in a sticky folder that anyone may write to (a shared /tmp), and there only when
// the link is the user's own or the folder owner's. Another user's link there would send the
// record into a file of their choosing. Nobody else can swap a link that passes, since in a
// sticky folder only its owner, the folder's owner and root may remove it. 0 when the link may be
// followed, else the refusal's errno.
int link_refusal(FileSystemCalls& calls) {
    struct stat link {};
    struct stat folder {};
    if (calls.lstat(RESULTS_FILE_NAME, &link) != 0 || calls.stat(".", &folder) != 0) return errno;
    if (!S_ISLNK(link.st_mode)) return ELOOP;  // no link after all: the refusal stands
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    const bool trusted = link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
    return shared && !trusted ? EACCES : 0;
}

// One opening of the file as a descriptor. Every call is retried when a signal interrupts it.
class PosixFile final : public SystemFile {
public:
    explicit PosixFile(FileSystemCalls& calls) : calls_(calls) {}

    // A symbolic link is followed only after link_refusal has looked at it.
    int open() override {
        appending_ = true;
        fd_ = open_with(O_NOFOLLOW);
        if (fd_ >= 0 || errno != ELOOP) return fd_ < 0 ? errno : 0;
        if (const int refusal = link_refusal(calls_); refusal != 0) return refusal;
        fd_ = open_with(0);
        return fd_ < 0 ? errno : 0;
    }

    // flock rather than a record lock: it costs less, and the instances of this program are the
    // only ones that take it. The lock belongs to the opening, so closing its last descriptor
    // lets go of it.
    LockTry try_lock(int& refusal) override {
        if (retry_on_interrupt([&] { return calls_.lock(fd_); }) == 0) return LockTry::Held;
        refusal = errno;
        if (refusal == EWOULDBLOCK) return LockTry::Busy;
        // The file system keeps no locks (or the call is not there at all); anything else is a
        // refusal the record cannot be written past.
        const bool no_locks =
            refusal == ENOLCK || refusal == EOPNOTSUPP || refusal == EINVAL || refusal == ENOSYS;
        return no_locks ? LockTry::NoLocks : LockTry::Refused;
    }

    // A directory cannot be opened for writing; a pipe or a device is no results file either. The
    // file is still the one the name leads to while it has a link and the name's device and inode
    // are its own. Each status is read only once its call has filled it: nothing to clear first.
    int examine(OpenedFile& found) override {
        struct stat opened;
        if (calls_.fstat(fd_, &opened) != 0) return errno;
        if (!S_ISREG(opened.st_mode)) return EACCES;
        found.size = static_cast<std::uint64_t>(opened.st_size);
        struct stat named;
        found.still_named = opened.st_nlink > 0 && calls_.stat(RESULTS_FILE_NAME, &named) == 0 &&
                            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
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
        if (appending_) {
            // pwrite on a descriptor open for appending would append all the same.
            if (calls_.set_status_flags(fd_, STATUS_FLAGS) != 0) return errno;
            appending_ = false;
        }
        const ssize_t n =
            retry_on_interrupt([&] { return calls_.pwrite(fd_, bytes, count, static_cast<off_t>(offset)); });
        if (n < 0) return errno;
        written = static_cast<std::size_t>(n);
        return 0;
    }

    // The same promise as write_at's; the kernel takes the end and writes there as one step.
    int append(const char* bytes, std::size_t count, std::size_t& written) override {
        const ssize_t n = retry_on_interrupt([&] { return calls_.write(fd_, bytes, count); });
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

    // A refusal leaves the lock to the close, which lets go of it all the same.
    void unlock() noexcept override {
        retry_on_interrupt([&] { return calls_.unlock(fd_); });
    }

    // Never retried: Linux frees the descriptor even when close reports EINTR.
    void close() noexcept override { calls_.close(fd_); }

    std::chrono::steady_clock::time_point now() override { return calls_.now(); }
    void pause(std::chrono::microseconds duration) override { calls_.pause(duration); }

    const SystemFileErrors& errors() const override { return POSIX_FILE_ERRORS; }

private:
    int open_with(int extra_flags) {
        return retry_on_interrupt(
            [&] { return calls_.open(RESULTS_FILE_NAME, OPEN_FLAGS | extra_flags, NEW_FILE_MODE); });
    }

    FileSystemCalls& calls_;
    int fd_ = -1;
    bool appending_ = true;  // the descriptor is open for appending, as opened
};

}  // namespace

ErrorCode file_error_code(FileStage stage, int error_number) {
    return file_error_code(ERRNO_TABLE, stage, error_number);
}

std::unique_ptr<SystemFile> results_system_file(FileSystemCalls& calls) {
    return std::make_unique<PosixFile>(calls);
}

std::unique_ptr<SystemFile> results_system_file() { return results_system_file(system_file_calls()); }

}  // namespace zandrel
