// RESULTS.TXT on the Windows file system: the Win32 calls under the record file's life.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/run_time_error.hpp"
#include "platform/record_file.hpp"
#include "platform/results_store.hpp"

namespace zandrel {

// The Win32 calls the results file makes. Tests replace single calls to make faults the machine
// cannot make for real (a disk that fills half way through a write); the base class makes the
// real calls. Each returns what its Win32 call returns and leaves the error in GetLastError().
class WindowsFileCalls {
public:
    virtual ~WindowsFileCalls() = default;
    // Read and write, shared with other programs, not inherited by children; created if missing.
    virtual HANDLE open(const wchar_t* path);
    virtual BOOL lock(HANDLE file);  // exclusive, the whole file, without waiting
    virtual BOOL unlock(HANDLE file);
    // Size, links, a pending deletion and whether it is a directory, in one call.
    virtual BOOL standard_information(HANDLE file, FILE_STANDARD_INFO& info);
    virtual BOOL size(HANDLE file, std::uint64_t& size);
    virtual BOOL read_at(HANDLE file, void* buffer, DWORD count, std::uint64_t offset, DWORD& got);
    virtual BOOL write_at(HANDLE file, const void* buffer, DWORD count, std::uint64_t offset, DWORD& written);
    // At the end of the file as it is at the moment of writing.
    virtual BOOL append(HANDLE file, const void* buffer, DWORD count, DWORD& written);

    virtual BOOL set_size(HANDLE file, std::uint64_t size);
    virtual BOOL flush(HANDLE file);
    virtual BOOL close(HANDLE file);
};

// The real calls, shared by every results file that is not given others.
WindowsFileCalls& system_windows_file_calls();

// The run-time error for a Win32 error of a refused call; the table is in the source.
ErrorCode file_error_code(FileStage stage, DWORD error);

// "RESULTS.TXT" in the current directory through the given Win32 calls, for a DiskRecordFile to
// open: the lock is LockFileEx's on the whole file, the bytes go out with no newline translation
// (at the end of file, or at a mark) and are made durable with FlushFileBuffers.
// results_system_file() is this over the real calls.
std::unique_ptr<SystemFile> results_system_file(WindowsFileCalls& calls);

}  // namespace zandrel
