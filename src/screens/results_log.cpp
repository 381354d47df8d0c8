// The results log: opening RESULTS.TXT, writing a record through the console, closing it.
#include "screens/results_log.hpp"

#include "base/record_text.hpp"
#include "console/console.hpp"

namespace zandrel {

void print_result_lines(Console& console, float value, float msb, float lsb, OutputTarget target) {
    for (const ResultLine& line : result_lines(value, msb, lsb)) {
        console.print_text(line.label, target);
        console.print_number_line(line.value, target);
    }
}

void ResultsLog::append_record(Console& console, float value, float msb, float lsb) {
    close_all();  // one record at a time: a record still held goes out first
    try {
        file_ = store_.open_for_record();
    } catch (const RunTimeError& error) {
        note_lost(error);
        throw;
    }
    RecordFile& file = *file_;
    try {
        print_result_lines(console, value, msb, lsb, to_file(file));
        console.print_line("", to_file(file));
    } catch (...) {
        // Half a record never reaches the disk.
        file.discard();
        file_.reset();
        throw;
    }
}

void ResultsLog::close_all() {
    if (!file_) return;
    try {
        file_->close();
    } catch (const RunTimeError& error) {
        file_.reset();
        note_lost(error);
        throw;
    } catch (...) {
        file_.reset();
        throw;
    }
    file_.reset();
}

void ResultsLog::note_lost(const RunTimeError& error) {
    ++records_lost_;
    if (on_record_lost_) on_record_lost_(error.code());
}

}  // namespace zandrel
