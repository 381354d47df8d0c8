// The file system as the interpreter layer asks it: does a name exist, what is it, what does a
// directory hold, where are we, delete a file.
#pragma once

#include <string>
#include <vector>

namespace zandrel {

// The name is there, whatever it is (a dangling symbolic link counts).
bool path_exists(const std::string& name);
// The name leads to a directory.
bool is_directory(const std::string& name);
// The name leads to a regular file this process may execute.
bool is_executable_file(const std::string& path);
// The names in `directory`, without "." and "..", in the order the system gives them; empty
// when it cannot be read.
std::vector<std::string> directory_entries(const char* directory);
// The current directory's absolute path; empty when the system cannot say.
std::string current_directory();
// Deletes the file; false when the system refuses.
bool remove_file(const std::string& name);

}  // namespace zandrel
