// The seam to the command interpreter: run one command line as a waited-for child, with the
// terminal handed over to it and taken back afterwards.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/screen_model.hpp"

namespace zandrel {

// The longest command line the interpreter's command tail can carry.
inline constexpr std::size_t MAX_COMMAND_LINE = 124;

class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Carries out `command_line` and returns when it is done, with the interpreter's exit status
    // (0: the command succeeded). `screen` is presented before the start, and its cursor follows
    // the child's output after the return. Raises "Illegal function call" for a line over
    // MAX_COMMAND_LINE characters or an interpreter that cannot be started, "Out of memory" when
    // memory is short.
    virtual int run_command(std::string_view command_line, ScreenModel& screen) = 0;
};

}  // namespace zandrel
