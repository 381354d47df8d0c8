// Tests of the results file: the write position, the write-out, and real and injected faults.
#include "posix/results_file.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_lifetime.hpp"
#include "support/scratch_directory.hpp"

#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// The record of the value 100: MSB 64, LSB 100.
const std::string RECORD_100 = "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";
// The record of the value 8191, of a different length.
const std::string RECORD_8191 = "Actual NRPN Value = 8191 \r\nData Entry MSB # = 127 \r\nData Entry LSB # = 127 \r\n\r\n";
constexpr uid_t NOBODY = 65534;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    testing::require_scratch_path(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string repeat(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

// One pass of the log at the file level: open, hold the record, write it out.
void write_record(const std::string& record, FileSystemCalls& calls = system_file_calls()) {
    DiskRecordFile file(results_system_file(calls));
    file.write_bytes(record);
    file.close();
}

// The run-time error a call raised, or nullopt.
std::optional<ErrorCode> error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const RunTimeError& error) {
        return error.code();
    }
    return std::nullopt;
}

std::string name_of(std::optional<ErrorCode> code) {
    return code ? std::string(error_message(*code)) : std::string("no error");
}

// Runs `work` in a child process and returns the text it reports; the child's own changes
// (credentials, mounts, limits, working directory) die with it. "SKIP ..." means the machine
// cannot make the fault.
std::string in_child(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "pipe failed";
    std::fflush(nullptr);
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        testing::die_with_test(test);
        close(pipe_ends[0]);
        std::string report;
        try {
            report = work();
        } catch (const std::exception& error) {
            report = std::string("exception: ") + error.what();
        }
        const ssize_t ignored = write(pipe_ends[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string report;
    char chunk[512];
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(chunk, static_cast<std::size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died: " + report;
    if (WEXITSTATUS(status) != 0) return "child failed with status " + std::to_string(WEXITSTATUS(status));
    return report;
}

#define SKIP_IF_CHILD_SAYS_SO(report)                                   \
    if ((report).rfind("SKIP", 0) == 0) GTEST_SKIP() << (report)

// A fresh, empty working directory for each test; the old one is restored afterwards.
class ResultsFileTest : public ::testing::Test {
protected:
    testing::ScratchWorkingDirectory scratch_;
    const fs::path& dir_ = scratch_.path();
    fs::path results() const { return dir_ / RESULTS_FILE_NAME; }
};

TEST_F(ResultsFileTest, CreatesTheFileAndAppendsRecordsInOrder) {
    ASSERT_FALSE(fs::exists(results()));
    write_record(RECORD_100);
    EXPECT_EQ(read_file(results()), RECORD_100);
    EXPECT_EQ(fs::file_size(results()), 77U);
    write_record(RECORD_8191);
    EXPECT_EQ(read_file(results()), RECORD_100 + RECORD_8191);
}

TEST_F(ResultsFileTest, HoldsTheRecordUntilClosedAndWritesItOutWhenDestroyed) {
    {
        DiskRecordFile file(results_system_file());
        file.write_bytes(RECORD_100.substr(0, 10));
        file.write_bytes(RECORD_100.substr(10));
        EXPECT_EQ(read_file(results()), "");  // created empty; nothing written yet
        EXPECT_EQ(file.held_bytes(), RECORD_100);
    }
    EXPECT_EQ(read_file(results()), RECORD_100);
}

TEST_F(ResultsFileTest, DiscardWritesNothing) {
    write_file(results(), "old");
    DiskRecordFile file(results_system_file());
    file.write_bytes(RECORD_100);
    file.discard();
    EXPECT_FALSE(file.is_open());
    file.close();
    EXPECT_EQ(read_file(results()), "old");
}

// A record at a mark goes over the old tail through pwrite and leaves what is behind it; where the
// mark goes is the record file's rule, tested over a file in memory.
TEST_F(ResultsFileTest, ARecordAtAMarkIsWrittenOverTheOldTail) {
    std::string old(300, 'x');
    old[190] = 26;
    write_file(results(), old);
    write_record(RECORD_100);
    EXPECT_EQ(read_file(results()), old.substr(0, 190) + RECORD_100 + old.substr(190 + RECORD_100.size()));
}

TEST_F(ResultsFileTest, ADirectoryOfThatNameIsAnAccessError) {
    fs::create_directory(results());
    EXPECT_EQ(name_of(error_of([] { write_record(RECORD_100); })), "Path/File access error");
    EXPECT_TRUE(fs::is_directory(results()));
}

TEST_F(ResultsFileTest, ADeletedWorkingDirectoryIsPathNotFound) {
    fs::create_directory(dir_ / "gone");
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((dir_ / "gone").c_str()), 0);
    EXPECT_EQ(name_of(error_of([] { write_record(RECORD_100); })), "Path not found");
}

// Drops to an unprivileged user in the child, where a read-only file really is read-only.
std::string as_nobody(const std::function<std::string()>& work) {
    return in_child([&] {
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
                setresuid(NOBODY, NOBODY, NOBODY) != 0) {
                return std::string("SKIP: cannot drop privileges to uid 65534: ") + std::strerror(errno);
            }
        }
        return work();
    });
}

TEST_F(ResultsFileTest, AReadOnlyFileIsAnAccessErrorAndStaysAsItWas) {
    write_record(RECORD_100);
    ASSERT_EQ(chmod(results().c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir_.c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(chown(results().c_str(), NOBODY, NOBODY), 0);
    }
    const std::string report = as_nobody([] {
        std::string seen;
        for (int pass = 0; pass < 3; ++pass) seen += name_of(error_of([] { write_record(RECORD_8191); })) + ";";
        return seen;
    });
    SKIP_IF_CHILD_SAYS_SO(report);
    EXPECT_EQ(report, "Path/File access error;Path/File access error;Path/File access error;");
    EXPECT_EQ(read_file(results()), RECORD_100);
}

void write_text(const char* path, const std::string& text) { std::ofstream(path) << text; }

// Without the privilege to mount, a user namespace of one's own may still allow it.
bool enter_user_namespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    return true;
}

