// The seam to the program's own data files (the help file): where one is, as a command line can
// name it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandrel {

// A data file of the program (the help file) as the command lines can name it.
struct ProgramFile {
    bool found = false;  // the current directory or the installed program has it
    // The file as a command line's word; empty when it is found but no word can carry its path.
    std::string word;
};

class ProgramFiles {
public:
    virtual ~ProgramFiles() = default;
    // A data file of the program as a command line names it: `name` alone when the current
    // directory has it, in any case of its name, as the interpreter matches names; else the path
    // of the program's installed copy, in a form of at most `room` characters where the system has
    // a shorter one than the full path; not found when there is neither.
    virtual ProgramFile locate(std::string_view name, std::size_t room) = 0;
};

}  // namespace zandrel
