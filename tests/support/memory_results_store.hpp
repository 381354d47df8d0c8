// A ResultsStore for tests: RESULTS.TXT in memory, with the refusals and failed write-outs a test
// asks for, and every record that reached the "disk".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_time_error.hpp"
#include "platform/results_store.hpp"

namespace zandrel::testing {

class MemoryResultsStore final : public ResultsStore {
public:
    // Opening creates the file when it is missing; a refusal leaves no file open.
    RecordFile& open_for_record() override;

    // The next opening is refused with `code`, once.
    void refuse_next_opening(ErrorCode code) { refusal_ = code; }
    // The next write-out fails with `code`, once: the file stays as it was before the record.
    void fail_next_write_out(ErrorCode code) { write_out_failure_ = code; }

    bool exists() const { return exists_; }
    // The file as a program that read it now would find it.
    const std::string& contents() const { return contents_; }
    // Each record written out, in order.
    const std::vector<std::string>& records() const { return records_; }
    // Record files open now (held, not yet closed or discarded).
    int open_files() const { return open_files_; }
    // As a deletion by another program: the file and what it held are gone (a record still held
    // open is written out to the file that was deleted, as on POSIX: it is in records() alone).
    void remove() {
        exists_ = false;
        contents_.clear();
    }

private:
    friend class MemoryRecordFile;

    // Puts `record` on the "disk", or raises the failure a test asked for.
    void write_out(const std::string& record) {
        if (std::optional<ErrorCode> failure = std::exchange(write_out_failure_, std::nullopt))
            throw RunTimeError(*failure);
        if (exists_) contents_ += record;
        records_.push_back(record);
    }

    std::optional<ErrorCode> refusal_;
    std::optional<ErrorCode> write_out_failure_;
    bool exists_ = false;
    std::string contents_;
    std::vector<std::string> records_;
    int open_files_ = 0;
    std::unique_ptr<class MemoryRecordFile> record_;  // the one record file, made anew at each opening
};

// One record's hold on the in-memory file: the bytes are held until close(), as on a disk.
class MemoryRecordFile final : public RecordFile {
public:
    explicit MemoryRecordFile(MemoryResultsStore& store) : store_(store) { ++store_.open_files_; }
    MemoryRecordFile(const MemoryRecordFile&) = delete;
    MemoryRecordFile& operator=(const MemoryRecordFile&) = delete;
    // Writes out what is held, as close() does, but swallows a failure, as the real file does.
    ~MemoryRecordFile() override {
        try {
            close();
        } catch (const RunTimeError&) {}
    }

    void write_bytes(std::string_view bytes) override { held_ += bytes; }
    void close() override {
        if (closed_) return;
        closed_ = true;
        --store_.open_files_;
        store_.write_out(held_);
    }
    void discard() noexcept override {
        if (closed_) return;
        closed_ = true;
        --store_.open_files_;
        held_.clear();
    }

private:
    MemoryResultsStore& store_;
    std::string held_;
    bool closed_ = false;
};

inline RecordFile& MemoryResultsStore::open_for_record() {
    if (std::optional<ErrorCode> refusal = std::exchange(refusal_, std::nullopt))
        throw RunTimeError(*refusal);
    exists_ = true;
    record_.reset();  // a record still held goes out first
    record_ = std::make_unique<MemoryRecordFile>(*this);
    return *record_;
}

}  // namespace zandrel::testing
