// Where the program's own files are: in the installed layout relative to the running program, or
// beside it in a build folder; and the program's data files as a command line names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_files.hpp"

namespace zandrel {

// The folder of the running executable (/proc/self/exe, symbolic links resolved); empty when it
// cannot be read.
std::string program_directory();

// The places a file of the program may be, best first: `installed_folder` (relative to
// `program_folder`, as the install layout puts it), then `program_folder` itself (a build
// folder). Paths are lexically normal ("/usr/bin/../share" is "/usr/share"). Nothing when
// `program_folder` is empty.
std::vector<std::string> program_file_candidates(std::string_view program_folder,
                                                 std::string_view installed_folder, std::string_view name);

// `path` with its symbolic links resolved, when only root and the user can change what it leads
// to: it is a regular file, and it and every folder on its way belong to root or the user and
// cannot be written by group or others. A folder that anyone may write to counts where it has the
// sticky bit (a shared /tmp): there only the owner of what lies below it may rename that. Empty
// otherwise: another user could have planted the file, or could swap it.
std::string trusted_file(const std::string& path);

// The first candidate that trusted_file takes, resolved; empty when there is none.
std::string first_trusted_file(const std::vector<std::string>& candidates);

// The current directory has an entry named `name` in any mix of cases, as the interpreter matches
// file names.
bool in_current_directory(std::string_view name);

// A data file of the program as a command line names it: `name` alone when the current directory
// has it (in_current_directory), else the full path of the first of `copies` that trusted_file
// takes; nothing when there is neither.
std::optional<std::string> locate_program_file(std::string_view name, const std::vector<std::string>& copies);

// The running program's own copies of a data file: the install layout's data folder, then beside
// the program.
std::vector<std::string> installed_data_files(std::string_view name);

// The program's data files on POSIX: the current directory's file, else the copy in the install
// layout's data folder or beside the program, by its full path whatever the room.
class InstalledProgramFiles final : public ProgramFiles {
public:
    ProgramFile locate(std::string_view name, std::size_t room) override;
};

}  // namespace zandrel