// Mounts a small tmpfs over `dir` in a private mount namespace of the child and runs `work` in it.
std::string on_tmpfs(const fs::path& dir, const std::string& options, unsigned long flags,
                     const std::function<std::string()>& work) {
    return in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 && !enter_user_namespace()) {
            return std::string("SKIP: no private mount namespace: ") + std::strerror(errno);
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("SKIP: cannot make the mounts private: ") + std::strerror(errno);
        }
        if (mount("tmpfs", dir.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
        }
        if (chdir(dir.c_str()) != 0) return std::string("chdir failed");
        return work();
    });
}

// What a tmpfs mounted with size=16k holds: its size in whole pages.
std::size_t tmpfs_capacity() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (16384 + page - 1) / page * page;
}

std::string intact(const std::string& expected) {
    return read_file(RESULTS_FILE_NAME) == expected ? "intact" : "CHANGED";
}

TEST_F(ResultsFileTest, AFullDiskLeavesOnlyTheRecordsThatWereWrittenOut) {
    const std::string report = on_tmpfs(dir_, "size=16k", 0, [] {
        std::size_t completed = 0;
        std::optional<ErrorCode> failure;
        while (!failure && completed < 1000) {
            failure = error_of([] { write_record(RECORD_100); });
            if (!failure) ++completed;
        }
        const std::string records = repeat(RECORD_100, completed);
        std::string seen = name_of(failure) + " " + intact(records);
        seen += "; again " + name_of(error_of([] { write_record(RECORD_100); })) + " " + intact(records);
        return seen + "; records " + std::to_string(completed);
    });
    SKIP_IF_CHILD_SAYS_SO(report);
    // With 4 KiB pages, 16 KiB hold 212 whole records of 77 bytes; the 213th would cross the limit.
    const std::size_t records = tmpfs_capacity() / RECORD_100.size();
    EXPECT_EQ(report, "Disk full intact; again Disk full intact; records " + std::to_string(records));
}

TEST_F(ResultsFileTest, AFullDiskPutsBackTheBytesOverwrittenAtTheMark) {
    const std::string report = on_tmpfs(dir_, "size=16k", 0, [] {
        // The disk is full; the mark 50 bytes before the end lets 50 bytes of the record in.
        const std::size_t capacity = tmpfs_capacity();
        std::string old(capacity, 'o');
        old[capacity - 50] = 26;
        write_file(RESULTS_FILE_NAME, old);
        if (read_file(RESULTS_FILE_NAME) != old) return std::string("SKIP: the tmpfs holds less than it should");
        std::string seen = name_of(error_of([] { write_record(RECORD_100); })) + " " + intact(old);
        // A record that fits in the old tail overwrites it and leaves the rest.
        std::string short_record(30, 'r');
        seen += "; fits " + name_of(error_of([&] { write_record(short_record); }));
        std::string expected = old;
        expected.replace(capacity - 50, 30, short_record);
        return seen + " " + intact(expected);
    });
    SKIP_IF_CHILD_SAYS_SO(report);
    EXPECT_EQ(report, "Disk full intact; fits no error intact");
}

TEST_F(ResultsFileTest, AFullDirectoryIsTooManyFiles) {
    const std::string report = on_tmpfs(dir_, "size=16k,nr_inodes=1", 0, [] {
        return name_of(error_of([] { write_record(RECORD_100); })) + (fs::exists(RESULTS_FILE_NAME) ? " exists" : "");
    });
    SKIP_IF_CHILD_SAYS_SO(report);
    EXPECT_EQ(report, "Too many files");
}

