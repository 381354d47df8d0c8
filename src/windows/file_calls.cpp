// The results file's calls on the Windows file system: CreateFileW, ReadFile and WriteFile at an
// offset, SetFileInformationByHandle, FlushFileBuffers, and LockFileEx against other instances.
#include "windows/file_calls.hpp"

#include <windows.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "conversion/results_file.hpp"

namespace zandrel {
namespace {

// Descriptors are small numbers standing for handles; the program opens one file at a time.
constexpr int FIRST_DESCRIPTOR = 3;
std::array<HANDLE, 8> open_handles{};

// Another instance holds the file only while it writes one record out.
constexpr auto LOCK_PATIENCE = std::chrono::seconds(2);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(10);

HANDLE handle_of(int fd) {
    const int slot = fd - FIRST_DESCRIPTOR;
    if (slot < 0 || slot >= static_cast<int>(open_handles.size())) return INVALID_HANDLE_VALUE;
    return open_handles[static_cast<std::size_t>(slot)] ? open_handles[static_cast<std::size_t>(slot)]
                                                        : INVALID_HANDLE_VALUE;
}

int fail_with_last_error() {
    errno = errno_for_windows_error(GetLastError());
    return -1;
}

int fail(int error_number) {
    errno = error_number;
    return -1;
}

int descriptor_for(HANDLE handle) {
    for (std::size_t slot = 0; slot < open_handles.size(); ++slot) {
        if (open_handles[slot] == nullptr) {
            open_handles[slot] = handle;
            return FIRST_DESCRIPTOR + static_cast<int>(slot);
        }
    }
    CloseHandle(handle);
    return fail(EMFILE);
}

std::wstring widen(const char* path) {
    std::wstring wide;
    for (const char* c = path; *c != '\0'; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return wide;
}

// The whole file, exclusively: a second instance waits until the first has written its record
// out and closed the file, then finds the write position after that record.
bool lock_whole_file(HANDLE file) {
    const auto give_up = std::chrono::steady_clock::now() + LOCK_PATIENCE;
    for (;;) {
        OVERLAPPED from_start{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from_start))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(LOCK_RETRY);
    }
}

OVERLAPPED at_offset(off_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFF'FFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

DWORD chunk(std::size_t count) { return count > 0x4000'0000u ? 0x4000'0000u : static_cast<DWORD>(count); }

}  // namespace

//   Win32 error                                          errno
//   FILE_NOT_FOUND, PATH_NOT_FOUND, INVALID_NAME,         ENOENT (the path does not exist)
//     BAD_NETPATH, BAD_PATHNAME, INVALID_DRIVE
//   ACCESS_DENIED                                         EACCES (read-only file, a directory)
//   SHARING_VIOLATION, LOCK_VIOLATION                     EAGAIN (another program holds it)
//   WRITE_PROTECT                                         EROFS
//   DISK_FULL, HANDLE_DISK_FULL                           ENOSPC
//   TOO_MANY_OPEN_FILES                                   EMFILE
//   FILE_TOO_LARGE                                        EFBIG
//   NOT_READY                                             ENOMEDIUM (no disk in the drive)
//   NOT_DOS_DISK, WRONG_DISK                              EMEDIUMTYPE
//   CRC, SECTOR_NOT_FOUND, READ_FAULT, WRITE_FAULT,       EIO
//     GEN_FAILURE, IO_DEVICE, SEEK
//   anything else                                         EACCES
int errno_for_windows_error(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: case ERROR_BAD_PATHNAME: case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return EAGAIN;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_NOT_READY: return ENOMEDIUM;
    case ERROR_NOT_DOS_DISK: case ERROR_WRONG_DISK: return EMEDIUMTYPE;
    case ERROR_CRC: case ERROR_SECTOR_NOT_FOUND: case ERROR_READ_FAULT: case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: case ERROR_IO_DEVICE: case ERROR_SEEK: return EIO;
    default: return EACCES;
    }
}

// Every file read and write, shared with other programs (an editor may have it open), not
// inherited by the commands the program starts, and locked for this instance. The flags and mode
// are the POSIX build's; a directory is never opened (its entry needs no flush on Windows).
int FileSystemCalls::open(const char* path, int flags, mode_t) {
    if (flags & O_DIRECTORY) return fail(EACCES);
    SECURITY_ATTRIBUTES not_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &not_inherited,
                              (flags & O_CREAT) ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail_with_last_error();
    if (!lock_whole_file(file)) {
        const int error = errno_for_windows_error(GetLastError());
        CloseHandle(file);
        return fail(error);
    }
    return descriptor_for(file);
}

int FileSystemCalls::fstat(int fd, struct stat* status) {
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) return fail(EBADF);
    *status = {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        status->st_mode = S_IFCHR;
        return 0;
    }
    status->st_mode = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? S_IFDIR : S_IFREG;
    status->st_size = static_cast<off_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return 0;
}

ssize_t FileSystemCalls::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) return fail(EBADF);
    OVERLAPPED position = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(file, buffer, chunk(count), &got, &position)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return fail_with_last_error();
    }
    return static_cast<ssize_t>(got);
}

ssize_t FileSystemCalls::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) return fail(EBADF);
    OVERLAPPED position = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(file, buffer, chunk(count), &written, &position)) return fail_with_last_error();
    return static_cast<ssize_t>(written);
}

int FileSystemCalls::ftruncate(int fd, off_t length) {
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) return fail(EBADF);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return fail_with_last_error();
    return 0;
}

int FileSystemCalls::fdatasync(int fd) {
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) return fail(EBADF);
    return FlushFileBuffers(file) ? 0 : fail_with_last_error();
}

int FileSystemCalls::fsync(int fd) { return fdatasync(fd); }

// Closing also gives up the lock.
int FileSystemCalls::close(int fd) {
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) return fail(EBADF);
    open_handles[static_cast<std::size_t>(fd - FIRST_DESCRIPTOR)] = nullptr;
    return CloseHandle(file) ? 0 : fail_with_last_error();
}

}  // namespace zandrel
