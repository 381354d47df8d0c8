// The record file's policy over a system file in memory, the same on every build: the lock wait
// and its bound, the end-of-file mark, another program's bytes, the way back of a failed
// write-out and the check that the name still leads to the file.
#include "platform/record_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_system_file.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeDisk;
using testing::FakeSystemFile;
namespace fake_error = testing::fake_error;

const std::string RECORD = "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";

// One record's life: open, hold the record, write it out. The error's message, or "written".
std::string write_record(FakeDisk& disk, const std::string& record = RECORD) {
    try {
        DiskRecordFile file(std::make_unique<FakeSystemFile>(disk));
        file.write_bytes(record);
        file.close();
    } catch (const RunTimeError& error) {
        return std::string(error_message(error.code()));
    }
    return "written";
}

// Whatever happened, the file is closed as often as it was opened and no lock is left.
void expect_let_go(const FakeDisk& disk) {
    EXPECT_EQ(disk.closes, disk.opens) << disk.log;
    EXPECT_FALSE(disk.lock_held) << disk.log;
}

struct WaitCase {
    const char* name;
    std::function<void(FakeDisk&)> other_program;
    std::string outcome;
    std::chrono::milliseconds waited_at_least;
    std::chrono::milliseconds waited_less_than;
    int opens;
};

// A lock that another opening holds, a file another program keeps open, a name swapped away:
// each is waited for, all of them together for 3 seconds at most, and then the opening is refused
// as "Permission denied" with the file as it was. A file system without locks is written without
// one; a lock refused outright loses the record at once.
TEST(RecordFile, TheWaitForTheFileIsThreeSecondsInAll) {
    const auto at = [](std::chrono::milliseconds after) {
        return FakeDisk{}.now + after;  // every disk's clock starts at the same moment
    };
    const std::vector<WaitCase> cases = {
        {"nothing in the way", [](FakeDisk&) {}, "written", 0ms, 1ms, 1},
        {"the lock taken for 1 s", [&](FakeDisk& d) { d.lock_busy_until = at(1000ms); }, "written", 1000ms, 1002ms, 1},
        {"the lock taken for 2.99 s", [&](FakeDisk& d) { d.lock_busy_until = at(2990ms); }, "written", 2990ms, 2992ms, 1},
        {"the lock taken past 3 s", [&](FakeDisk& d) { d.lock_busy_until = at(3001ms); }, "Permission denied", 3000ms, 3001ms, 1},
        {"the file held open for 1 s", [&](FakeDisk& d) { d.held_open_until = at(1000ms); }, "written", 1000ms, 1002ms, 1},
        {"the file held open past 3 s", [&](FakeDisk& d) { d.held_open_until = at(4000ms); }, "Permission denied", 3000ms, 3001ms, 0},
        {"held open 2 s, then the lock taken 2 s more: one wait for both",
         [&](FakeDisk& d) {
             d.held_open_until = at(2000ms);
             d.lock_busy_until = at(4000ms);
         },
         "Permission denied", 3000ms, 3001ms, 1},
        {"the name swapped away twice meanwhile", [](FakeDisk& d) { d.unnamed_looks = 2; }, "written", 0ms, 1ms, 3},
        {"a file system without locks", [](FakeDisk& d) { d.lock_answer = LockTry::NoLocks; }, "written", 0ms, 1ms, 1},
        {"the lock refused outright", [](FakeDisk& d) { d.lock_answer = LockTry::Refused; }, "Path/File access error", 0ms, 1ms, 1},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.content = "old";
        const auto start = disk.now;
        c.other_program(disk);
        EXPECT_EQ(write_record(disk), c.outcome);
        EXPECT_EQ(disk.content, c.outcome == "written" ? "old" + RECORD : "old");
        EXPECT_GE(disk.now - start, c.waited_at_least);
        EXPECT_LT(disk.now - start, c.waited_less_than);
        EXPECT_EQ(disk.opens, c.opens);
        expect_let_go(disk);
    }
}

// A name that keeps being swapped away ends the wait after 3 seconds too.
TEST(RecordFile, ANameSwappedAwayForGoodIsRefusedAfterTheWait) {
    FakeDisk disk;
    disk.unnamed_looks = 1'000'000'000;
    const auto start = disk.now;
    EXPECT_EQ(write_record(disk), "Permission denied");
    EXPECT_GE(disk.now - start, 3000ms);
    EXPECT_LT(disk.now - start, 3001ms);
    EXPECT_EQ(disk.content, "");
    expect_let_go(disk);
}

