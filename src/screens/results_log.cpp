// The results log: opening RESULTS.TXT, writing a record to it, closing it.
#include "screens/results_log.hpp"

#include <utility>

namespace zandrel {

ResultsLog::~ResultsLog() {
    if (!file_) return;
    try {
        file_->close();
    } catch (...) {
        // The file is already put back and closed; there is nobody left to tell.
    }
}

void ResultsLog::append_record(std::string_view record) {
    close_all();  // one record at a time: a record still held goes out first
    try {
        file_ = &store_.open_for_record();
    } catch (const RunTimeError& error) {
        note_lost(error);
        throw;
    }
    try {
        file_->write_bytes(record);
    } catch (...) {
        // Half a record never reaches the disk.
        std::exchange(file_, nullptr)->discard();
        throw;
    }
}

void ResultsLog::close_all() {
    if (!file_) return;
    try {
        std::exchange(file_, nullptr)->close();
    } catch (const RunTimeError& error) {
        note_lost(error);
        throw;
    }
}

void ResultsLog::note_lost(const RunTimeError& error) {
    ++records_lost_;
    if (on_record_lost_) on_record_lost_(error);
}

}  // namespace zandrel