TEST_F(ResultsFileTest, AReadOnlyFileSystemIsPermissionDenied) {
    const std::string report = on_tmpfs(dir_, "size=16k", 0, [] {
        write_record(RECORD_100);
        if (mount("none", ".", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("SKIP: cannot remount read-only: ") + std::strerror(errno);
        }
        return name_of(error_of([] { write_record(RECORD_8191); })) + " " + intact(RECORD_100);
    });
    SKIP_IF_CHILD_SAYS_SO(report);
    EXPECT_EQ(report, "Permission denied intact");
}

TEST_F(ResultsFileTest, NoFreeDescriptorIsTooManyFiles) {
    const std::string report = in_child([] {
        // Once before the limit: a sanitizer's first type check of a class needs descriptors too.
        DiskRecordFile(results_system_file()).discard();
        name_of(error_of([] { throw RunTimeError(ErrorCode::TooManyFiles); }));
        const int probe = open("/dev/null", O_RDONLY);
        const rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
        close(probe);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("SKIP: cannot lower the descriptor limit");
        return name_of(error_of([] { write_record(RECORD_100); }));
    });
    SKIP_IF_CHILD_SAYS_SO(report);
    EXPECT_EQ(report, "Too many files");
}

// The real calls, logged by name, with one of them made to fail on the chosen attempt.
class FaultyCalls : public FileSystemCalls {
public:
    // Write is either write: at the end (write) or at a mark (pwrite).
    enum class Call { Open, Fstat, Pread, Write, Fdatasync, Lock, None };

    FaultyCalls() : FaultyCalls(Call::None, 0) {}
    // The `attempt`-th call of `call` (counting from 1) fails with `error`; a write may first
    // write `partial` bytes for real, as a disk that fills up half way does, and fail on the next.
    FaultyCalls(Call call, int error, int attempt = 1, std::size_t partial = 0)
        : call_(call), error_(error), attempt_(attempt), partial_(partial) {}

    int open(const char* path, int flags, mode_t mode) override {
        log += "open;";
        return fails(Call::Open) ? -1 : FileSystemCalls::open(path, flags, mode);
    }
    int fstat(int fd, struct stat* status) override {
        log += "fstat;";
        return fails(Call::Fstat) ? -1 : FileSystemCalls::fstat(fd, status);
    }
    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        log += "pread;";
        return fails(Call::Pread) ? -1 : FileSystemCalls::pread(fd, buffer, count, offset);
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        log += "pwrite;";
        return faulty_write(count, [&](std::size_t n) { return FileSystemCalls::pwrite(fd, buffer, n, offset); });
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        log += "write;";
        return faulty_write(count, [&](std::size_t n) { return FileSystemCalls::write(fd, buffer, n); });
    }
    int stat(const char* path, struct stat* status) override {
        log += "stat;";
        return FileSystemCalls::stat(path, status);
    }
    int set_status_flags(int fd, int flags) override {
        log += "fcntl;";
        return FileSystemCalls::set_status_flags(fd, flags);
    }
    int ftruncate(int fd, off_t length) override {
        log += "ftruncate;";
        return FileSystemCalls::ftruncate(fd, length);
    }
    int fdatasync(int fd) override {
        log += "fdatasync;";
        return fails(Call::Fdatasync) ? -1 : FileSystemCalls::fdatasync(fd);
    }
    int fsync(int fd) override {
        log += "fsync;";
        return FileSystemCalls::fsync(fd);
    }
    int close(int fd) override {
        log += "close;";
        return FileSystemCalls::close(fd);
    }
    int lock(int fd) override {
        log += "lock;";
        return fails(Call::Lock) ? -1 : FileSystemCalls::lock(fd);
    }
    int unlock(int fd) override {
        log += "unlock;";
        return FileSystemCalls::unlock(fd);
    }

    // How many calls of that name the log holds ("lock" is not "unlock").
    int count(const std::string& name) const {
        const std::string calls = ";" + log;
        const std::string entry = ";" + name + ";";
        int n = 0;
        for (std::size_t at = calls.find(entry); at != std::string::npos; at = calls.find(entry, at + 1)) ++n;
        return n;
    }

    std::string log;

private:
    // Writes `count` bytes through `real`, unless this write is to fail.
    ssize_t faulty_write(std::size_t count, const std::function<ssize_t(std::size_t)>& real) {
        if (!fails(Call::Write)) return real(count);
        if (partial_ == 0) return -1;
        const ssize_t written = real(std::min(partial_, count));
        partial_ = 0;
        ++attempt_;  // the next write fails outright
        return written;
    }

    bool fails(Call call) {
        const int seen = ++counts_[static_cast<int>(call)];
        if (call != call_ || seen != attempt_) return false;
        errno = error_;
        return true;
    }

    Call call_;
    int error_;
    int attempt_;
    std::size_t partial_;
    int counts_[7] = {};
};

struct InjectedCase {
    const char* name;
    FaultyCalls::Call call;
    int error;
    int attempt;
    std::size_t partial;
    const char* expected;
};

TEST_F(ResultsFileTest, InjectedFaultsRaiseTheirErrorAndLeaveTheFileAsItWas) {
    using Call = FaultyCalls::Call;
    // The pread of the second attempt is the write-out's look at the bytes it will overwrite.
    const std::vector<InjectedCase> cases = {
        {"open: EIO", Call::Open, EIO, 1, 0, "Device I/O error"},
        {"open: EROFS", Call::Open, EROFS, 1, 0, "Permission denied"},
        {"open: ENOSPC", Call::Open, ENOSPC, 1, 0, "Too many files"},
        {"open: EMLINK", Call::Open, EMLINK, 1, 0, "Too many files"},
        {"open: ENFILE", Call::Open, ENFILE, 1, 0, "Too many files"},
        {"open: EACCES", Call::Open, EACCES, 1, 0, "Path/File access error"},
        {"open: ENOENT", Call::Open, ENOENT, 1, 0, "Path not found"},
        {"open: ETXTBSY", Call::Open, ETXTBSY, 1, 0, "Permission denied"},
        {"open: ENOMEDIUM", Call::Open, ENOMEDIUM, 1, 0, "Disk not ready"},
        {"open: EMEDIUMTYPE", Call::Open, EMEDIUMTYPE, 1, 0, "Disk-media error"},
        {"open: ELOOP", Call::Open, ELOOP, 1, 0, "Path/File access error"},
        {"fstat: EIO", Call::Fstat, EIO, 1, 0, "Device I/O error"},
        {"mark search: EIO", Call::Pread, EIO, 1, 0, "Device I/O error"},
        {"snapshot: EIO", Call::Pread, EIO, 2, 0, "Device I/O error"},
        {"write: EIO", Call::Write, EIO, 1, 0, "Device I/O error"},
        {"write: EROFS", Call::Write, EROFS, 1, 0, "Permission denied"},
        {"write: ENOSPC", Call::Write, ENOSPC, 1, 0, "Disk full"},
        {"write: EDQUOT", Call::Write, EDQUOT, 1, 0, "Disk full"},
        {"write: EFBIG", Call::Write, EFBIG, 1, 0, "Disk full"},
        {"write: EAGAIN", Call::Write, EAGAIN, 1, 0, "Permission denied"},
        {"write: EBADF", Call::Write, EBADF, 1, 0, "Path/File access error"},
        {"write: 20 bytes, then ENOSPC", Call::Write, ENOSPC, 1, 20, "Disk full"},
        {"write: 1 byte, then EIO", Call::Write, EIO, 1, 1, "Device I/O error"},
        {"write: all but 1 byte, then EDQUOT", Call::Write, EDQUOT, 1, 76, "Disk full"},
        {"flush: EIO", Call::Fdatasync, EIO, 1, 0, "Device I/O error"},
        {"flush: ENOSPC", Call::Fdatasync, ENOSPC, 1, 0, "Disk full"},
    };
    // A file whose mark makes the record overwrite old bytes and grow the file as well.
    std::string old = repeat(RECORD_8191, 3);
    old[old.size() - 40] = 26;
    for (const InjectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(results(), old);
        FaultyCalls calls(c.call, c.error, c.attempt, c.partial);
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, calls); })), c.expected);
        EXPECT_EQ(read_file(results()), old);
        // Whatever was opened is closed again, once.
        EXPECT_EQ(calls.count("close"), c.call == Call::Open ? 0 : 1);
    }
}

