// The results file on Windows: the lock, the end-of-file mark search, and a write-out that either
// puts the whole record on the disk or leaves the file as it was.
#include "windows/results_file.hpp"

#include <stdexcept>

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

// The one place where the system's refusals become run-time errors, as on POSIX:
//
//   Win32 error                                    opening                  writing out
//   FILE_NOT_FOUND, PATH_NOT_FOUND, INVALID_NAME,  Path not found           Path/File access error
//     BAD_NETPATH, BAD_PATHNAME, INVALID_DRIVE
//   ACCESS_DENIED                                  Path/File access error   Path/File access error
//   SHARING_VIOLATION, LOCK_VIOLATION,             Permission denied        Permission denied
//     WRITE_PROTECT
//   DISK_FULL, HANDLE_DISK_FULL                    Too many files           Disk full
//   TOO_MANY_OPEN_FILES                            Too many files           Path/File access error
//   FILE_TOO_LARGE                                 Path/File access error   Disk full
//   CRC, SECTOR_NOT_FOUND, READ_FAULT,             Device I/O error         Device I/O error
//     WRITE_FAULT, GEN_FAILURE, IO_DEVICE, SEEK
//   NOT_READY                                      Disk not ready           Disk not ready
//   NOT_DOS_DISK, WRONG_DISK                       Disk-media error         Disk-media error
//   anything else                                  Path/File access error   Path/File access error
//
// A read-only file or a directory of that name is denied access. Another instance that keeps its
// lock past the patience, or another program that opened the file without sharing, is the
// sharing or lock violation. Opening can only run out of room for the directory entry.
ErrorCode windows_file_error_code(WindowsFileStage stage, DWORD error) {
    const bool opening = stage == WindowsFileStage::Opening;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: return opening ? ErrorCode::PathNotFound : ErrorCode::PathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return ErrorCode::PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return opening ? ErrorCode::TooManyFiles : ErrorCode::DiskFull;
    case ERROR_TOO_MANY_OPEN_FILES: return opening ? ErrorCode::TooManyFiles : ErrorCode::PathFileAccessError;
    case ERROR_FILE_TOO_LARGE: return opening ? ErrorCode::PathFileAccessError : ErrorCode::DiskFull;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_SEEK: return ErrorCode::DeviceIoError;
    case ERROR_NOT_READY: return ErrorCode::DiskNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK: return ErrorCode::DiskMediaError;
    default: return ErrorCode::PathFileAccessError;
    }
}

WindowsResultsFile::WindowsResultsFile(WindowsFileCalls& calls) : calls_(calls) {
    held_.reserve(RECORD_CAPACITY);
    open_file();
}

WindowsResultsFile::~WindowsResultsFile() {
    try {
        close();
    } catch (...) {
        // The file is already put back and closed; there is nobody left to tell.
    }
}

void WindowsResultsFile::open_file() {
    file_ = calls_.open(FILE_NAME);
    if (file_ == INVALID_HANDLE_VALUE) fail_opening(last_error_or(ERROR_ACCESS_DENIED));
    if (!lock_with_patience()) fail_opening(ERROR_LOCK_VIOLATION);
    BY_HANDLE_FILE_INFORMATION info{};
    // A directory cannot be opened for writing; a device is no results file either.
    if (!calls_.information(file_, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        fail_opening(ERROR_ACCESS_DENIED);
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (const int error = find_write_position(*this, size, position_); error != 0)
        fail_opening(static_cast<DWORD>(error));
}

// Another instance holds the file only while one record of its own goes out. False when the lock
// stays taken past the patience; a file system that keeps no locks counts as locked.
bool WindowsResultsFile::lock_with_patience() {
    const ULONGLONG give_up = GetTickCount64() + LOCK_PATIENCE_MS;
    for (;;) {
        if (calls_.lock(file_)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION) return true;  // no locks here: written without one
        if (GetTickCount64() >= give_up) return false;
        Sleep(LOCK_RETRY_MS);
    }
}

void WindowsResultsFile::fail_opening(DWORD error) {
    release();
    throw RunTimeError(windows_file_error_code(WindowsFileStage::Opening, error));
}

void WindowsResultsFile::write_bytes(std::string_view bytes) {
    if (!is_open()) throw std::logic_error("write to a results file that is closed");
    held_.append(bytes);
}

void WindowsResultsFile::close() {
    if (!is_open()) return;
    std::optional<ErrorCode> failure;
    try {
        failure = write_out();
    } catch (...) {
        release();  // out of memory for the snapshot: nothing was written
        throw;
    }
    release();  // closed and forgotten before the error is raised
    if (failure) throw RunTimeError(*failure);
}

void WindowsResultsFile::discard() noexcept { release(); }

std::optional<ErrorCode> WindowsResultsFile::write_out() {
    if (held_.empty()) return std::nullopt;
    if (const int error = write_record_out(*this, held_, position_, std::nullopt); error != 0)
        return windows_file_error_code(WindowsFileStage::WritingOut, static_cast<DWORD>(error));
    return std::nullopt;
}

int WindowsResultsFile::file_size(std::uint64_t& size) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!calls_.information(file_, info)) return static_cast<int>(last_error_or(ERROR_ACCESS_DENIED));
    size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return 0;
}

int WindowsResultsFile::read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) {
    DWORD n = 0;
    if (!calls_.read_at(file_, buffer, static_cast<DWORD>(count), offset, n))
        return static_cast<int>(last_error_or(ERROR_READ_FAULT));
    got = n;
    return 0;
}

int WindowsResultsFile::write_at(const char* bytes, std::size_t count, std::uint64_t offset,
                                 std::size_t& written) {
    DWORD n = 0;
    if (!calls_.write_at(file_, bytes, static_cast<DWORD>(count), offset, n))
        return static_cast<int>(last_error_or(ERROR_WRITE_FAULT));
    written = n;
    return 0;
}

int WindowsResultsFile::set_file_size(std::uint64_t size) {
    return calls_.set_size(file_, size) ? 0 : static_cast<int>(last_error_or(ERROR_WRITE_FAULT));
}

int WindowsResultsFile::flush_to_disk() {
    return calls_.flush(file_) ? 0 : static_cast<int>(last_error_or(ERROR_WRITE_FAULT));
}

// Closing gives up the lock. Once the flush has succeeded the record is on the disk.
void WindowsResultsFile::release() noexcept {
    if (file_ != INVALID_HANDLE_VALUE) calls_.close(file_);
    file_ = INVALID_HANDLE_VALUE;
    held_.clear();
}

}  // namespace zandrel
