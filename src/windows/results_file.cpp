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
BOOL WindowsFileCalls::unlock(HANDLE file) {
    OVERLAPPED from_start{};
    return UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &from_start);
}
BOOL WindowsFileCalls::standard_information(HANDLE file, FILE_STANDARD_INFO& info) {
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
}
BOOL WindowsFileCalls::size(HANDLE file, std::uint64_t& size) {
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(file, &bytes)) return FALSE;
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return TRUE;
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
// Both halves of the offset all ones: the system writes at the end of file as it finds it then.
BOOL WindowsFileCalls::append(HANDLE file, const void* buffer, DWORD count, DWORD& written) {
    OVERLAPPED at_end{};
    at_end.Offset = MAXDWORD;
    at_end.OffsetHigh = MAXDWORD;
    written = 0;
    return WriteFile(file, buffer, count, &written, &at_end);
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

// Another program that opened the file without write sharing holds it open against others. A
// record whose file lost its name is as lost as one whose file was not found.
constexpr SystemFileErrors WINDOWS_FILE_ERRORS{WIN32_ERROR_TABLE, ERROR_DISK_FULL, ERROR_SHARING_VIOLATION,
                                               ERROR_FILE_NOT_FOUND};

int as_number(DWORD error) { return static_cast<int>(error); }

// RESULTS_FILE_NAME as the wide calls take it.
constexpr const wchar_t* WIDE_RESULTS_FILE_NAME = L"RESULTS.TXT";

// One opening of the file as a handle.
class WindowsFile final : public SystemFile {
public:
    explicit WindowsFile(WindowsFileCalls& calls) : calls_(calls) {}

    int open() override {
        file_ = calls_.open(WIDE_RESULTS_FILE_NAME);
        return file_ == INVALID_HANDLE_VALUE ? as_number(last_error_or(ERROR_ACCESS_DENIED)) : 0;
    }

    // A file system without locks says the call is not supported or not a function of its own;
    // any other refusal is one the record cannot be written past.
    LockTry try_lock(int& refusal) override {
        if (calls_.lock(file_)) return LockTry::Held;
        const DWORD error = last_error_or(ERROR_LOCK_VIOLATION);
        refusal = as_number(error);
        if (error == ERROR_LOCK_VIOLATION) return LockTry::Busy;
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return LockTry::NoLocks;
        return LockTry::Refused;
    }

    // A directory cannot be opened for writing; what the system cannot describe as a file (a
    // device) is no results file either. A file whose deletion is pending, or that has no link
    // left, is no longer the one the name leads to.
    int examine(OpenedFile& found) override {
        FILE_STANDARD_INFO info{};
        if (!calls_.standard_information(file_, info) || info.Directory)
            return as_number(ERROR_ACCESS_DENIED);
        found.size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
        found.still_named = info.NumberOfLinks > 0 && !info.DeletePending;
        return 0;
    }

    int file_size(std::uint64_t& size) override {
        return calls_.size(file_, size) ? 0 : as_number(last_error_or(ERROR_ACCESS_DENIED));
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
        const BOOL done = calls_.write_at(file_, bytes, static_cast<DWORD>(count), offset, n);
        written = n;  // a refused write may still have taken some
        return done ? 0 : as_number(last_error_or(ERROR_WRITE_FAULT));
    }

    int append(const char* bytes, std::size_t count, std::size_t& written) override {
        DWORD n = 0;
        const BOOL done = calls_.append(file_, bytes, static_cast<DWORD>(count), n);
        written = n;
        return done ? 0 : as_number(last_error_or(ERROR_WRITE_FAULT));
    }

    int set_file_size(std::uint64_t size) override {
        return calls_.set_size(file_, size) ? 0 : as_number(last_error_or(ERROR_WRITE_FAULT));
    }

    int flush_to_disk() override {
        return calls_.flush(file_) ? 0 : as_number(last_error_or(ERROR_WRITE_FAULT));
    }

    // Nothing apart: the directory entry is left to the file system, as the flush of the file did.
    void flush_directory_entry() override {}

    // A refusal leaves the lock to the close, which lets go of it all the same.
    void unlock() noexcept override { calls_.unlock(file_); }

    void close() noexcept override { calls_.close(file_); }

    const SystemFileErrors& errors() const override { return WINDOWS_FILE_ERRORS; }

private:
    WindowsFileCalls& calls_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

ErrorCode file_error_code(FileStage stage, DWORD error) {
    return file_error_code(WIN32_ERROR_TABLE, stage, as_number(error));
}

std::unique_ptr<SystemFile> results_system_file(WindowsFileCalls& calls) {
    return std::make_unique<WindowsFile>(calls);
}

std::unique_ptr<SystemFile> results_system_file() { return results_system_file(system_windows_file_calls()); }

}  // namespace zandrel
