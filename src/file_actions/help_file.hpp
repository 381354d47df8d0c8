// Which help file the help action opens: the one in the current directory, else the installed copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

inline constexpr std::string_view HELP_FILE_NAME = "ZANDREL.TXT";
// The help action's own words when there is no help file to open anywhere.
inline constexpr std::string_view HELP_FILE_MISSING =
    "Help file ZANDREL.TXT not found, neither here nor with the installed program";

// The current directory has an entry named ZANDREL.TXT in any mix of cases, as the interpreter
// matches file names.
bool help_file_in_current_directory();

// Where the running program's own copy of the help file may be, best first: the install layout's
// data folder, then beside the program (a build folder).
std::vector<std::string> installed_help_files();

// The command line that opens the help file: HELP_COMMAND when the current directory has one;
// else "EDIT.COM " and the first of `copies` that is a regular file and that a command line can
// carry (no blank in its path, at most MAX_COMMAND_LINE characters in all). Empty when there is
// none: nothing is run, so that no editor makes an empty help file.
std::string help_command_line(const std::vector<std::string>& copies);

}  // namespace zandrel