TEST_F(ResultsFileTest, AFailedWriteOutClosesAndForgetsTheFile) {
    FaultyCalls calls(FaultyCalls::Call::Write, ENOSPC);
    DiskRecordFile file(results_system_file(calls));
    file.write_bytes(RECORD_100);
    EXPECT_EQ(name_of(error_of([&] { file.close(); })), "Disk full");
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(name_of(error_of([&] { file.close(); })), "no error");
    EXPECT_EQ(calls.count("close"), 1);
    EXPECT_EQ(read_file(results()), "");
}

// The real calls, with the lock's tries answered in turn from `answers` (0: the real lock; the
// last answer repeats), on a clock that moves only when the wait pauses.
class LockCalls : public FaultyCalls {
public:
    explicit LockCalls(std::vector<int> answers, Call call = Call::None, int error = 0, int attempt = 1,
                       std::size_t partial = 0)
        : FaultyCalls(call, error, attempt, partial), answers_(std::move(answers)) {}

    int lock(int fd) override {
        log += "lock;";
        const int answer = answers_[std::min(tries_++, answers_.size() - 1)];
        if (answer == 0) return FileSystemCalls::lock(fd);
        errno = answer;
        return -1;
    }
    std::chrono::steady_clock::time_point now() override { return clock_; }
    void pause(std::chrono::microseconds duration) override {
        pauses.push_back(duration);
        clock_ += duration;
    }

    std::chrono::microseconds waited() const {
        std::chrono::microseconds sum{0};
        for (auto pause : pauses) sum += pause;
        return sum;
    }

    std::vector<std::chrono::microseconds> pauses;

private:
    std::vector<int> answers_;
    std::size_t tries_ = 0;
    std::chrono::steady_clock::time_point clock_{};
};

// Another opening of the results file takes the lock, as a second instance of the program does.
class OtherOpening {
public:
    OtherOpening() : fd_(open(RESULTS_FILE_NAME, O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}
    ~OtherOpening() { close(fd_); }
    bool try_lock() const { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void unlock() const { flock(fd_, LOCK_UN); }

private:
    int fd_;
};

TEST_F(ResultsFileTest, TheLockIsHeldFromTheOpeningUntilTheFileIsClosed) {
    write_file(results(), "old");
    OtherOpening other;
    {
        DiskRecordFile file(results_system_file());
        EXPECT_TRUE(file.is_locked());
        EXPECT_FALSE(other.try_lock()) << "the record's opening holds the lock";
        file.write_bytes(RECORD_100);
        file.close();
        EXPECT_TRUE(other.try_lock()) << "the write-out lets go of it";
        other.unlock();
    }
    // A write-out that fails lets go of it as well.
    FaultyCalls full(FaultyCalls::Call::Write, ENOSPC, 1, 20);
    DiskRecordFile file(results_system_file(full));
    file.write_bytes(RECORD_8191);
    EXPECT_EQ(name_of(error_of([&] { file.close(); })), "Disk full");
    EXPECT_TRUE(other.try_lock());
    EXPECT_EQ(read_file(results()), "old" + RECORD_100);
}

TEST_F(ResultsFileTest, ALockHeldElsewhereIsWaitedForWithGrowingPauses) {
    write_file(results(), "old");
    LockCalls calls({EWOULDBLOCK, EWOULDBLOCK, EWOULDBLOCK, EWOULDBLOCK, EWOULDBLOCK, EWOULDBLOCK, EWOULDBLOCK, 0});
    write_record(RECORD_100, calls);
    EXPECT_EQ(read_file(results()), "old" + RECORD_100);
    using us = std::chrono::microseconds;
    EXPECT_EQ(calls.pauses, (std::vector<us>{us{50}, us{100}, us{200}, us{400}, us{800}, us{1000}, us{1000}}));
    EXPECT_EQ(calls.count("lock"), 8);
    // An interrupted try is tried again at once.
    LockCalls interrupted({EINTR, 0});
    write_record(RECORD_8191, interrupted);
    EXPECT_TRUE(interrupted.pauses.empty());
    EXPECT_EQ(read_file(results()), "old" + RECORD_100 + RECORD_8191);
}

// The bound passes while another opening keeps the lock: the record is not written, as when the
// file is held with a lock restriction, and the file stays as it was.
TEST_F(ResultsFileTest, ALockKeptForTheWholeWaitIsPermissionDenied) {
    write_file(results(), RECORD_8191);
    OtherOpening other;
    ASSERT_TRUE(other.try_lock());
    LockCalls calls({0});
    EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, calls); })), "Permission denied");
    EXPECT_EQ(calls.waited(), DiskRecordFile::LOCK_WAIT);
    EXPECT_LE(*std::max_element(calls.pauses.begin(), calls.pauses.end()), std::chrono::milliseconds(1));
    EXPECT_EQ(calls.log.find("fstat"), std::string::npos) << "nothing is read without the lock";
    EXPECT_EQ(calls.count("close"), 1);
    EXPECT_EQ(read_file(results()), RECORD_8191);
    other.unlock();
    write_record(RECORD_100);
    EXPECT_EQ(read_file(results()), RECORD_8191 + RECORD_100);
}

