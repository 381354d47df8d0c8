// The operating system's console output: where the fatal error report, "*Break*" and the
// end-of-program notice go.
#pragma once

#include <string_view>

#include "console/console.hpp"

namespace zandrel {

// On the screen it writes at the cursor over all 25 rows, outside the text window's rules; with
// standard output redirected it writes to standard output.
class SystemOutput {
public:
    explicit SystemOutput(Console& console) : console_(console) {}
    void write(std::string_view text);
    void line_end();
    void flush();

private:
    Console& console_;
};

}  // namespace zandrel
