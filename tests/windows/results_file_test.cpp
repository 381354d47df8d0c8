// The results file on the Windows file system: the same bytes, the end-of-file mark, the rollback
// of a failed write-out, the lock against a second instance, and the refusals as run-time errors.
#include "windows/results_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"
#include "support/expect_run_time_error.hpp"

namespace zandrel {
namespace {

const std::string RECORD = "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";

// A fresh directory that is the current one while the test runs.
class ResultsFileTest : public ::testing::Test {
protected:
    ResultsFileTest() {
        directory_ = std::filesystem::temp_directory_path() /
                     ("zandrel-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
        std::filesystem::create_directories(directory_);
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
    }
    ~ResultsFileTest() override {
        std::filesystem::current_path(saved_);
        std::error_code ignored;
        SetFileAttributesW((directory_ / "RESULTS.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(directory_, ignored);
    }

    static std::string contents() {
        std::ifstream in("RESULTS.TXT", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_contents(const std::string& bytes) {
        std::ofstream out("RESULTS.TXT", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // One record written and the file closed, as the results log does.
    static void write_record(WindowsFileCalls& calls = system_windows_file_calls()) {
        DiskRecordFile file(results_system_file(calls));
        file.write_bytes(RECORD);
        file.close();
    }

    std::filesystem::path directory_;
    std::filesystem::path saved_;
};

TEST_F(ResultsFileTest, RecordsGoOutByteForByteInOrder) {
    EXPECT_NO_THROW(write_record());
    EXPECT_NO_THROW(write_record());
    EXPECT_EQ(contents(), RECORD + RECORD) << "no newline translation, nothing else";
}

// A record at a mark goes over the old tail through an offset write; where the mark goes is the
// record file's rule, tested over a file in memory.
TEST_F(ResultsFileTest, ARecordAtAMarkIsWrittenOverTheOldTail) {
    write_contents("older\r\n\x1A\x1A junk after the mark");
    EXPECT_NO_THROW(write_record());
    EXPECT_EQ(contents(), "older\r\n" + RECORD);
}

// Fails the write-out part way: the bytes already written and the ones overwritten at the mark
// are put back.
class HalfWrittenDisk : public WindowsFileCalls {
public:
    BOOL write_at(HANDLE file, const void* buffer, DWORD count, std::uint64_t offset, DWORD& written) override {
        if (++writes > 1) return WindowsFileCalls::write_at(file, buffer, count, offset, written);  // the restore
        WindowsFileCalls::write_at(file, buffer, std::min<DWORD>(count, 30), offset, written);
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    BOOL append(HANDLE file, const void* buffer, DWORD count, DWORD& written) override {
        ++writes;
        WindowsFileCalls::append(file, buffer, std::min<DWORD>(count, 30), written);
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    int writes = 0;
};

// The flush fails as a disk with a bad sector would.
class FailingFlush : public WindowsFileCalls {
public:
    BOOL flush(HANDLE) override {
        SetLastError(ERROR_CRC);
        return FALSE;
    }
};

TEST_F(ResultsFileTest, AFailedWriteOutLeavesTheFileAsItWas) {
    const std::string before = "older\r\n\x1A tail that the record would overwrite, and more";
    write_contents(before);
    HalfWrittenDisk disk;
    EXPECT_RUN_TIME_ERROR(write_record(disk), ErrorCode::DiskFull);
    EXPECT_EQ(contents(), before);
    FailingFlush bad_sector;
    EXPECT_RUN_TIME_ERROR(write_record(bad_sector), ErrorCode::DeviceIoError);
    EXPECT_EQ(contents(), before);
    // At the end of the file: the record's bytes are cut off again.
    write_contents("older\r\n");
    HalfWrittenDisk at_end;
    EXPECT_RUN_TIME_ERROR(write_record(at_end), ErrorCode::DiskFull);
    EXPECT_EQ(contents(), "older\r\n");
    EXPECT_RUN_TIME_ERROR(write_record(bad_sector), ErrorCode::DeviceIoError);
    EXPECT_EQ(contents(), "older\r\n");
}

// Another program appends without the lock just before the record goes out: the record goes at
// the file's true end after its bytes. What happens to such bytes when the write-out fails is the
// record file's rule, tested over a file in memory.
class ForeignAppender : public WindowsFileCalls {
public:
    BOOL append(HANDLE file, const void* buffer, DWORD count, DWORD& written) override {
        HANDLE other = CreateFileW(L"RESULTS.TXT", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        DWORD foreign_written = 0;
        WriteFile(other, "foreign\r\n", 9, &foreign_written, nullptr);
        CloseHandle(other);
        return WindowsFileCalls::append(file, buffer, count, written);
    }
};

TEST_F(ResultsFileTest, TheRecordGoesAfterBytesAnotherProgramAppendedMeanwhile) {
    write_contents("older\r\n");
    ForeignAppender calls;
    EXPECT_NO_THROW(write_record(calls));
    EXPECT_EQ(contents(), "older\r\nforeign\r\n" + RECORD);
}

// The file is looked at twice per record, at the opening (its size) and once the record is on the
// disk (the name still leads to it), and nothing else is asked about the file.
class CountedLooks : public WindowsFileCalls {
public:
    BOOL standard_information(HANDLE file, FILE_STANDARD_INFO& info) override {
        ++looks;
        return WindowsFileCalls::standard_information(file, info);
    }
    BOOL size(HANDLE file, std::uint64_t& bytes) override {
        ++looks;
        return WindowsFileCalls::size(file, bytes);
    }
    int looks = 0;
};

TEST_F(ResultsFileTest, TheFileIsLookedAtAtTheOpeningAndOnceTheRecordIsIn) {
    for (const std::string before : {"", "older\r\n", "older\r\n\x1A"}) {
        write_contents(before);
        CountedLooks calls;
        EXPECT_NO_THROW(write_record(calls));
        EXPECT_EQ(calls.looks, 2);
    }
}

// Another program that holds the file open without sharing it for writing, and another opening
// that holds its lock: the system's answers to them, which the record file waits on (the wait and
// its bound are the record file's own, tested on every build over a file in memory).
TEST_F(ResultsFileTest, AFileHeldOpenAndALockHeldElsewhereAreAnsweredAsSuch) {
    write_contents("older\r\n");
    const std::unique_ptr<SystemFile> file = results_system_file(system_windows_file_calls());
    HANDLE held = CreateFileW(L"RESULTS.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(file->open(), static_cast<int>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(file->errors().held_open, static_cast<int>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    ASSERT_EQ(file->open(), 0);

    HANDLE other = CreateFileW(L"RESULTS.TXT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED from_start{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_start));
    int refusal = 0;
    EXPECT_EQ(file->try_lock(refusal), LockTry::Busy);
    CloseHandle(other);  // the lock goes with the handle
    EXPECT_EQ(file->try_lock(refusal), LockTry::Held);
    file->close();
    EXPECT_EQ(contents(), "older\r\n");
}

// A locking error that is not "no locks here" loses the record; the two that are write without one.
class LockAnswers : public WindowsFileCalls {
public:
    explicit LockAnswers(DWORD error) : error_(error) {}
    BOOL lock(HANDLE) override {
        SetLastError(error_);
        return FALSE;
    }

private:
    DWORD error_;
};

TEST_F(ResultsFileTest, ALockingErrorOtherThanNoLocksLosesTheRecord) {
    const struct {
        DWORD error;
        std::optional<ErrorCode> expected;  // none: the record is written
    } cases[] = {
        {ERROR_NOT_SUPPORTED, std::nullopt},
        {ERROR_INVALID_FUNCTION, std::nullopt},
        {ERROR_ACCESS_DENIED, ErrorCode::PathFileAccessError},
        {ERROR_INVALID_HANDLE, ErrorCode::PathFileAccessError},
        {ERROR_NOT_READY, ErrorCode::DiskNotReady},
    };
    for (const auto& c : cases) {
        write_contents("older\r\n");
        LockAnswers calls(c.error);
        if (c.expected) {
            EXPECT_RUN_TIME_ERROR(write_record(calls), *c.expected) << "error " << c.error;
        } else {
            EXPECT_NO_THROW(write_record(calls)) << "error " << c.error;
        }
        EXPECT_EQ(contents(), std::string("older\r\n") + (c.expected ? "" : RECORD));
    }
}

// The file was deleted while the opening waited for the lock: once the lock is had, the system
// says its deletion is pending (another program deleted it, its name goes with the last handle)
// or that it has no link left (deleted outright). It is let go and opened again. Wine reports no
// pending deletion at all, so the system's answer is made here.
class DeletedWhileWaiting : public WindowsFileCalls {
public:
    explicit DeletedWhileWaiting(bool pending) : pending_(pending) {}
    BOOL standard_information(HANDLE file, FILE_STANDARD_INFO& info) override {
        if (!WindowsFileCalls::standard_information(file, info)) return FALSE;
        if (looks++ == 0) {
            if (pending_) info.DeletePending = TRUE;
            else info.NumberOfLinks = 0;
        }
        return TRUE;
    }
    BOOL close(HANDLE file) override {
        ++closes;
        return WindowsFileCalls::close(file);
    }
    int looks = 0;
    int closes = 0;

private:
    bool pending_;
};

TEST_F(ResultsFileTest, AFileDeletedWhileTheLockIsAwaitedIsOpenedAgain) {
    for (const bool pending : {true, false}) {
        write_contents("older\r\n");
        DeletedWhileWaiting calls(pending);
        EXPECT_NO_THROW(write_record(calls));
        EXPECT_EQ(calls.looks, 3);  // and once the record is on the disk
        EXPECT_EQ(calls.closes, 2);
        EXPECT_EQ(contents(), "older\r\n" + RECORD);
    }
}

// A file system that keeps no locks: the record is written without one.
class NoLocks : public WindowsFileCalls {
public:
    BOOL lock(HANDLE) override {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
};

TEST_F(ResultsFileTest, AFileSystemWithoutLocksGetsTheRecordWithoutOne) {
    NoLocks no_locks;
    EXPECT_NO_THROW(write_record(no_locks));
    EXPECT_EQ(contents(), RECORD);
}

TEST_F(ResultsFileTest, ADirectoryOfThatNameIsAnAccessError) {
    std::filesystem::create_directory("RESULTS.TXT");
    EXPECT_RUN_TIME_ERROR(write_record(), ErrorCode::PathFileAccessError);
}

TEST_F(ResultsFileTest, AReadOnlyFileIsAnAccessErrorAndStaysAsItWas) {
    write_contents("kept\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"RESULTS.TXT", FILE_ATTRIBUTE_READONLY));
    // Wine keeps the attribute as the file's Unix permissions, which do not bind root.
    HANDLE probe = CreateFileW(L"RESULTS.TXT", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this file system lets the user write to a read-only file (root under wine)";
    }
    EXPECT_RUN_TIME_ERROR(write_record(), ErrorCode::PathFileAccessError);
    EXPECT_EQ(contents(), "kept\r\n");
}

TEST(WindowsFileErrorCode, TheTableOfRefusals) {
    using Stage = FileStage;
    const struct {
        DWORD error;
        ErrorCode opening;
        ErrorCode writing_out;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, ErrorCode::PathNotFound, ErrorCode::PathFileAccessError},
        {ERROR_PATH_NOT_FOUND, ErrorCode::PathNotFound, ErrorCode::PathFileAccessError},
        {ERROR_ACCESS_DENIED, ErrorCode::PathFileAccessError, ErrorCode::PathFileAccessError},
        {ERROR_SHARING_VIOLATION, ErrorCode::PermissionDenied, ErrorCode::PermissionDenied},
        {ERROR_LOCK_VIOLATION, ErrorCode::PermissionDenied, ErrorCode::PermissionDenied},
        {ERROR_WRITE_PROTECT, ErrorCode::PermissionDenied, ErrorCode::PermissionDenied},
        {ERROR_DISK_FULL, ErrorCode::TooManyFiles, ErrorCode::DiskFull},
        {ERROR_TOO_MANY_OPEN_FILES, ErrorCode::TooManyFiles, ErrorCode::PathFileAccessError},
        {ERROR_FILE_TOO_LARGE, ErrorCode::PathFileAccessError, ErrorCode::DiskFull},
        {ERROR_CRC, ErrorCode::DeviceIoError, ErrorCode::DeviceIoError},
        {ERROR_NOT_READY, ErrorCode::DiskNotReady, ErrorCode::DiskNotReady},
        {ERROR_NOT_DOS_DISK, ErrorCode::DiskMediaError, ErrorCode::DiskMediaError},
        {ERROR_INVALID_FUNCTION, ErrorCode::PathFileAccessError, ErrorCode::PathFileAccessError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_error_code(Stage::Opening, c.error), c.opening) << "error " << c.error;
        EXPECT_EQ(file_error_code(Stage::WritingOut, c.error), c.writing_out) << "error " << c.error;
    }
}

}  // namespace
}  // namespace zandrel
