// The results file on the Windows file system: the same bytes, the end-of-file mark, the rollback
// of a failed write-out, the lock against a second instance, and the refusals as run-time errors.
#include "windows/results_file.hpp"


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        WindowsResultsFile file(calls);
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

TEST_F(ResultsFileTest, WritesAtTheFirstEndOfFileMarkAmongTheLastBytes) {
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
}

TEST_F(ResultsFileTest, ASecondInstanceWaitsForTheLockAndThenGivesUp) {
    HANDLE other = CreateFileW(L"RESULTS.TXT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED from_start{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_start));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_RUN_TIME_ERROR(write_record(), ErrorCode::PermissionDenied);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900)) << "it waited first";
    CloseHandle(other);  // the lock goes with the handle
    EXPECT_NO_THROW(write_record());
    EXPECT_EQ(contents(), RECORD);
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
        EXPECT_EQ(windows_file_error_code(Stage::Opening, c.error), c.opening) << "error " << c.error;
        EXPECT_EQ(windows_file_error_code(Stage::WritingOut, c.error), c.writing_out) << "error " << c.error;
    }
}

}  // namespace
}  // namespace zandrel
