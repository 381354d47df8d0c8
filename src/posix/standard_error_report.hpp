// Whether standard error is the terminal the screen is drawn on.
#pragma once

namespace zandrel {

// Standard error is the terminal the screen is drawn on (so that a line there would break the
// screen): `screen_shown` says whether a screen is drawn at all, on standard output when that is a
// terminal, else on the controlling terminal.
bool standard_error_shows_the_screen(bool screen_shown);

}  // namespace zandrel
