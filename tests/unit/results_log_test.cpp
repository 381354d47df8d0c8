// Tests of the results log: records written to RESULTS.TXT, held until the reset closes them.
#include "screens/results_log.hpp"
#include "posix/results_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

#include "base/record_text.hpp"
#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The write-out finds the disk full at its first write, at the end or at a mark.
class FullDiskCalls final : public FileSystemCalls {
public:
    ssize_t pwrite(int, const void*, std::size_t, off_t) override {
        // The log's error is derived from errno: ENOSPC is what comes out as "Disk full".
        errno = ENOSPC;
        return -1;
    }
    ssize_t write(int, const void*, std::size_t) override {
        errno = ENOSPC;
        return -1;
    }
};

// A fresh working directory for the results file.
class ResultsLogTest : public ::testing::Test {
protected:
    testing::ScratchWorkingDirectory scratch_;
    // A reference into scratch_, so it must stay declared after it.
    const fs::path& dir_ = scratch_.path();
    std::string results() const { return read_file(dir_ / "RESULTS.TXT"); }
};

TEST_F(ResultsLogTest, ARecordReachesTheFileWhenTheResetClosesIt) {
    PosixResultsStore store;
    ResultsLog log(store);
    log.append_record(record_text(100.0F, 64.0F, 100.0F));
    EXPECT_TRUE(log.has_open_file());
    EXPECT_EQ(results(), "");  // created, the record still held
    log.close_all();
    EXPECT_FALSE(log.has_open_file());
    EXPECT_EQ(results(), "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n");
    // The four lines, with their line ends, take 26, 24, 25 and 2 bytes.
    EXPECT_EQ(results().size(), 77U);
}

TEST_F(ResultsLogTest, RecordsFollowEachOtherInTheOrderOfThePasses) {
    PosixResultsStore store;
    ResultsLog log(store);
    log.append_record(record_text(0.0F, 64.0F, 0.0F));
    log.close_all();
    log.append_record(record_text(8191.0F, 127.0F, 127.0F));
    log.close_all();
    log.append_record(record_text(-8192.0F, 0.0F, 0.0F));
    log.close_all();
    // Numbers are shown with seven significant digits, so 16777215 is rounded to 1.677722E+07. A
    // number that is not negative has a blank where the minus sign would stand, as the -8192
    // record shows by contrast.
    log.append_record(record_text(2147475328.0F, 16777215.0F, 0.0F));
    log.close_all();
    EXPECT_EQ(results(),
              "Actual NRPN Value = 0 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 0 \r\n\r\n"
              "Actual NRPN Value = 8191 \r\nData Entry MSB # = 127 \r\nData Entry LSB # = 127 \r\n\r\n"
              "Actual NRPN Value =-8192 \r\nData Entry MSB # = 0 \r\nData Entry LSB # = 0 \r\n\r\n"
              "Actual NRPN Value = 2.147475E+09 \r\nData Entry MSB # = 1.677722E+07 \r\n"
              "Data Entry LSB # = 0 \r\n\r\n");
}

TEST_F(ResultsLogTest, ARecordStillHeldGoesOutBeforeTheNextOneAndAtDestruction) {
    {
        PosixResultsStore store;
        ResultsLog log(store);
        log.append_record(record_text(1.0F, 64.0F, 1.0F));
        // This append pushes the first record out; the second is still held when the block ends,
        // and destroying the log and the store writes it.
        log.append_record(record_text(-1.0F, 63.0F, 127.0F));
    }
    EXPECT_EQ(results(),
              "Actual NRPN Value = 1 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 1 \r\n\r\n"
              "Actual NRPN Value =-1 \r\nData Entry MSB # = 63 \r\nData Entry LSB # = 127 \r\n\r\n");
}

TEST_F(ResultsLogTest, AFileThatCannotBeOpenedLogsNothingAndLeavesNothingOpen) {
    // A directory of that name makes the opening fail, whatever rights the test runs with.
    fs::create_directory(dir_ / "RESULTS.TXT");
    PosixResultsStore store;
    ResultsLog log(store);
    try {
        log.append_record(record_text(100.0F, 64.0F, 100.0F));
        FAIL() << "no error";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(std::string(error.what()), "Path/File access error");
    }
    EXPECT_FALSE(log.has_open_file());
    EXPECT_NO_THROW(log.close_all());
}

TEST_F(ResultsLogTest, AFailedWriteOutIsRaisedOnceAfterTheFileIsForgotten) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the log opens the file.
    std::ofstream(dir_ / "RESULTS.TXT", std::ios::binary) << "earlier";
    FullDiskCalls calls;
    PosixResultsStore store(calls);
    ResultsLog log(store);
    log.append_record(record_text(100.0F, 64.0F, 100.0F));
    try {
        log.close_all();
        FAIL() << "no error";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(std::string(error.what()), "Disk full");
    }
    // The file is given up although its write-out failed. If it stayed open, each later reset
    // would raise the same error again.
    EXPECT_FALSE(log.has_open_file());
    EXPECT_NO_THROW(log.close_all());  // the next reset finds nothing to fail on
    EXPECT_EQ(results(), "earlier");
}

// What the exit status and standard error are made of: each record kept off the disk, whether
// by its opening or by its write-out, and only those.
TEST_F(ResultsLogTest, EveryLostRecordIsCountedAndToldWithItsError) {
    FullDiskCalls calls;
    PosixResultsStore full_disk(calls);
    ResultsLog log(full_disk);
    std::vector<std::string> told;
    // The callback refers to told, which is declared after the log, and gets the error code of
    // each loss.
    log.on_record_lost([&told](ErrorCode code) { told.emplace_back(error_message(code)); });
    log.append_record(record_text(100.0F, 64.0F, 100.0F));
    EXPECT_EQ(log.records_lost(), 0U) << "held, not lost yet";
    EXPECT_THROW(log.close_all(), RunTimeError);
    // The failed write-out leaves the file in place; it must go before a directory can take its
    // name, which makes the next append fail at opening.
    fs::remove(dir_ / "RESULTS.TXT");
    fs::create_directory(dir_ / "RESULTS.TXT");
    EXPECT_THROW(log.append_record(record_text(1.0F, 64.0F, 1.0F)), RunTimeError);
    // The record that failed at opening was counted there, so closing afterwards must neither
    // throw nor count it again.
    EXPECT_NO_THROW(log.close_all());
    EXPECT_EQ(log.records_lost(), 2U);
    EXPECT_EQ(told, (std::vector<std::string>{"Disk full", "Path/File access error"}));

    fs::remove(dir_ / "RESULTS.TXT");
    PosixResultsStore store;
    ResultsLog written(store);
    written.on_record_lost([&told](ErrorCode code) { told.emplace_back(error_message(code)); });
    written.append_record(record_text(100.0F, 64.0F, 100.0F));
    written.close_all();
    EXPECT_EQ(written.records_lost(), 0U);
    // Both logs report into the same list, so an unchanged size shows that the successful write
    // told nothing.
    EXPECT_EQ(told.size(), 2U);
}

}  // namespace
}  // namespace zandrel