// On a file system that keeps no locks the record is written as it was before there were any:
// at the true end, or at a mark after looking up the size again; a failure is still put back.
TEST_F(ResultsFileTest, AFileSystemWithoutLocksIsWrittenWithoutOne) {
    for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL, ENOSYS}) {
        SCOPED_TRACE(std::strerror(error));
        write_file(results(), "old");
        LockCalls calls({error});
        {
            DiskRecordFile file(results_system_file(calls));
            EXPECT_FALSE(file.is_locked());
            file.write_bytes(RECORD_100);
            file.close();
        }
        EXPECT_EQ(calls.log, "open;lock;fstat;stat;pread;write;fdatasync;fstat;stat;close;");
        EXPECT_TRUE(calls.pauses.empty());
        EXPECT_EQ(read_file(results()), "old" + RECORD_100);

        LockCalls full({error}, FaultyCalls::Call::Write, ENOSPC, 1, 20);
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_8191, full); })), "Disk full");
        EXPECT_EQ(read_file(results()), "old" + RECORD_100);

        // At a mark the write-out takes the size anew for its snapshot, and puts back the bytes
        // it overwrote and cuts off the rest.
        const std::string marked = "old\x1A" + std::string(30, 't');
        write_file(results(), marked);
        LockCalls at_mark({error}, FaultyCalls::Call::Write, ENOSPC, 1, 50);
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_8191, at_mark); })), "Disk full");
        EXPECT_EQ(at_mark.count("fstat"), 3) << at_mark.log;  // opening, snapshot, put-back
        EXPECT_EQ(read_file(results()), marked);
    }
}

TEST_F(ResultsFileTest, AnyOtherRefusalOfTheLockLosesTheRecord) {
    for (const int error : {EIO, ENOMEM, EBADF}) {
        SCOPED_TRACE(std::strerror(error));
        write_file(results(), "old");
        LockCalls calls({error});
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, calls); })),
                  name_of(file_error_code(FileStage::Opening, error)));
        EXPECT_EQ(calls.log, "open;lock;close;");
        EXPECT_EQ(read_file(results()), "old");
    }
}

// Interrupted and short writes are carried on, so the whole record still arrives, at the end and
// at a mark.
class StutteringCalls : public FileSystemCalls {
public:
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        return stutter(count, [&](std::size_t n) { return FileSystemCalls::pwrite(fd, buffer, n, offset); });
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        return stutter(count, [&](std::size_t n) { return FileSystemCalls::write(fd, buffer, n); });
    }
    int writes = 0;

private:
    ssize_t stutter(std::size_t count, const std::function<ssize_t(std::size_t)>& real) {
        if (++writes == 1) {
            errno = EINTR;
            return -1;
        }
        return real(std::min<std::size_t>(count, 10));
    }
};

TEST_F(ResultsFileTest, InterruptedAndShortWritesAreCarriedOn) {
    for (const std::string old : {"abc", "abc\x1A"}) {
        write_file(results(), old);
        StutteringCalls calls;
        write_record(RECORD_100, calls);
        EXPECT_EQ(read_file(results()), "abc" + RECORD_100);
        EXPECT_EQ(calls.writes, 1 + 8);  // EINTR, then 77 bytes ten at a time
    }
}

TEST_F(ResultsFileTest, TheRecordGoesOutInOneWriteAndIsFlushedBeforeTheClose) {
    FaultyCalls first;
    write_record(RECORD_100, first);
    // A file found empty may be new: its directory entry is flushed as well.
    // The lock comes before the file is looked at; the name is looked up to see that it still
    // leads to the locked file, and again once the record is in it; the lock goes before the flush.
    EXPECT_EQ(first.log, "open;lock;fstat;stat;write;fstat;stat;unlock;fdatasync;open;fsync;close;close;");
    FaultyCalls second;
    write_record(RECORD_8191, second);
    EXPECT_EQ(second.log, "open;lock;fstat;stat;pread;write;fstat;stat;unlock;fdatasync;close;");
    EXPECT_EQ(read_file(results()), RECORD_100 + RECORD_8191);
}

// The file is swapped while the opening waits for its lock: renamed away or deleted, with a new
// RESULTS.TXT in its place or none. The record goes to the file the name leads to.
class SwappingCalls : public FaultyCalls {
public:
    enum class Swap { Rename, Delete, DeleteOnly };
    explicit SwappingCalls(Swap swap) : swap_(swap) {}

    int lock(int fd) override {
        if (count("lock") == 0) {
            if (swap_ == Swap::Rename) std::rename(RESULTS_FILE_NAME, "ORPHAN.TXT");
            if (swap_ != Swap::Rename) ::unlink(RESULTS_FILE_NAME);
            if (swap_ != Swap::DeleteOnly) write_file(RESULTS_FILE_NAME, "new");
        }
        return FaultyCalls::lock(fd);
    }

private:
    Swap swap_;
};

