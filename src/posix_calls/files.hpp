// The file system as zandrel-command asks it: does a name exist, what is it, what does a
// directory hold, where are we, delete a file under its lock.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Equal under ASCII case folding, as the interpreter compares command words and DOS file names
// with the names on the disk.
bool same_letters(std::string_view a, std::string_view b);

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
// How a deletion under the lock ended.
enum class Removal { Removed, Missing, Refused };

// Deletes the file while holding the exclusive lock (flock) the program's instances take on it
// while they write a record, so that none of them is writing when the file goes; an instance that
// waited for it meanwhile finds the file gone and opens a new one. The lock is waited for within
// `lock_wait`, and not at all where the file system keeps no locks. Only the file that was opened
// and waited for is deleted: when the name has come to lead to another file meanwhile (renamed
// away, created anew), that one is opened and waited for instead, within the same wait. A symbolic
// link is deleted as it is; no writer holds a link. Missing when the name has gone; Refused when
// the file cannot be opened or the system refuses the deletion.
Removal remove_file_under_lock(const std::string& name, std::chrono::milliseconds lock_wait);

}  // namespace zandrel
