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

// A data file of the program (the help file) as the command lines can name it.
struct ProgramFile {
    bool found = false;  // the current directory or the installed program has it
    // The file as a command line's word; empty when it is found but no word can carry its path.
    std::string word;
};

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
    // the path of the program's installed copy, in a form of at most `room` characters where the
    // system has a shorter one than the full path; not found when there is neither.
    virtual ProgramFile locate_program_file(std::string_view name, std::size_t room) = 0;
};

}  // namespace zandrel