std::string with_byte(std::string text, std::size_t at, char byte) { return text.replace(at, 1, 1, byte); }

// The record goes at the first byte 26 among the file's last 128 bytes, over what stands there,
// the file never shortened; without one, at the end.
TEST(RecordFile, TheRecordGoesAtTheFirstEndOfFileMarkAmongTheLast128Bytes) {
    const std::string filler(300, 'x');
    const struct {
        const char* name;
        std::string old;
        std::size_t position;
    } cases[] = {
        {"the last byte", with_byte(std::string(50, 'a'), 49, 26), 49},
        {"the fourth of ten", with_byte("0123456789", 3, 26), 3},
        {"200 bytes before the end: not looked at", with_byte(filler, 100, 26), 300},
        {"the first of the last 128", with_byte(filler, 300 - 128, 26), 300 - 128},
        {"the one before them", with_byte(filler, 300 - 129, 26), 300},
        {"the first of two", with_byte(with_byte(filler, 280, 26), 250, 26), 250},
        {"the first byte of a short file", with_byte(std::string(20, 'b'), 0, 26), 0},
        {"no mark", std::string(40, 'c'), 40},
        {"an empty file", "", 0},
        {"a long tail stays behind the record", with_byte(filler, 190, 26), 190},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.content = c.old;
        disk.read_piece = 7;  // the tail comes in pieces: it is read whole all the same
        {
            DiskRecordFile file(std::make_unique<FakeSystemFile>(disk));
            EXPECT_EQ(file.write_position(), c.position);
            file.write_bytes(RECORD);
            file.close();
        }
        std::string expected = c.old;
        expected.resize(std::max(expected.size(), c.position + RECORD.size()));
        expected.replace(c.position, RECORD.size(), RECORD);
        EXPECT_EQ(disk.content, expected);
        expect_let_go(disk);
    }
}

struct FailureCase {
    const char* name;
    std::string old;
    std::string failing_call;
    int error;
    std::size_t partial;
    std::string outcome;
};

