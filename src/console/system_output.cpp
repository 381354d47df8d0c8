// Writing the program's last words to the screen or to a redirected standard output.
#include "console/system_output.hpp"

namespace zandrel {

void SystemOutput::write(std::string_view text) {
    if (MessageStream* out = console_.messages()) {
        out->write(text);
    } else {
        console_.screen().teletype_write(text);
    }
}

void SystemOutput::line_end() {
    if (MessageStream* out = console_.messages()) {
        out->line_end();
    } else {
        console_.screen().teletype_line_end();
    }
}

void SystemOutput::flush() { console_.present(); }

}  // namespace zandrel
