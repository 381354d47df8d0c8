// The results file RESULTS.TXT: opened for one record, which reaches the disk when it is closed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_time_error.hpp"
#include "platform/record_write_out.hpp"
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
    virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
    virtual int ftruncate(int fd, off_t length);
    virtual int fdatasync(int fd);
    virtual int fsync(int fd);
    virtual int close(int fd);
    // The advisory exclusive lock on the file, without waiting (flock LOCK_EX | LOCK_NB): 0, or
    // -1 with EWOULDBLOCK while another opening holds it.
    virtual int lock(int fd);
    // The clock and the pause of a wait for the lock.
    virtual std::chrono::steady_clock::time_point now();
    virtual void pause(std::chrono::microseconds duration);
};

// The real calls, shared by every results file that is not given others.
FileSystemCalls& system_file_calls();

// What the results file was doing when the operating system refused.
enum class FileStage { Opening, WritingOut };

// The run-time error for the errno of a refused call; the table is in the source.
ErrorCode file_error_code(FileStage stage, int error_number);

// "RESULTS.TXT" in the current directory, open for one record. Opening takes the file's lock and
// finds the write position (the first byte 26 among the last 128 bytes, else the end); the bytes
// written are held in memory; close() writes them there in one pwrite, flushes them to the disk
// and closes, which lets go of the lock. A write-out that fails puts the file back as it was
// before the record, then closes and forgets the file, and only then raises its run-time error.
//
// The lock covers the whole of one record's work, from the search for the end to the flush or the
// put-back, so that instances writing to one file never take the same end. It is held only from
// the record's opening to the reset that writes it out, which comes before the next prompt: never
// while the user types. A lock that stays taken for LOCK_WAIT is a refused opening ("Permission
// denied"); on a file system without locks the file is written as it is without one.
class ResultsFile final : public RecordFile, private OpenFile {
public:
    static constexpr const char* FILE_NAME = "RESULTS.TXT";
    static constexpr std::chrono::milliseconds LOCK_WAIT{3000};

    // Opens or creates the file; raises the run-time error of a refusal, leaving no file open.
    explicit ResultsFile(FileSystemCalls& calls = system_file_calls());
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;
    // Writes out what is held, as close() does, but swallows a failure: a destructor never throws.
    ~ResultsFile() override;

    void write_bytes(std::string_view bytes) override;
    // Writes out, flushes and closes. Does nothing when already closed.
    void close() override;
    // Closes without writing anything; what is held is dropped.
    void discard() noexcept override;

    bool is_open() const { return fd_ >= 0; }
    bool is_locked() const { return locked_; }
    off_t write_position() const { return static_cast<off_t>(position_); }
    std::string_view held_bytes() const { return held_; }

private:
    void open_file();
    void take_lock();
    std::optional<ErrorCode> write_out();
    void flush_directory();
    [[noreturn]] void fail_opening(int error_number);
    void release() noexcept;

    // The open descriptor's calls, for the write-out every results file shares.
    int file_size(std::uint64_t& size) override;
    int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) override;
    int write_at(const char* bytes, std::size_t count, std::uint64_t offset, std::size_t& written) override;
    int set_file_size(std::uint64_t size) override;
    int flush_to_disk() override;
    int disk_full() const override { return ENOSPC; }

    FileSystemCalls& calls_;
    int fd_ = -1;
    std::uint64_t position_ = 0;
    bool locked_ = false;
    std::uint64_t size_at_opening_ = 0;  // while the lock is held, also the size at the write-out
    bool was_empty_ = false;  // perhaps created by this opening: its directory entry is flushed too
    std::string held_;
};

// RESULTS.TXT in the current directory, through the given calls.
class PosixResultsStore final : public ResultsStore {
public:
    explicit PosixResultsStore(FileSystemCalls& calls = system_file_calls()) : calls_(calls) {}
    std::unique_ptr<RecordFile> open_for_record() override { return std::make_unique<ResultsFile>(calls_); }

private:
    FileSystemCalls& calls_;
};

}  // namespace zandrel
