// What a record that could not be written is told as: a line for standard error, where a script
// hears of it, and a notice for the screen's bottom row, which names a file another program kept
// for the whole wait as the likely cause.
#pragma once

#include <string>

#include "base/run_time_error.hpp"
#include "platform/results_store.hpp"

namespace zandrel {

inline std::string lost_record_report(const RunTimeError& error) {
    return "RESULTS.TXT: could not be written: " + std::string(error.what());
}

inline std::string lost_record_notice(const RunTimeError& error) {
    const bool in_use = dynamic_cast<const ResultsFileInUse*>(&error) != nullptr;
    return "RESULTS.TXT could not be written: " +
           (in_use ? std::string("it may be open in another program") : std::string(error.what()));
}

}  // namespace zandrel