TEST_F(ResultsFileTest, AFileSwappedWhileTheLockIsAwaitedIsOpenedAgain) {
    using Swap = SwappingCalls::Swap;
    const struct {
        const char* name;
        Swap swap;
        std::string expected;
    } cases[] = {
        {"renamed away, a new file in its place", Swap::Rename, "new" + RECORD_100},
        {"deleted, a new file in its place", Swap::Delete, "new" + RECORD_100},
        {"deleted, no file in its place", Swap::DeleteOnly, RECORD_100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(results(), "old");
        SwappingCalls calls(c.swap);
        write_record(RECORD_100, calls);
        EXPECT_EQ(read_file(results()), c.expected);
        if (c.swap == Swap::Rename) {
            EXPECT_EQ(read_file(dir_ / "ORPHAN.TXT"), "old");
        }
        EXPECT_EQ(calls.count("open"), 2 + (c.swap == Swap::DeleteOnly ? 1 : 0)) << calls.log;  // and the directory's
        EXPECT_EQ(calls.count("close"), calls.count("open"));
    }
}

// A link named RESULTS.TXT is the user's to make in a folder of theirs, or in a shared sticky one
// when the link is theirs or the folder owner's; another user's link in a shared sticky folder is
// refused, and neither its target nor the place a dangling one names is written.
TEST_F(ResultsFileTest, ALinkIsFollowedUnlessAnotherUserPlantedItInASharedFolder) {
    const fs::path shared = dir_ / "shared";
    const fs::path target = dir_ / "target.txt";
    const fs::path dangling = dir_ / "made.txt";
    const struct {
        const char* name;
        fs::perms folder;
        uid_t link_owner;  // NOBODY: another user
        uid_t folder_owner;
        bool followed;
    } cases[] = {
        {"the user's link in the user's folder", fs::perms::owner_all, ::geteuid(), ::geteuid(), true},
        {"another user's link in the user's folder", fs::perms::owner_all, NOBODY, ::geteuid(), true},
        {"the user's link in a shared folder", fs::perms::all | fs::perms::sticky_bit, ::geteuid(), NOBODY, true},
        {"the folder owner's link in a shared folder", fs::perms::all | fs::perms::sticky_bit, NOBODY, NOBODY, true},
        {"another user's link in a shared folder", fs::perms::all | fs::perms::sticky_bit, NOBODY, ::geteuid(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(shared);
        fs::permissions(shared, c.folder);
        if (::chown(shared.c_str(), c.folder_owner, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "the folder cannot be given to another user here";
        for (const bool dangles : {false, true}) {
            SCOPED_TRACE(dangles ? "dangling" : "to a file with an end mark");
            write_file(target, "old\x1a");
            fs::create_symlink(dangles ? dangling : target, shared / RESULTS_FILE_NAME);
            ASSERT_EQ(::lchown((shared / RESULTS_FILE_NAME).c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);
            std::optional<ErrorCode> error;
            {
                testing::ScopedDirectory here(shared);
                error = error_of([&] { write_record(RECORD_100); });
            }
            if (c.followed) {
                EXPECT_EQ(name_of(error), "no error");
                EXPECT_EQ(read_file(dangles ? dangling : target), dangles ? RECORD_100 : "old" + RECORD_100);
            } else {
                EXPECT_EQ(name_of(error), "Path/File access error");
                EXPECT_EQ(read_file(target), "old\x1a");
                EXPECT_FALSE(fs::exists(dangling));
            }
            EXPECT_TRUE(fs::is_symlink(shared / RESULTS_FILE_NAME));
            fs::remove(shared / RESULTS_FILE_NAME);
            fs::remove(dangling);
        }
        fs::remove_all(shared);
    }
}

// The file loses its name while the record goes out, as when the writer was stopped holding the
// lock and DEL deleted the file after its wait: the record is not in RESULTS.TXT, so it is
// reported lost, and a file renamed away is left as it was. The change comes just after the
// record's write, while the lock is still held.
class UnnamingCalls : public FaultyCalls {
public:
    explicit UnnamingCalls(bool rename) : rename_(rename) {}

    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        const ssize_t n = FaultyCalls::write(fd, buffer, count);
        unname();
        return n;
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        const ssize_t n = FaultyCalls::pwrite(fd, buffer, count, offset);
        unname();
        return n;
    }

private:
    void unname() {
        if (unnamed_) return;
        unnamed_ = true;
        if (rename_) std::rename(RESULTS_FILE_NAME, "ORPHAN.TXT");
        if (!rename_) ::unlink(RESULTS_FILE_NAME);
    }

    bool rename_;
    bool unnamed_ = false;
};

TEST_F(ResultsFileTest, ARecordWhoseFileLostItsNameIsReportedLost) {
    const struct {
        const char* name;
        bool rename;
        std::string old;
    } cases[] = {
        {"deleted", false, "old"},
        {"renamed away", true, "old"},
        {"renamed away, written at the mark", true, "old\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(results(), c.old);
        UnnamingCalls calls(c.rename);
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, calls); })), "Path/File access error");
        EXPECT_FALSE(fs::exists(results()));
        if (c.rename) {
            EXPECT_EQ(read_file(dir_ / "ORPHAN.TXT"), c.old);
            fs::remove(dir_ / "ORPHAN.TXT");
        }
        EXPECT_EQ(calls.count("close"), calls.count("open"));
    }
}

// While a record at the end waits for its flush, another instance can already take the lock; a
// record at a mark keeps it, since its way back rewrites old bytes. A flush that fails takes the
// lock again before the record's bytes are taken back.
class FlushWatchingCalls : public FaultyCalls {
public:
    using FaultyCalls::FaultyCalls;
    int fdatasync(int fd) override {
        if (count("fdatasync") == 0) {
            const OtherOpening other;
            lock_free_during_flush = other.try_lock();
            if (lock_free_during_flush) other.unlock();
        }
        return FaultyCalls::fdatasync(fd);
    }
    bool lock_free_during_flush = false;
};

TEST_F(ResultsFileTest, TheLockIsLetGoBeforeTheFlushOfARecordAtTheEnd) {
    const struct {
        const char* name;
        std::string old;
        bool free;
    } cases[] = {{"at the end", "old", true}, {"at the mark", "old\x1a", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(results(), c.old);
        FlushWatchingCalls calls;
        write_record(RECORD_100, calls);
        EXPECT_EQ(calls.lock_free_during_flush, c.free);
        EXPECT_EQ(read_file(results()), "old" + RECORD_100);
    }
    write_file(results(), "old");
    FlushWatchingCalls failing(FaultyCalls::Call::Fdatasync, EIO);
    EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, failing); })), "Device I/O error");
    EXPECT_TRUE(failing.lock_free_during_flush);
    EXPECT_TRUE(failing.log.ends_with("unlock;fdatasync;lock;fstat;pread;ftruncate;fdatasync;close;"))
        << failing.log;
    EXPECT_EQ(read_file(results()), "old");
}

