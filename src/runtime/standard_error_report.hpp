// Plain lines on standard error for whoever runs the program from a script: what went wrong.
#pragma once

#include <string_view>

#include "runtime/run_time_error.hpp"

namespace zandrel {

// Standard error is the terminal the screen is drawn on (so that a line there would break the
// screen): `screen_shown` says whether a screen is drawn at all, on standard output when that is a
// terminal, else on the controlling terminal.
bool standard_error_shows_the_screen(bool screen_shown);

// One line per failure, "zandrel: " and what went wrong; silent when standard error shows the
// screen, and a regular run writes nothing at all.
class StandardErrorReport {
public:
    explicit StandardErrorReport(bool enabled) : enabled_(enabled) {}

    // "zandrel: RESULTS.TXT: could not be written: Disk full"
    void record_not_written(ErrorCode code) const;
    // "zandrel: " and the fatal error report's text.
    void fatal_error(std::string_view report) const;

private:
    void line(std::string_view what) const;

    bool enabled_;
};

}  // namespace zandrel
