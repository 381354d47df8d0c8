// Tests of the results log: each record held until the reset closes it, then on the "disk"; every
// record that a refused opening or a failed write-out keeps off it counted and told.
#include "screens/results_log.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_run_time_error.hpp"
#include "support/memory_results_store.hpp"

#include "base/record_text.hpp"
#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

// Runs a results log on an in-memory store and compares the store's bytes, open-file count and
// records with what the log reports. append_record opens the file, so a refused opening is raised
// there; close_all writes the held record out, so a failed write is raised there. A test therefore
// arms the store's failure before the call that is to meet it. store_ is declared ahead of log_
// and so destroyed after it: a record still held when log_ goes needs the store alive.
class ResultsLogTest : public ::testing::Test {
protected:
    testing::MemoryResultsStore store_;
    ResultsLog log_{store_};
};

TEST_F(ResultsLogTest, ARecordReachesTheFileWhenTheResetClosesIt) {
    log_.append_record(record_text(100.0F, 64.0F, 100.0F));
    EXPECT_TRUE(log_.has_open_file());
    EXPECT_TRUE(store_.exists());
    EXPECT_EQ(store_.contents(), "");  // created, the record still held
    log_.close_all();
    EXPECT_FALSE(log_.has_open_file());
    EXPECT_EQ(store_.open_files(), 0);
    EXPECT_EQ(store_.contents(),
              "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n");
    // Counts the line ends as two bytes each: 26 + 24 + 25 for the three lines and 2 for the blank
    // one.
    EXPECT_EQ(store_.contents().size(), 77U);
}

TEST_F(ResultsLogTest, RecordsFollowEachOtherInTheOrderOfThePasses) {
    // The last pass leaves the plain notation: 16777215 has eight digits, and rounding to seven
    // with the final 5 going up gives 1.677722E+07. In the third, the minus sign takes the place
    // of the leading blank.
    for (const auto& [value, msb, lsb] : std::vector<std::array<float, 3>>{
             {0.0F, 64.0F, 0.0F}, {8191.0F, 127.0F, 127.0F}, {-8192.0F, 0.0F, 0.0F},
             {2147475328.0F, 16777215.0F, 0.0F}}) {
        log_.append_record(record_text(value, msb, lsb));
        log_.close_all();
    }
    EXPECT_EQ(store_.contents(),
              "Actual NRPN Value = 0 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 0 \r\n\r\n"
              "Actual NRPN Value = 8191 \r\nData Entry MSB # = 127 \r\nData Entry LSB # = 127 \r\n\r\n"
              "Actual NRPN Value =-8192 \r\nData Entry MSB # = 0 \r\nData Entry LSB # = 0 \r\n\r\n"
              "Actual NRPN Value = 2.147475E+09 \r\nData Entry MSB # = 1.677722E+07 \r\n"
              "Data Entry LSB # = 0 \r\n\r\n");
}

TEST_F(ResultsLogTest, ARecordStillHeldGoesOutBeforeTheNextOneAndAtDestruction) {
    testing::MemoryResultsStore& store = store_;
    {
        ResultsLog log(store);
        log.append_record(record_text(1.0F, 64.0F, 1.0F));
        // Appending while a record is held writes that one out first, so the open-file count stays
        // at one; the end of the block then leaves the second to the destructor.
        log.append_record(record_text(-1.0F, 63.0F, 127.0F));
        EXPECT_EQ(store.open_files(), 1) << "one record at a time";
    }
    EXPECT_EQ(store.open_files(), 0);
    EXPECT_EQ(store.contents(),
              "Actual NRPN Value = 1 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 1 \r\n\r\n"
              "Actual NRPN Value =-1 \r\nData Entry MSB # = 63 \r\nData Entry LSB # = 127 \r\n\r\n");
}

TEST_F(ResultsLogTest, AFileThatCannotBeOpenedLogsNothingAndLeavesNothingOpen) {
    store_.refuse_next_opening(ErrorCode::PathFileAccessError);
    EXPECT_RUN_TIME_ERROR(log_.append_record(record_text(100.0F, 64.0F, 100.0F)),
                          ErrorCode::PathFileAccessError);
    EXPECT_FALSE(log_.has_open_file());
    EXPECT_EQ(store_.open_files(), 0);
    // The refused record must not linger: a close after it has nothing to write and nothing to
    // raise.
    EXPECT_NO_THROW(log_.close_all());
    EXPECT_TRUE(store_.records().empty());
}

TEST_F(ResultsLogTest, AFailedWriteOutIsRaisedOnceAfterTheFileIsForgotten) {
    log_.append_record(record_text(1.0F, 64.0F, 1.0F));
    log_.close_all();
    const std::string earlier = store_.contents();
    // Armed before the append, yet the append succeeds: the failure waits for the write-out in
    // close_all.
    store_.fail_next_write_out(ErrorCode::DiskFull);
    log_.append_record(record_text(100.0F, 64.0F, 100.0F));
    EXPECT_RUN_TIME_ERROR(log_.close_all(), ErrorCode::DiskFull);
    EXPECT_FALSE(log_.has_open_file());
    EXPECT_NO_THROW(log_.close_all());  // the next reset finds nothing to fail on
    EXPECT_EQ(store_.contents(), earlier);
}

// What the exit status and the notices are made of: each record kept off the disk, whether by its
// opening or by its write-out, and only those.
TEST_F(ResultsLogTest, EveryLostRecordIsCountedAndToldWithItsError) {
    std::vector<std::string> told;
    // The callback refers to a local that log_ outlives. The last close_all below leaves no record
    // held, so the destructor has none to report after the local is gone.
    log_.on_record_lost([&told](const RunTimeError& error) { told.emplace_back(error.what()); });
    store_.fail_next_write_out(ErrorCode::DiskFull);
    log_.append_record(record_text(100.0F, 64.0F, 100.0F));
    EXPECT_EQ(log_.records_lost(), 0U) << "held, not lost yet";
    EXPECT_RUN_TIME_ERROR(log_.close_all(), ErrorCode::DiskFull);
    store_.refuse_next_opening(ErrorCode::PathFileAccessError);
    EXPECT_RUN_TIME_ERROR(log_.append_record(record_text(1.0F, 64.0F, 1.0F)), ErrorCode::PathFileAccessError);
    // Closing after the refused opening must not count the same record again.
    EXPECT_NO_THROW(log_.close_all());
    log_.append_record(record_text(2.0F, 64.0F, 2.0F));
    log_.close_all();
    // Of three records, one is lost at its write-out and one at its opening; the third reaches the
    // store and leaves the count at two.
    EXPECT_EQ(log_.records_lost(), 2U);
    EXPECT_EQ(told, (std::vector<std::string>{"Disk full", "Path/File access error"}));
    EXPECT_EQ(store_.records().size(), 1U);
}

}  // namespace
}  // namespace zandrel
