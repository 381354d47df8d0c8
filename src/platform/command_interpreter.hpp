// The seam to the command interpreter: run one command line as a waited-for child, with the
// terminal handed over to it and taken back afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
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
    // A data file of the program (the help file) as a command line names it: `name` alone when the
    // current directory has it, in any case of its name, as the interpreter matches names; else
    // the full path of the program's installed copy; nothing when there is neither.
    virtual std::optional<std::string> locate_program_file(std::string_view name) = 0;
};

}  // namespace zandrel
