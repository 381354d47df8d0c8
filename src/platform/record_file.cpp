// The record file's life over any system's calls: the lock wait, the end-of-file mark search, and
// the write-out with its way back.
#include "platform/record_file.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace zandrel {

std::chrono::steady_clock::time_point SystemFile::now() { return std::chrono::steady_clock::now(); }
void SystemFile::pause(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

ErrorCode file_error_code(std::span<const FileErrorRow> table, FileStage stage, int system_error) {
    const auto row = std::find_if(table.begin(), table.end(), [system_error](const FileErrorRow& r) {
        return r.system_error == system_error;
    });
    if (row == table.end()) return ErrorCode::PathFileAccessError;
    return stage == FileStage::Opening ? row->opening : row->writing_out;
}

namespace {

constexpr std::uint64_t END_MARK_WINDOW = 128;
constexpr char END_OF_FILE_MARK = 26;

// Tries `attempt` on the system file's clock until it is done or `deadline` has passed.
template <typename Attempt>
bool try_on_file_clock(SystemFile& file, LockDeadline& deadline, LockBackoff& backoff, Attempt attempt) {
    return zandrel::try_until(
        deadline, backoff, attempt, [&file] { return file.now(); },
        [&file](std::chrono::microseconds pause) { file.pause(pause); });
}

// Reads until `count` bytes are in or the file ends.
int read_fully(SystemFile& file, char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        std::size_t n = 0;
        if (const int error = file.read_at(buffer + got, count - got, offset + got, n); error != 0)
            return error;
        if (n == 0) break;  // the file got shorter meanwhile: take what is there
        got += n;
    }
    return 0;
}

// Where a record goes in a file of `size` bytes: the first byte 26 among the last 128 bytes (the
// whole file, if shorter), else the end. A file that got shorter meanwhile is searched as it is.
int find_write_position(SystemFile& file, std::uint64_t size, std::uint64_t& position) {
    const std::uint64_t window = std::min(size, END_MARK_WINDOW);
    const std::uint64_t start = size - window;
    std::array<char, END_MARK_WINDOW> tail;  // only the bytes read are looked at
    std::size_t got = 0;
    if (const int error = read_fully(file, tail.data(), static_cast<std::size_t>(window), start, got);
        error != 0)
        return error;
    const void* mark = std::memchr(tail.data(), END_OF_FILE_MARK, got);
    position = mark == nullptr
                   ? size
                   : start + static_cast<std::uint64_t>(static_cast<const char*>(mark) - tail.data());
    return 0;
}

// Carries on after short writes at the true end; a write that makes no progress is a full disk.
// `done` counts the bytes that went in. A record goes in one write but on a full disk; the rest of
// a short one follows at the end as well.
int append_fully(SystemFile& file, std::string_view bytes, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        std::size_t n = 0;
        const int error = file.append(bytes.data() + done, bytes.size() - done, n);
        done += n;
        if (error != 0) return error;
        if (n == 0) return file.errors().disk_full;
    }
    return 0;
}

// Best effort: cuts off the record's first `done` bytes, which the failed write-out appended, and
// flushes, but only while the file still ends with them; where another writer's bytes follow them
// the file is left as it is, and the record still counts as lost.
void take_back_appended(SystemFile& file, std::string_view appended) {
    if (appended.empty()) return;  // nothing of the record is in the file
    std::uint64_t size = 0;
    if (file.file_size(size) != 0 || size < appended.size()) return;
    const std::uint64_t start = size - appended.size();
    std::array<char, RECORD_CAPACITY> tail{};
    std::size_t got = 0;
    if (appended.size() > tail.size() || read_fully(file, tail.data(), appended.size(), start, got) != 0)
        return;
    if (std::string_view(tail.data(), got) != appended) return;
    if (file.set_file_size(start) == 0) file.flush_to_disk();
}

// Once the record is on the disk: the name still leads to the file it went into. Where the file
// cannot be looked at, the record is taken as written; the flush has succeeded.
int check_still_named(SystemFile& file) {
    OpenedFile found;
    if (file.examine(found) != 0 || found.still_named) return 0;
    return file.errors().unnamed;
}

// Writes `record` at the file's true end, flushes it to the disk and checks that the name still
// leads there. When that fails, the record's bytes are taken back and the failure's number is
// returned.
int append_record_out(SystemFile& file, std::string_view record) {
    std::size_t done = 0;
    int error = append_fully(file, record, done);
    if (error == 0) error = file.flush_to_disk();
    if (error == 0) error = check_still_named(file);
    if (error != 0) take_back_appended(file, record.substr(0, done));
    return error;
}

