// A system file in memory, with a clock of its own that only the record file's pauses move: the
// record policy tested on every build without a disk or a real wait. Another program's doings
// (a lock it holds, the file held open, its appended bytes, the name swapped away) and one
// refused call are set up before the record is opened; every call is logged by name.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/record_file.hpp"

namespace zandrel::testing {

// The fake system's numbers for its refusals, and what they mean to the record file.
namespace fake_error {
inline constexpr int DISK_FULL = 28;
inline constexpr int DENIED = 13;
inline constexpr int HELD_OPEN = 32;
inline constexpr int UNNAMED = 2;
inline constexpr int DEVICE = 5;
inline constexpr int LOCK_REFUSED = 37;  // not in the table: "Path/File access error"
}  // namespace fake_error

inline constexpr FileErrorRow FAKE_ERROR_TABLE[] = {
    {fake_error::DISK_FULL, ErrorCode::DiskFull, ErrorCode::DiskFull},
    {fake_error::DENIED, ErrorCode::PathFileAccessError, ErrorCode::PermissionDenied},
    {fake_error::HELD_OPEN, ErrorCode::PermissionDenied, ErrorCode::PermissionDenied},
    {fake_error::UNNAMED, ErrorCode::PathNotFound, ErrorCode::PathNotFound},
    {fake_error::DEVICE, ErrorCode::DeviceIoError, ErrorCode::DeviceIoError},
};
inline constexpr SystemFileErrors FAKE_ERRORS{FAKE_ERROR_TABLE, fake_error::DISK_FULL, fake_error::HELD_OPEN,
                                              fake_error::UNNAMED};

// What the disk and the other programs do; shared by every opening of one test.
struct FakeDisk {
    using Clock = std::chrono::steady_clock;

    std::string content;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    Clock::time_point lock_busy_until{};  // another opening holds the lock until then
    Clock::time_point held_open_until{};  // another program holds the file open until then
    LockTry lock_answer = LockTry::Held;  // once the lock is free: Held, NoLocks or Refused
    int unnamed_looks = 0;                // the next looks find the name leading elsewhere
    bool unnamed_once_written = false;    // the name leads elsewhere once a record went in
    // One refused call: its name as logged, which of its calls (from 1), the number it refuses
    // with, and the bytes a refused write takes all the same.
    std::string failing_call;
    int failing_attempt = 1;
    int failing_error = 0;
    std::size_t partial = 0;
    std::size_t short_first = 0;  // the first write, not refused, takes only this many bytes
    // Another program appends these bytes just before the write `foreign_at` (from 1), or just
    // before the first flush when `foreign_at` is 0.
    std::string foreign;
    int foreign_at = -1;
    // Reads give at most this many bytes at a time.
    std::size_t read_piece = 1 << 20;

    std::string log;
    int opens = 0;
    int closes = 0;
    int pauses = 0;
    int writes = 0;
    int flushes = 0;
    bool lock_held = false;

    // Whether the call `name` is refused now; counts its attempts.
    bool refuses(const std::string& name) {
        log += name + ";";
        if (name != failing_call) return false;
        return ++attempts_ == failing_attempt;
    }
    void before_write() {
        if (++writes == foreign_at) content += foreign;
    }

private:
    int attempts_ = 0;
};

class FakeSystemFile final : public SystemFile {
public:
    explicit FakeSystemFile(FakeDisk& disk) : disk_(disk) {}

    int open() override {
        disk_.now += std::chrono::microseconds(10);  // what a call to the system takes
        if (disk_.refuses("open")) return disk_.failing_error;
        if (disk_.now < disk_.held_open_until) return fake_error::HELD_OPEN;
        ++disk_.opens;
        return 0;
    }
    LockTry try_lock(int& refusal) override {
        if (disk_.refuses("lock")) {
            refusal = disk_.failing_error;
            return LockTry::Refused;
        }
        if (disk_.now < disk_.lock_busy_until) return LockTry::Busy;
        if (disk_.lock_answer == LockTry::Refused) refusal = fake_error::LOCK_REFUSED;
        disk_.lock_held = disk_.lock_answer == LockTry::Held;
        return disk_.lock_answer;
    }
    int examine(OpenedFile& found) override {
        if (disk_.refuses("examine")) return disk_.failing_error;
        found.size = disk_.content.size();
        found.still_named = disk_.unnamed_looks == 0 && !(disk_.unnamed_once_written && disk_.writes > 0);
        if (disk_.unnamed_looks > 0) --disk_.unnamed_looks;
        return 0;
    }
    int file_size(std::uint64_t& size) override {
        if (disk_.refuses("size")) return disk_.failing_error;
        size = disk_.content.size();
        return 0;
    }
    int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) override {
        got = 0;
        if (disk_.refuses("read")) return disk_.failing_error;
        if (offset >= disk_.content.size()) return 0;
        got = std::min({count, disk_.read_piece, disk_.content.size() - static_cast<std::size_t>(offset)});
        disk_.content.copy(buffer, got, static_cast<std::size_t>(offset));
        return 0;
    }
    int write_at(const char* bytes, std::size_t count, std::uint64_t offset, std::size_t& written) override {
        disk_.before_write();
        const auto at = static_cast<std::size_t>(offset);
        return write_in(bytes, count, [&](std::size_t n) {
            if (disk_.content.size() < at + n) disk_.content.resize(at + n);
            disk_.content.replace(at, n, bytes, n);
        }, "write", written);
    }
    int append(const char* bytes, std::size_t count, std::size_t& written) override {
        disk_.before_write();
        return write_in(bytes, count, [&](std::size_t n) { disk_.content.append(bytes, n); }, "append",
                        written);
    }
    int set_file_size(std::uint64_t size) override {
        if (disk_.refuses("truncate")) return disk_.failing_error;
        disk_.content.resize(static_cast<std::size_t>(size));
        return 0;
    }
    int flush_to_disk() override {
        if (disk_.foreign_at == 0 && disk_.flushes++ == 0) disk_.content += disk_.foreign;
        return disk_.refuses("flush") ? disk_.failing_error : 0;
    }
    void unlock() noexcept override {
        disk_.log += "unlock;";
        disk_.lock_held = false;
    }
    void flush_directory_entry() override { disk_.log += "flush directory;"; }
    void close() noexcept override {
        disk_.log += "close;";
        disk_.lock_held = false;
        ++disk_.closes;
    }
    std::chrono::steady_clock::time_point now() override { return disk_.now; }
    void pause(std::chrono::microseconds duration) override {
        ++disk_.pauses;
        disk_.now += duration;
    }
    const SystemFileErrors& errors() const override { return FAKE_ERRORS; }

private:
    // A refused write takes its partial bytes all the same; one that is not takes all.
    template <typename Put>
    int write_in(const char*, std::size_t count, Put put, const char* name, std::size_t& written) {
        if (disk_.refuses(name)) {
            written = std::min(count, disk_.partial);
            put(written);
            return disk_.failing_error;
        }
        written = disk_.short_first > 0 && disk_.writes == 1 ? std::min(count, disk_.short_first) : count;
        put(written);
        return 0;
    }

    FakeDisk& disk_;
};

}  // namespace zandrel::testing
