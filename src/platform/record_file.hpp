// The results file's whole life for one record, whatever system's calls reach its disk: open, wait
// for the lock, find where the record goes, hold its bytes, write them out or put the file back,
// close, and only then report. Each system gives the calls (SystemFile) and its table of refusals.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/lock_wait.hpp"
#include "base/record_text.hpp"
#include "base/run_time_error.hpp"
#include "platform/results_store.hpp"

namespace zandrel {

// The results file's name, in the current directory.
inline constexpr const char* RESULTS_FILE_NAME = "RESULTS.TXT";

// What the results file was doing when the system refused. The search for the end-of-file mark
// counts as part of the opening.
enum class FileStage { Opening, WritingOut };

// One row of a system's table of refusals: its error number, and the run-time error it is when
// opening and when writing out.
struct FileErrorRow {
    int system_error;
    ErrorCode opening;
    ErrorCode writing_out;
};

// A system's refusals as the record file meets them.
struct SystemFileErrors {
    std::span<const FileErrorRow> table;  // a number not in it is "Path/File access error"
    int disk_full;                        // a write that makes no progress
    int held_open;  // an opening refused while another program holds the file; 0: no such refusal
    int unnamed;    // the record is on the disk, but the name no longer leads to its file
};

// The run-time error of the system's number `system_error` at `stage`, looked up in `table`.
ErrorCode file_error_code(std::span<const FileErrorRow> table, FileStage stage, int system_error);

// No number stands in two rows of a table: each row is the one answer for its number.
constexpr bool has_one_row_each(std::span<const FileErrorRow> table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[i].system_error == table[j].system_error) return false;
    return true;
}

// How one try for the file's lock ended.
enum class LockTry {
    Held,     // the lock is this opening's until the file is closed
    Busy,     // another opening holds it
    NoLocks,  // the file system keeps no locks (some network mounts): go on without one
    Refused,  // any other refusal: the record cannot be written safely
};

// What the opening finds once it holds the lock.
struct OpenedFile {
    std::uint64_t size = 0;
    bool still_named = true;  // "RESULTS.TXT" still leads to this file: not deleted, not renamed away
};

// RESULTS.TXT as one system opens it: the calls a record's life is made of, for one opening.
// Each returns 0 or the system's number for its refusal (an errno value, a Win32 error); the
// order of the calls and what a refusal means are DiskRecordFile's.
class SystemFile {
public:
    virtual ~SystemFile() = default;

    // Opens "RESULTS.TXT" in the current directory for reading and writing with no sharing
    // restriction, creating it empty when missing; the commands the program starts do not inherit it.
    virtual int open() = 0;
    // One try for the exclusive lock on the whole file, without waiting; `refusal` is the
    // system's number when Refused.
    virtual LockTry try_lock(int& refusal) = 0;
    // The file just opened as it stands under the lock; what is no regular file (a directory, a
    // device) is refused as denied access.
    virtual int examine(OpenedFile& found) = 0;
    virtual int file_size(std::uint64_t& size) = 0;
    // Up to `count` bytes at `offset`; `got` is 0 at the end of the file.
    virtual int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) = 0;
    // Up to `count` bytes at `offset`; `written` is 0 when the disk takes nothing more. Where a
    // refused write took some bytes all the same, `written` counts them.
    virtual int write_at(const char* bytes, std::size_t count, std::uint64_t offset,
                         std::size_t& written) = 0;
    // Up to `count` bytes at the file's true end at the moment of writing, wherever another
    // program's writes have put it; `written` as for write_at.
    virtual int append(const char* bytes, std::size_t count, std::size_t& written) = 0;
    virtual int set_file_size(std::uint64_t size) = 0;
    // Puts what was written on the disk.
    virtual int flush_to_disk() = 0;
    // Lets go of the lock that try_lock took; the file stays open.
    virtual void unlock() noexcept = 0;
    // After the record of a file that was empty, which this opening may have created: puts the
    // file's directory entry on the disk, where the system wants that done apart. Best effort.
    virtual void flush_directory_entry() = 0;
    // Closes the file, which lets go of the lock; whatever it reports, the file is closed.
    virtual void close() noexcept = 0;
    // The clock and the pause of the lock wait; tests move them by hand.
    virtual std::chrono::steady_clock::time_point now();
    virtual void pause(std::chrono::microseconds duration);

    virtual const SystemFileErrors& errors() const = 0;
};

// The longest record there can be, so that holding one never reallocates.
inline constexpr std::size_t RECORD_CAPACITY = LONGEST_RECORD;

