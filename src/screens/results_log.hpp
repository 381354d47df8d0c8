// The results log: each completed conversion appends one four-line record to RESULTS.TXT.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/run_time_error.hpp"
#include "platform/results_store.hpp"

namespace zandrel {

// Owns the results file while a record waits in it to be written out: from append_record to the
// next close_all (the program-wide reset, or the end of the program).
class ResultsLog {
public:
    explicit ResultsLog(ResultsStore& store) : store_(store) {}
    ResultsLog(const ResultsLog&) = delete;
    ResultsLog& operator=(const ResultsLog&) = delete;
    // An open file is written out, a failure swallowed: a destructor never throws.
    ~ResultsLog();

    // Opens the file and writes `record` to it, the bytes of one record as record_text makes them
    // (base/record_text): the three labelled lines and an empty line. The record stays buffered
    // until close_all. Raises the run-time error of an opening that fails; nothing is then logged.
    void append_record(std::string_view record);

    // Closes the open file, which puts its record on the disk. A failure is raised only after the
    // file has been put back as it was, closed and forgotten.
    void close_all();

    bool has_open_file() const { return file_ != nullptr; }

    // Records that a refused opening or a failed write-out kept off the disk, in this run.
    std::size_t records_lost() const { return records_lost_; }
    // Told of each lost record, with the run-time error that is raised for it.
    void on_record_lost(std::function<void(const RunTimeError&)> listener) {
        on_record_lost_ = std::move(listener);
    }

private:
    void note_lost(const RunTimeError& error);

    ResultsStore& store_;
    RecordFile* file_ = nullptr;  // the store's, while a record waits in it
    std::size_t records_lost_ = 0;
    std::function<void(const RunTimeError&)> on_record_lost_;
};

}  // namespace zandrel