// The file as it stood just before a write-out at the mark: enough to put it back.
struct Snapshot {
    std::uint64_t size = 0;
    std::string overwritten;  // the old bytes from the write position on, at most the record's length
};

int take_snapshot(SystemFile& file, std::size_t record_size, std::uint64_t position,
                  std::optional<std::uint64_t> size_before, Snapshot& before) {
    if (size_before) {
        before.size = *size_before;
    } else if (const int error = file.file_size(before.size); error != 0) {
        return error;
    }
    const std::uint64_t end = std::min<std::uint64_t>(before.size, position + record_size);
    if (end <= position) return 0;
    before.overwritten.resize(static_cast<std::size_t>(end - position));
    std::size_t got = 0;
    const int error = read_fully(file, before.overwritten.data(), before.overwritten.size(), position, got);
    before.overwritten.resize(got);
    return error;
}

// Carries on after short writes at `offset`; `done` counts the bytes that went in.
int write_fully(SystemFile& file, std::string_view bytes, std::uint64_t offset, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        std::size_t n = 0;
        const int error = file.write_at(bytes.data() + done, bytes.size() - done, offset + done, n);
        done += n;
        if (error != 0) return error;
        if (n == 0) return file.errors().disk_full;
    }
    return 0;
}

// Best effort: cut off what the failed write added, write back the bytes it overwrote, flush. A
// file that grew past the record's bytes has another writer's bytes behind them, and is left as it
// is. If the disk refuses even that, the error of the write-out is still the one reported.
void put_back(SystemFile& file, const Snapshot& before, std::uint64_t position, std::size_t done) {
    if (done == 0) return;  // nothing of the record is in the file
    std::uint64_t size = 0;
    if (file.file_size(size) != 0 || size > std::max(before.size, position + done)) return;
    file.set_file_size(before.size);
    std::size_t restored = 0;
    if (write_fully(file, before.overwritten, position, restored) == 0) file.flush_to_disk();
}

// Writes `record` at the mark's `position`, flushes it to the disk and checks that the name still
// leads there. When that fails, the file is
// put back as it was before and the failure's number is returned. `size_before` is the file's size
// where the caller still knows it (it holds the lock since it looked); otherwise it is looked up.
int write_record_at_mark(SystemFile& file, std::string_view record, std::uint64_t position,
                         std::optional<std::uint64_t> size_before) {
    Snapshot before;
    if (const int error = take_snapshot(file, record.size(), position, size_before, before); error != 0)
        return error;
    std::size_t done = 0;
    int error = write_fully(file, record, position, done);
    if (error == 0) error = file.flush_to_disk();
    if (error == 0) error = check_still_named(file);
    if (error != 0) put_back(file, before, position, done);
    return error;
}

}  // namespace

DiskRecordFile::DiskRecordFile(std::unique_ptr<SystemFile> file)
    : owned_(std::move(file)), file_(owned_.get()) {
    open_file();
}

DiskRecordFile::DiskRecordFile(SystemFile& file) : file_(&file) { open_file(); }

DiskRecordFile::~DiskRecordFile() {
    try {
        write_out_and_close();
    } catch (...) {
        // The file is already put back and closed; there is nobody left to tell.
    }
}

// Open, lock, and look again: a file deleted or renamed away while the lock was awaited is let go
// and opened anew, all within the one wait, which begins at the first thing in the way. The size
// and the tail are read only under the lock, so they are the ones the write-out will meet.
void DiskRecordFile::open_file() {
    LockDeadline deadline(LOCK_WAIT);
    OpenedFile found;
    for (;;) {
        if (!open_patiently(deadline) || !lock_patiently(deadline)) fail_waiting();
        if (const int error = file_->examine(found); error != 0) fail_opening(error);
        if (found.still_named) break;
        release();
        const auto now = file_->now();
        if (now >= deadline.after_refusal(now)) fail_waiting();
    }
    size_at_opening_ = found.size;
    if (const int error = find_write_position(*file_, size_at_opening_, position_); error != 0)
        fail_opening(error);
    at_mark_ = position_ < size_at_opening_;
}