// "RESULTS.TXT" in the current directory, open for one record. Opening takes the file's lock and
// finds the write position (the first byte 26 among the last 128 bytes, else the end); the bytes
// written are held in memory; close() writes them there, flushes them to the disk and closes,
// which lets go of the lock. A record that went into a file the name no longer leads to (deleted
// or renamed away by a program that did not wait for the lock, or waited no longer) is no record
// of this file: it is taken back like a failed one and reported lost. Without a mark the record
// goes to the file's true end at the moment of writing, after whatever another program appended
// meanwhile without the lock. A write-out that fails takes back only the record's own bytes (it
// leaves them where another writer's bytes already follow), then closes and forgets the file, and
// only then raises its run-time error.
//
// The lock covers one record's work from the search for the end to the write, so that instances
// writing to one file never take the same end; a record written at the end lets go of it before
// the flush, once the name is seen to lead to its file still, so that the flushes of several
// instances overlap instead of queueing. A flush that fails after that takes the lock again to
// take the record back where the file still ends with it; where another writer's record already
// follows, the record stays in the file, reported lost all the same (it may or may not reach the
// disk with that writer's flush). A record written at a mark keeps the lock to the flush or the
// put-back, since its way back rewrites the file's old bytes. The lock is held only from
// the record's opening to the reset that writes it out, which comes before the next prompt: never
// while the user types. A file that was deleted or renamed away while the lock was awaited is let
// go and opened again. An opening refused because another program holds the file, a lock that
// stays taken, or a file that keeps being swapped, for LOCK_WAIT in all, is a refused opening
// ("Permission denied", as ResultsFileInUse); on a file system without locks the file is written
// without one, and any other refusal of the lock loses the record.
class DiskRecordFile : public RecordFile {
public:
    static constexpr std::chrono::milliseconds LOCK_WAIT = RESULTS_LOCK_WAIT;

    // Opens the file through `file`; raises the run-time error of a refusal, leaving no file open.
    explicit DiskRecordFile(std::unique_ptr<SystemFile> file);
    // The same through `file`, which stays its owner's and outlives this record: one system file
    // serves record after record.
    explicit DiskRecordFile(SystemFile& file);
    DiskRecordFile(const DiskRecordFile&) = delete;
    DiskRecordFile& operator=(const DiskRecordFile&) = delete;
    // Writes out what is held, as close() does, but swallows a failure: a destructor never throws.
    ~DiskRecordFile() override;

    void write_bytes(std::string_view bytes) override;
    void close() override;
    void discard() noexcept override;

    bool is_open() const { return open_; }
    bool is_locked() const { return locked_; }
    std::uint64_t write_position() const { return position_; }
    std::string_view held_bytes() const { return {held_.data(), held_size_}; }

private:
    void open_file();
    bool open_patiently(LockDeadline& deadline);
    bool lock_patiently(LockDeadline& deadline);
    void write_out_and_close();
    std::optional<ErrorCode> write_out();
    int append_then_flush_unlocked();
    bool lock_again();
    [[noreturn]] void fail_opening(int system_error);
    [[noreturn]] void fail_waiting();
    void release() noexcept;

    std::unique_ptr<SystemFile> owned_;
    SystemFile* file_;
    bool open_ = false;
    bool locked_ = false;
    std::uint64_t position_ = 0;
    std::uint64_t size_at_opening_ = 0;  // while the lock is held, also the size at the write-out
    bool at_mark_ = false;               // the record overwrites the file from a byte 26 on
    // The record's bytes, held in place: no allocation per record, and nothing to clear.
    std::array<char, RECORD_CAPACITY> held_;
    std::size_t held_size_ = 0;
};

// RESULTS.TXT in the current directory through this system's calls, not opened yet: each
// system's layer defines it, as it defines open_platform().
std::unique_ptr<SystemFile> results_system_file();

// Where records go: each one a DiskRecordFile, built in the store's own place, over the one
// system file that `system_file` (by default this system's own) gives at the first record. Nothing
// is allocated per record.
class DiskResultsStore final : public ResultsStore {
public:
    using SystemFileSource = std::function<std::unique_ptr<SystemFile>()>;

    explicit DiskResultsStore(SystemFileSource system_file = results_system_file)
        : system_file_source_(std::move(system_file)) {}
    RecordFile& open_for_record() override {
        if (!system_file_) system_file_ = system_file_source_();
        record_.reset();  // a record still held goes out first
        return record_.emplace(*system_file_);
    }

private:
    SystemFileSource system_file_source_;
    std::unique_ptr<SystemFile> system_file_;
    std::optional<DiskRecordFile> record_;  // after system_file_: it goes first
};

}  // namespace zandrel
