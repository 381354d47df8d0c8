// The results log: each completed conversion appends one four-line record to RESULTS.TXT.
#pragma once

#include <optional>

#include "conversion/results_file.hpp"

namespace zandrel {

class Console;

// Owns the results file while a record waits in it to be written out: from append_record to the
// next close_all (the program-wide reset, or the end of the program).
class ResultsLog {
public:
    explicit ResultsLog(FileSystemCalls& calls = system_file_calls());
    ResultsLog(const ResultsLog&) = delete;
    ResultsLog& operator=(const ResultsLog&) = delete;
    ~ResultsLog() = default;  // an open file writes itself out on destruction, errors swallowed

    // Opens the file and writes the record through the console's output operations, aimed at the
    // file: the three labelled lines and an empty line. The record stays buffered until
    // close_all. Raises the run-time error of an opening that fails; nothing is then logged.
    void append_record(Console& console, float value, float msb, float lsb);

    // Closes the open file, which puts its record on the disk. A failure is raised only after the
    // file has been put back as it was, closed and forgotten.
    void close_all();

    bool has_open_file() const { return file_.has_value(); }

private:
    FileSystemCalls& calls_;
    std::optional<ResultsFile> file_;
};

}  // namespace zandrel