// Another program appends to the file without the lock, at the moment the record goes out: after
// the search for the end, before the write, or after part of the record. `foreign` goes in just
// before the write `at` (counting from 1), when `partial` bytes of it have gone in.
class ForeignAppenderCalls : public FaultyCalls {
public:
    ForeignAppenderCalls(std::string foreign, int at, std::size_t partial, Call call = Call::None, int error = 0,
                         int attempt = 1)
        : FaultyCalls(call, error, attempt, partial), foreign_(std::move(foreign)), at_(at) {}

    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        if (++writes_ == at_) append_foreign();
        return FaultyCalls::write(fd, buffer, count);
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        if (++writes_ == at_) append_foreign();
        return FaultyCalls::pwrite(fd, buffer, count, offset);
    }
    int fdatasync(int fd) override {
        if (at_ == 0 && !appended_) append_foreign();  // after the whole record
        return FaultyCalls::fdatasync(fd);
    }

private:
    void append_foreign() {
        const int fd = ::open(RESULTS_FILE_NAME, O_WRONLY | O_APPEND | O_CLOEXEC);
        const ssize_t ignored = ::write(fd, foreign_.data(), foreign_.size());
        (void)ignored;
        ::close(fd);
        appended_ = true;
    }

    std::string foreign_;
    int at_;
    int writes_ = 0;
    bool appended_ = false;
};

// The record goes at the file's true end at the moment of writing (O_APPEND), after what another
// program appended meanwhile without the lock; what happens to such bytes when the write-out fails
// is the record file's rule, tested over a file in memory.
TEST_F(ResultsFileTest, TheRecordGoesAfterBytesAnotherProgramAppendedMeanwhile) {
    const std::string foreign = "a foreign line\n";
    for (const std::string& old : {std::string("old"), std::string()}) {
        SCOPED_TRACE(old.empty() ? "an empty file" : "a file with bytes in it");
        write_file(results(), old);
        ForeignAppenderCalls calls(foreign, 1, 0);
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, calls); })), "no error");
        EXPECT_EQ(read_file(results()), old + foreign + RECORD_100);
    }
}

// The put-back of a failed write-out reaches the disk too: the flush comes after the bytes are
// restored, at a mark and at the end.
TEST_F(ResultsFileTest, TheWayBackIsFlushedToTheDisk) {
    const std::string marked = "old\x1A" + std::string(30, 't');
    for (const std::string& old : {marked, std::string("old")}) {
        write_file(results(), old);
        FaultyCalls calls(FaultyCalls::Call::Write, ENOSPC, 1, 50);
        EXPECT_EQ(name_of(error_of([&] { write_record(RECORD_100, calls); })), "Disk full");
        EXPECT_EQ(read_file(results()), old);
        const std::string way_back = old == marked ? "fstat;ftruncate;pwrite;fdatasync;close;" : "fstat;pread;ftruncate;fdatasync;close;";
        EXPECT_TRUE(calls.log.ends_with(way_back)) << calls.log;
    }
}

// The records of the attacks: each one its own, so that a lost or doubled one shows.
std::string numbered_record(int number) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "record %06d\r\n\r\n", number);
    return text.data();
}

// The numbers of the records in `text`, in order, and whether anything else is in it.
std::vector<int> record_numbers(const std::string& text, std::string* rest = nullptr) {
    std::vector<int> numbers;
    const std::string probe = numbered_record(0);
    for (std::size_t at = 0; at < text.size();) {
        int number = 0;
        if (text.compare(at, 7, "record ") == 0 && std::sscanf(text.c_str() + at, "record %6d", &number) == 1 &&
            text.compare(at, probe.size(), numbered_record(number)) == 0) {
            numbers.push_back(number);
            at += probe.size();
            continue;
        }
        const std::size_t next = text.find("record ", at + 1);
        if (rest) *rest += text.substr(at, next - at);
        at = next == std::string::npos ? text.size() : next;
    }
    return numbers;
}

// Runs `attacker` in a child process until `defender` is done, and returns what the attacker
// reports on its last line of standard output.
std::string while_attacked(const std::function<std::string(const std::function<bool()>&)>& attacker,
                           const std::function<void()>& defender) {
    int report[2];
    int stop[2];
    if (pipe(report) != 0 || pipe(stop) != 0) return "pipe failed";
    std::fflush(nullptr);
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        testing::die_with_test(test);
        close(report[0]);
        close(stop[1]);
        const auto stopped = [&] {
            pollfd poll_stop{stop[0], POLLIN, 0};
            return ::poll(&poll_stop, 1, 0) > 0;
        };
        const std::string said = attacker(stopped);
        const ssize_t ignored = write(report[1], said.data(), said.size());
        (void)ignored;
        _exit(0);
    }
    close(report[1]);
    close(stop[0]);
    defender();
    close(stop[1]);
    std::string said;
    char chunk[4096];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(chunk, static_cast<std::size_t>(n));
    }
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return said;
}

