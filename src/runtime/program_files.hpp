// Where the program's own files are: in the installed layout relative to the running program, or
// beside it in a build folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// The folder of the running executable (/proc/self/exe, symbolic links resolved); empty when it
// cannot be read.
std::string program_directory();

// The places a file of the program may be, best first: `installed_folder` (relative to
// `program_folder`, as the install layout puts it), then `program_folder` itself (a build
// folder). Paths are lexically normal ("/usr/bin/../share" is "/usr/share"). Nothing when
// `program_folder` is empty.
std::vector<std::string> program_file_candidates(std::string_view program_folder, std::string_view installed_folder,
                                                 std::string_view name);

// The first candidate that is an existing regular file, or empty.
std::string first_regular_file(const std::vector<std::string>& candidates);

}  // namespace zandrel
