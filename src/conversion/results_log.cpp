// The results log: opening RESULTS.TXT, writing a record through the console, closing it.
#include "conversion/results_log.hpp"

#include "console/console.hpp"

namespace zandrel {

ResultsLog::ResultsLog(FileSystemCalls& calls) : calls_(calls) {}

void ResultsLog::append_record(Console& console, float value, float msb, float lsb) {
    close_all();  // one record at a time: a record still held goes out first
    try {
        file_.emplace(calls_);
    } catch (const RunTimeError& error) {
        note_lost(error);
        throw;
    }
    ResultsFile& file = *file_;
    try {
        console.print_text("Actual NRPN Value =", to_file(file));
        console.print_number_line(value, to_file(file));
        console.print_text("Data Entry MSB # =", to_file(file));
        console.print_number_line(msb, to_file(file));
        console.print_text("Data Entry LSB # =", to_file(file));
        console.print_number_line(lsb, to_file(file));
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
