// The results file's Win32 calls, and the table of what their refusals mean.
#include "windows/results_file.hpp"

#include <array>

namespace zandrel {
namespace {

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFF'FFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

DWORD last_error_or(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

}  // namespace

HANDLE WindowsFileCalls::open(const wchar_t* path) {
    SECURITY_ATTRIBUTES not_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &not_inherited, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL WindowsFileCalls::lock(HANDLE file) {
    OVERLAPPED from_start{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &from_start);
}
BOOL WindowsFileCalls::information(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
}
BOOL WindowsFileCalls::read_at(HANDLE file, void* buffer, DWORD count, std::uint64_t offset, DWORD& got) {
    OVERLAPPED position = at_offset(offset);
    got = 0;
    if (ReadFile(file, buffer, count, &got, &position)) return TRUE;
    return GetLastError() == ERROR_HANDLE_EOF;  // reading at the end gives nothing, not a failure
}
BOOL WindowsFileCalls::write_at(HANDLE file, const void* buffer, DWORD count, std::uint64_t offset,
                                DWORD& written) {
    OVERLAPPED position = at_offset(offset);
    written = 0;
    return WriteFile(file, buffer, count, &written, &position);
}
BOOL WindowsFileCalls::set_size(HANDLE file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
}
BOOL WindowsFileCalls::flush(HANDLE file) { return FlushFileBuffers(file); }
BOOL WindowsFileCalls::close(HANDLE file) { return CloseHandle(file); }

WindowsFileCalls& system_windows_file_calls() {
    static WindowsFileCalls calls;
    return calls;
}

namespace {

using E = ErrorCode;

// The one place where the system's refusals become run-time errors, as on POSIX; any other Win32
// error is "Path/File access error".
//
// A read-only file or a directory of that name is denied access. Another instance that keeps its
// lock past the wait, or another program that opened the file without sharing, is the sharing or
// lock violation. Opening can only run out of room for the directory entry.
constexpr auto WIN32_ERROR_TABLE = std::to_array<FileErrorRow>({
    // clang-format off
    // Win32 error              opening                 writing out
    {ERROR_FILE_NOT_FOUND,      E::PathNotFound,        E::PathFileAccessError},
    {ERROR_PATH_NOT_FOUND,      E::PathNotFound,        E::PathFileAccessError},
    {ERROR_INVALID_NAME,        E::PathNotFound,        E::PathFileAccessError},
    {ERROR_BAD_NETPATH,         E::PathNotFound,        E::PathFileAccessError},
    {ERROR_BAD_PATHNAME,        E::PathNotFound,        E::PathFileAccessError},
    {ERROR_INVALID_DRIVE,       E::PathNotFound,        E::PathFileAccessError},
    {ERROR_ACCESS_DENIED,       E::PathFileAccessError, E::PathFileAccessError},
    {ERROR_SHARING_VIOLATION,   E::PermissionDenied,    E::PermissionDenied},
    {ERROR_LOCK_VIOLATION,      E::PermissionDenied,    E::PermissionDenied},
    {ERROR_WRITE_PROTECT,       E::PermissionDenied,    E::PermissionDenied},
    {ERROR_DISK_FULL,           E::TooManyFiles,        E::DiskFull},
    {ERROR_HANDLE_DISK_FULL,    E::TooManyFiles,        E::DiskFull},
    {ERROR_TOO_MANY_OPEN_FILES, E::TooManyFiles,        E::PathFileAccessError},
    {ERROR_FILE_TOO_LARGE,      E::PathFileAccessError, E::DiskFull},
    {ERROR_CRC,                 E::DeviceIoError,       E::DeviceIoError},
    {ERROR_SECTOR_NOT_FOUND,    E::DeviceIoError,       E::DeviceIoError},
    {ERROR_READ_FAULT,          E::DeviceIoError,       E::DeviceIoError},
    {ERROR_WRITE_FAULT,         E::DeviceIoError,       E::DeviceIoError},
    {ERROR_GEN_FAILURE,         E::DeviceIoError,       E::DeviceIoError},
    {ERROR_IO_DEVICE,           E::DeviceIoError,       E::DeviceIoError},
    {ERROR_SEEK,                E::DeviceIoError,       E::DeviceIoError},
    {ERROR_NOT_READY,           E::DiskNotReady,        E::DiskNotReady},
    {ERROR_NOT_DOS_DISK,        E::DiskMediaError,      E::DiskMediaError},
    {ERROR_WRONG_DISK,          E::DiskMediaError,      E::DiskMediaError},
    // clang-format on
});
static_assert(has_one_row_each(WIN32_ERROR_TABLE));

constexpr SystemFileErrors WINDOWS_FILE_ERRORS{WIN32_ERROR_TABLE, ERROR_DISK_FULL, ERROR_LOCK_VIOLATION};

int as_number(DWORD error) { return static_cast<int>(error); }

// One opening of the file as a handle.
class WindowsFile final : public SystemFile {
public:
    explicit WindowsFile(WindowsFileCalls& calls) : calls_(calls) {}

    int open() override {
        file_ = calls_.open(WindowsResultsFile::FILE_NAME);
        return file_ == INVALID_HANDLE_VALUE ? as_number(last_error_or(ERROR_ACCESS_DENIED)) : 0;
    }

    LockTry try_lock() override {
        if (calls_.lock(file_)) return LockTry::Held;
        return GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::Busy : LockTry::NoLocks;
    }

    // A directory cannot be opened for writing; a device is no results file either.
    int opened_size(std::uint64_t& size) override {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!calls_.information(file_, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return as_number(ERROR_ACCESS_DENIED);
        size = size_of(info);
        return 0;
    }

    int file_size(std::uint64_t& size) override {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!calls_.information(file_, info)) return as_number(last_error_or(ERROR_ACCESS_DENIED));
        size = size_of(info);
        return 0;
    }

    int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) override {
        DWORD n = 0;
        if (!calls_.read_at(file_, buffer, static_cast<DWORD>(count), offset, n))
            return as_number(last_error_or(ERROR_READ_FAULT));
        got = n;
        return 0;
    }

    int write_at(const char* bytes, std::size_t count, std::uint64_t offset, std::size_t& written) override {
        DWORD n = 0;
        if (!calls_.write_at(file_, bytes, static_cast<DWORD>(count), offset, n))
            return as_number(last_error_or(ERROR_WRITE_FAULT));
        written = n;
        return 0;
    }

    int set_file_size(std::uint64_t size) override {
        return calls_.set_size(file_, size) ? 0 : as_number(last_error_or(ERROR_WRITE_FAULT));
    }

    int flush_to_disk() override {
        return calls_.flush(file_) ? 0 : as_number(last_error_or(ERROR_WRITE_FAULT));
    }

    // Nothing apart: the directory entry is left to the file system, as the flush of the file did.
    void flush_directory_entry() override {}

    void close() noexcept override { calls_.close(file_); }

    const SystemFileErrors& errors() const override { return WINDOWS_FILE_ERRORS; }

private:
    static std::uint64_t size_of(const BY_HANDLE_FILE_INFORMATION& info) {
        return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    }

    WindowsFileCalls& calls_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

ErrorCode windows_file_error_code(FileStage stage, DWORD error) {
    return file_error_code(WIN32_ERROR_TABLE, stage, as_number(error));
}

WindowsResultsFile::WindowsResultsFile(WindowsFileCalls& calls)
    : DiskRecordFile(std::make_unique<WindowsFile>(calls)) {}

}  // namespace zandrel