// Another program that holds the file open without sharing it gets the same patience as a lock.
bool DiskRecordFile::open_patiently(LockDeadline& deadline) {
    LockBackoff backoff;
    int error = 0;
    const bool opened = try_on_file_clock(*file_, deadline, backoff, [&] {
        error = file_->open();
        return error == 0 || error != file_->errors().held_open;
    });
    if (!opened) return false;
    if (error != 0) fail_opening(error);
    open_ = true;
    return true;
}

bool DiskRecordFile::lock_patiently(LockDeadline& deadline) {
    LockBackoff backoff;
    LockTry outcome = LockTry::Busy;
    int refusal = 0;
    const bool ended = try_on_file_clock(*file_, deadline, backoff, [&] {
        outcome = file_->try_lock(refusal);
        return outcome != LockTry::Busy;
    });
    if (!ended) return false;
    if (outcome == LockTry::Refused) fail_opening(refusal);
    locked_ = outcome == LockTry::Held;
    return true;
}

void DiskRecordFile::fail_opening(int system_error) {
    release();
    throw RunTimeError(file_error_code(file_->errors().table, FileStage::Opening, system_error));
}

void DiskRecordFile::fail_waiting() {
    release();
    throw ResultsFileInUse();
}

void DiskRecordFile::write_bytes(std::string_view bytes) {
    if (!is_open()) throw std::logic_error("write to a results file that is closed");
    if (bytes.size() > held_.size() - held_size_)
        throw std::logic_error("a record longer than the longest there can be");
    std::copy(bytes.begin(), bytes.end(), held_.begin() + static_cast<std::ptrdiff_t>(held_size_));
    held_size_ += bytes.size();
}

void DiskRecordFile::close() { write_out_and_close(); }

void DiskRecordFile::discard() noexcept { release(); }

void DiskRecordFile::write_out_and_close() {
    if (!is_open()) return;
    std::optional<ErrorCode> failure;
    try {
        failure = write_out();
    } catch (...) {
        release();  // out of memory for the snapshot: nothing was written
        throw;
    }
    release();  // closed and forgotten before the error is raised: nothing can fail on it again
    if (failure) throw RunTimeError(*failure);
}

// A failure on the way takes the record's bytes back. A file that was empty may have been created
// by this opening; once its record is on the disk, its directory entry is put there too.
std::optional<ErrorCode> DiskRecordFile::write_out() {
    const std::string_view held = held_bytes();
    if (held.empty()) return std::nullopt;
    int error = 0;
    if (at_mark_) {
        // Under the lock the size is still the one found at the opening; without it, it is looked up.
        const std::optional<std::uint64_t> size_before =
            locked_ ? std::optional<std::uint64_t>(size_at_opening_) : std::nullopt;
        error = write_record_at_mark(*file_, held, position_, size_before);
    } else if (locked_) {
        error = append_then_flush_unlocked();
    } else {
        error = append_record_out(*file_, held);
    }
    if (error != 0) return file_error_code(file_->errors().table, FileStage::WritingOut, error);
    if (size_at_opening_ == 0) file_->flush_directory_entry();
    return std::nullopt;
}

// The record goes in under the lock, and the name is seen to lead to its file still, so that it is
// in RESULTS.TXT before any other instance or DEL can come; the flush comes after the lock is let
// go, so that other instances write while this one's flush waits for the disk. A failed flush
// takes the lock again for the way back.
int DiskRecordFile::append_then_flush_unlocked() {
    std::size_t done = 0;
    const std::string_view held = held_bytes();
    int error = append_fully(*file_, held, done);
    if (error == 0) error = check_still_named(*file_);
    if (error != 0) {
        take_back_appended(*file_, held.substr(0, done));
        return error;
    }
    file_->unlock();
    locked_ = false;
    error = file_->flush_to_disk();
    if (error != 0 && lock_again()) take_back_appended(*file_, held);
    return error;
}

// The lock for a way back, with the opening's patience; false when it cannot be had.
bool DiskRecordFile::lock_again() {
    LockDeadline deadline(LOCK_WAIT);
    LockBackoff backoff;
    LockTry outcome = LockTry::Busy;
    int refusal = 0;
    const bool ended = try_on_file_clock(*file_, deadline, backoff, [&] {
        outcome = file_->try_lock(refusal);
        return outcome != LockTry::Busy;
    });
    locked_ = ended && outcome == LockTry::Held;
    return locked_;
}

// Once the flush has succeeded the record is on the disk; what closing reports cannot take that back.
void DiskRecordFile::release() noexcept {
    if (open_) file_->close();
    open_ = false;
    locked_ = false;
    held_size_ = 0;
}

}  // namespace zandrel
