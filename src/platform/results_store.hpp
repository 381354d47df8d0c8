// The seam to the results file: open RESULTS.TXT for one record, which reaches the disk durably
// when it is closed.
#pragma once

#include <memory>
#include <string_view>

#include "base/run_time_error.hpp"

namespace zandrel {

// One record's hold on the results file. The bytes written are held until close().
class RecordFile {
public:
    virtual ~RecordFile() = default;
    // Adds `bytes` to what is held, unchanged (CR LF line ends are the record's own).
    virtual void write_bytes(std::string_view bytes) = 0;
    // Writes out what is held, flushes it to the disk and closes. A write-out that fails puts the
    // file back as it was before the record, closes and forgets it, and only then raises its
    // run-time error. Does nothing when already closed.
    virtual void close() = 0;
    // Closes without writing anything; what is held is dropped.
    virtual void discard() noexcept = 0;
};

// The opening's refusal when the file stayed taken for the whole wait: another program holds it
// open or locked (a spreadsheet that opened it without sharing, another instance).
class ResultsFileInUse final : public RunTimeError {
public:
    ResultsFileInUse() noexcept : RunTimeError(ErrorCode::PermissionDenied) {}
};

// Where records go: RESULTS.TXT in the current directory.
class ResultsStore {
public:
    virtual ~ResultsStore() = default;
    // Opens the file (creating it when missing) and finds where the record goes; raises the
    // run-time error of a refusal (ResultsFileInUse for a wait that ran out), leaving no file open.
    // The record file is the store's, valid until the next opening; a record still held when it
    // comes is written out first, its failure swallowed.
    virtual RecordFile& open_for_record() = 0;
};

}  // namespace zandrel