// A write-out that fails puts the file back as it was, the bytes the record overwrote at a mark
// included, and flushes that too; then the record is reported lost with the failure's error.
TEST(RecordFile, AFailedWriteOutPutsTheFileBack) {
    const std::string marked = "old\x1A" + std::string(60, 't');
    const std::vector<FailureCase> cases = {
        {"the disk full at the end, part of the record in", "old", "append", fake_error::DISK_FULL, 50, "Disk full"},
        {"the disk full at the end, nothing in", "old", "append", fake_error::DISK_FULL, 0, "Disk full"},
        {"the flush at the end fails", "old", "flush", fake_error::DEVICE, 0, "Device I/O error"},
        {"the disk full at the mark, part of the record in", marked, "write", fake_error::DISK_FULL, 50, "Disk full"},
        {"the disk full at the mark, past the old end", marked, "write", fake_error::DISK_FULL, 70, "Disk full"},
        {"the flush at the mark fails", marked, "flush", fake_error::DEVICE, 0, "Device I/O error"},
        {"a refusal with the other meaning at the write-out", "old", "append", fake_error::DENIED, 10, "Permission denied"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.content = c.old;
        disk.read_piece = 7;
        disk.failing_call = c.failing_call;
        disk.failing_error = c.error;
        disk.partial = c.partial;
        EXPECT_EQ(write_record(disk), c.outcome);
        EXPECT_EQ(disk.content, c.old);
        const std::string log = disk.log;
        const bool changed = c.partial > 0 || c.failing_call == "flush";
        if (changed) {
            EXPECT_TRUE(log.ends_with("flush;close;")) << "the way back is flushed too: " << log;
        }
        expect_let_go(disk);
    }
}

// The refusals of the opening, each with its meaning there; nothing is left open.
TEST(RecordFile, ARefusedOpeningIsItsErrorAndLeavesNothingOpen) {
    const struct {
        const char* call;
        int error;
        std::string outcome;
    } cases[] = {
        {"open", fake_error::DENIED, "Path/File access error"},
        {"open", fake_error::DEVICE, "Device I/O error"},
        {"open", 999, "Path/File access error"},  // a number the table lacks
        {"lock", fake_error::DEVICE, "Device I/O error"},
        {"examine", fake_error::DENIED, "Path/File access error"},
        {"read", fake_error::DEVICE, "Device I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
        FakeDisk disk;
        disk.content = "old";
        disk.failing_call = c.call;
        disk.failing_error = c.error;
        EXPECT_EQ(write_record(disk), c.outcome);
        EXPECT_EQ(disk.content, "old");
        expect_let_go(disk);
    }
}

// Another program appends without the lock at the moment the record goes out: before the write,
// after part of it, after all of it. Its bytes are never overwritten nor cut; the record's own
// bytes go back where nothing follows them, and stay where another writer's bytes follow.
TEST(RecordFile, AnotherProgramsBytesAreNeitherOverwrittenNorCut) {
    const std::string foreign = "a foreign line\n";
    const std::string marked = "old\x1A" + std::string(30, 't');
    const struct {
        const char* name;
        std::string old;
        int at;                   // before this write (from 1); 0: before the flush
        std::size_t short_first;  // the first write took only these bytes
        std::string failing_call;
        int failing_attempt;
        int error;
        std::string outcome;
        std::string content;
    } cases[] = {
        {"before the write", "old", 1, 0, "", 1, 0, "written", "old" + foreign + RECORD},
        {"into an empty file", "", 1, 0, "", 1, 0, "written", foreign + RECORD},
        {"after part of the record", "old", 2, 20, "", 1, 0, "written", "old" + RECORD.substr(0, 20) + foreign + RECORD.substr(20)},
        {"before a write that fails", "old", 1, 0, "append", 1, fake_error::DISK_FULL, "Disk full", "old" + foreign},
        {"after 20 bytes, then the disk full", "old", 2, 20, "append", 2, fake_error::DISK_FULL, "Disk full",
         "old" + RECORD.substr(0, 20) + foreign},
        {"after the record, then the flush fails", "old", 0, 0, "flush", 1, fake_error::DEVICE, "Device I/O error",
         "old" + RECORD + foreign},
        {"after 50 bytes at the mark, then the disk full", marked, 2, 50, "write", 2, fake_error::DISK_FULL,
         "Disk full", "old" + RECORD.substr(0, 50) + foreign},
        {"before a write at the mark that fails", marked, 1, 0, "write", 1, fake_error::DISK_FULL, "Disk full",
         marked + foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.content = c.old;
        disk.foreign = foreign;
        disk.foreign_at = c.at;
        disk.short_first = c.short_first;
        disk.failing_call = c.failing_call;
        disk.failing_attempt = c.failing_attempt;
        disk.failing_error = c.error;
        EXPECT_EQ(write_record(disk), c.outcome);
        EXPECT_EQ(disk.content, c.content);
        expect_let_go(disk);
    }
}

// Once the record is on the disk the name must still lead to its file: a file deleted or renamed
// away meanwhile by a program that did not wait gets the record taken back, reported lost.
TEST(RecordFile, ARecordInAFileThatLostItsNameIsTakenBackAndLost) {
    for (const std::string& old : {std::string("old"), "old\x1A" + std::string(30, 't')}) {
        SCOPED_TRACE(old.size() > 3 ? "at the mark" : "at the end");
        FakeDisk disk;
        disk.content = old;
        disk.unnamed_once_written = true;
        EXPECT_EQ(write_record(disk), "Path not found");
        EXPECT_EQ(disk.content, old);
        expect_let_go(disk);
    }
}

// The store builds each record's file in its own place over one system file, made at the first
// record: a refused opening leaves it ready for the next record, and a record still held when
// the next one opens goes out first.
TEST(RecordFile, TheStoreWritesRecordAfterRecordThroughOneSystemFile) {
    FakeDisk disk;
    int made = 0;
    DiskResultsStore store([&] {
        ++made;
        return std::make_unique<FakeSystemFile>(disk);
    });
    EXPECT_EQ(made, 0);
    RecordFile& first = store.open_for_record();
    first.write_bytes(RECORD);
    first.close();
    disk.failing_call = "open";
    disk.failing_attempt = 1;
    disk.failing_error = fake_error::DEVICE;
    EXPECT_THROW(store.open_for_record(), RunTimeError);
    store.open_for_record().write_bytes(RECORD);  // held, not closed
    RecordFile& third = store.open_for_record();
    EXPECT_EQ(disk.content, RECORD + RECORD) << "the held record went out first";
    third.write_bytes(RECORD);
    third.close();
    EXPECT_EQ(disk.content, RECORD + RECORD + RECORD);
    EXPECT_EQ(made, 1);
    expect_let_go(disk);
}

}  // namespace
}  // namespace zandrel