// A deleter and a renamer that take the lock, as another instance's DEL does, against many
// records: every record that was not reported lost is in a file that was RESULTS.TXT while the
// lock was held, seen by the attacker before it removed that file, or in the last RESULTS.TXT.
TEST_F(ResultsFileTest, UnderADeleterAndRenamerNoRecordIsLostUnreported) {
    constexpr int RECORDS = 1000;
    std::vector<int> written;
    int reported = 0;
    const std::string seen = while_attacked(
        [](const std::function<bool()>& stopped) {
            std::string removed;  // the contents of every file removed, as they were at the time
            std::mt19937 random(7);
            for (int round = 0; !stopped(); ++round) {
                const int fd = ::open(RESULTS_FILE_NAME, O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    usleep(100);
                    continue;
                }
                flock(fd, LOCK_EX);
                removed += read_file(RESULTS_FILE_NAME);
                if (round % 2 == 0) {
                    ::unlink(RESULTS_FILE_NAME);
                } else {
                    std::rename(RESULTS_FILE_NAME, ("GONE" + std::to_string(round) + ".TXT").c_str());
                }
                close(fd);
                usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 2000)(random)));
            }
            return removed;
        },
        [&] {
            for (int number = 0; number < RECORDS; ++number) {
                if (error_of([&] { write_record(numbered_record(number)); }))
                    ++reported;
                else
                    written.push_back(number);
            }
        });
    std::string stray;
    std::vector<int> found = record_numbers(seen + read_file(results()), &stray);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(stray, "");
    EXPECT_EQ(found, written) << "records written " << written.size() << ", reported lost " << reported;
    EXPECT_EQ(static_cast<int>(written.size()) + reported, RECORDS);
    const std::size_t removed = record_numbers(seen).size();
    std::printf("deleter and renamer: %d records, %zu written, %d reported lost, %zu removed by the attacker\n",
                RECORDS, written.size(), reported, removed);
}

// A program that appends its own lines without any lock, as fast as it can, while many records
// go in: no foreign line is lost or cut, and every record is whole.
TEST_F(ResultsFileTest, UnderAnUnlockedAppenderNoForeignLineIsLostOrCut) {
    constexpr int RECORDS = 1000;
    write_file(results(), "");
    int written = 0;
    int reported = 0;
    const std::string appended = while_attacked(
        [](const std::function<bool()>& stopped) {
            const int fd = ::open(RESULTS_FILE_NAME, O_WRONLY | O_APPEND | O_CLOEXEC);
            int lines = 0;
            for (; !stopped(); ++lines) {
                std::array<char, 32> line{};
                std::snprintf(line.data(), line.size(), "foreign line %08d\n", lines);
                const ssize_t ignored = ::write(fd, line.data(), std::strlen(line.data()));
                (void)ignored;
                if (lines % 16 == 0) sched_yield();
            }
            close(fd);
            return std::to_string(lines);
        },
        [&] {
            for (int number = 0; number < RECORDS; ++number) {
                if (error_of([&] { write_record(numbered_record(number)); }))
                    ++reported;
                else
                    ++written;
            }
        });
    const int lines = std::atoi(appended.c_str());
    std::string foreign;
    const std::vector<int> records = record_numbers(read_file(results()), &foreign);
    std::string expected_foreign;
    for (int line = 0; line < lines; ++line) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "foreign line %08d\n", line);
        expected_foreign += text.data();
    }
    EXPECT_EQ(foreign == expected_foreign, true) << "foreign lines " << lines << ", bytes " << foreign.size()
                                                 << " of " << expected_foreign.size();
    std::vector<int> all(static_cast<std::size_t>(RECORDS));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(records, all);
    EXPECT_EQ(written + reported, RECORDS);
    EXPECT_EQ(reported, 0);
    std::printf("unlocked appender: %d records, %d written, %d reported lost, %d foreign lines\n", RECORDS,
                written, reported, lines);
}

// A writer killed at random moments leaves whole records only: every record is written out in
// one piece or not at all.
TEST_F(ResultsFileTest, AKillAtAnyMomentLeavesOnlyWholeRecords) {
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        std::fflush(nullptr);
        const pid_t test = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            testing::die_with_test(test);
            const std::string& record = round % 2 ? RECORD_100 : RECORD_8191;
            write_record(record);
            const ssize_t ignored = write(started[1], "!", 1);  // one record is out: kill me now
            (void)ignored;
            for (;;) write_record(record);
        }
        close(started[1]);
        char byte = 0;
        EXPECT_EQ(read(started[0], &byte, 1), 1);
        close(started[0]);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    // Rebuild what the file must be: whole records of the two kinds, in some order. The one cut
    // a record can suffer is where a page ends: the kernel copies a write page by page and looks
    // for a fatal signal between pages, so a kill inside the write of a record that straddles a
    // 4 KiB page may leave its first part, up to that page's end. Each round adds at most one.
    constexpr std::size_t PAGE_SIZE = 4096;
    const std::string all = read_file(results());
    ASSERT_GE(all.size(), 40 * RECORD_100.size());
    std::size_t at = 0;
    int page_cuts = 0;
    while (at < all.size()) {
        if (all.compare(at, RECORD_100.size(), RECORD_100) == 0) {
            at += RECORD_100.size();
            continue;
        }
        if (all.compare(at, RECORD_8191.size(), RECORD_8191) == 0) {
            at += RECORD_8191.size();
            continue;
        }
        const std::size_t page_end = (at / PAGE_SIZE + 1) * PAGE_SIZE;
        const std::string_view part = std::string_view(all).substr(at, page_end - at);
        const bool cut_at_page_end = page_end <= all.size() && (std::string_view(RECORD_100).starts_with(part) ||
                                                                std::string_view(RECORD_8191).starts_with(part));
        ASSERT_TRUE(cut_at_page_end) << "broken record at byte " << at << " of " << all.size();
        ++page_cuts;
        at = page_end;
    }
    EXPECT_LE(page_cuts, 40);
}

}  // namespace
}  // namespace zandrel
