// Plain lines on standard error for whoever runs the program from a script: what went wrong.
#pragma once

#include <string_view>

namespace zandrel {

// Standard error is the terminal the screen is drawn on (so that a line there would break the
// screen): `screen_shown` says whether a screen is drawn at all, on standard output when that is a
// terminal, else on the controlling terminal.
bool standard_error_shows_the_screen(bool screen_shown);

// One line per failure, "zandrel: " and what went wrong; silent when standard error shows the
// screen.
class StandardErrorReport {
public:
    explicit StandardErrorReport(bool enabled) : enabled_(enabled) {}
    void line(std::string_view what) const;

private:
    bool enabled_;
};

}  // namespace zandrel
