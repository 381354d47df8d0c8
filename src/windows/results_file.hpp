// RESULTS.TXT on the Windows file system: opened and locked for one record, which reaches the disk
// when it is closed, or the file is put back as it was.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_time_error.hpp"
#include "platform/record_write_out.hpp"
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
    virtual BOOL information(HANDLE file, BY_HANDLE_FILE_INFORMATION& info);
    virtual BOOL read_at(HANDLE file, void* buffer, DWORD count, std::uint64_t offset, DWORD& got);
    virtual BOOL write_at(HANDLE file, const void* buffer, DWORD count, std::uint64_t offset, DWORD& written);
    virtual BOOL set_size(HANDLE file, std::uint64_t size);
    virtual BOOL flush(HANDLE file);
    virtual BOOL close(HANDLE file);
};

// The real calls, shared by every results file that is not given others.
WindowsFileCalls& system_windows_file_calls();

enum class WindowsFileStage { Opening, WritingOut };

// The run-time error for a Win32 error of a refused call; the table is in the source.
ErrorCode windows_file_error_code(WindowsFileStage stage, DWORD error);

// "RESULTS.TXT" in the current directory, open for one record. Opening takes an exclusive lock on
// the whole file, so that a second instance waits (up to LOCK_PATIENCE_MS, then "Permission
// denied") until the first has written its record out, then finds the write position; a file
// system that keeps no locks gets the record without one. The write position is the first byte 26 among the
// last 128 bytes, else the end. The bytes written are held in memory, with no newline translation; close()
// writes them there, flushes them to the disk (FlushFileBuffers) and closes, which gives up the lock. A
// write-out that fails puts the file back as it was before the record, then closes and forgets the file, and
// only then raises its run-time error.
class WindowsResultsFile final : public RecordFile, private OpenFile {
public:
    static constexpr const wchar_t* FILE_NAME = L"RESULTS.TXT";
    static constexpr DWORD LOCK_PATIENCE_MS = 3000;
    static constexpr DWORD LOCK_RETRY_MS = 1;

    explicit WindowsResultsFile(WindowsFileCalls& calls = system_windows_file_calls());
    WindowsResultsFile(const WindowsResultsFile&) = delete;
    WindowsResultsFile& operator=(const WindowsResultsFile&) = delete;
    // Writes out what is held, as close() does, but swallows a failure.
    ~WindowsResultsFile() override;

    void write_bytes(std::string_view bytes) override;
    void close() override;
    void discard() noexcept override;

    bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }
    std::uint64_t write_position() const { return position_; }

private:
    void open_file();
    bool lock_with_patience();
    std::optional<ErrorCode> write_out();
    [[noreturn]] void fail_opening(DWORD error);
    void release() noexcept;

    // The open handle's calls, for the write-out every results file shares; the numbers are Win32
    // errors.
    int file_size(std::uint64_t& size) override;
    int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) override;
    int write_at(const char* bytes, std::size_t count, std::uint64_t offset, std::size_t& written) override;
    int set_file_size(std::uint64_t size) override;
    int flush_to_disk() override;
    int disk_full() const override { return ERROR_DISK_FULL; }

    WindowsFileCalls& calls_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t position_ = 0;
    std::string held_;
};

class WindowsResultsStore final : public ResultsStore {
public:
    explicit WindowsResultsStore(WindowsFileCalls& calls = system_windows_file_calls()) : calls_(calls) {}
    std::unique_ptr<RecordFile> open_for_record() override {
        return std::make_unique<WindowsResultsFile>(calls_);
    }

private:
    WindowsFileCalls& calls_;
};

}  // namespace zandrel
