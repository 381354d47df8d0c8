// The file-system calls of the interpreter layer: stat, access, the directory, getcwd, unlink.
#include "posix_calls/files.hpp"

#include <climits>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zandrel {
namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

bool path_exists(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0;
}

bool is_directory(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_executable_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> directory_entries(const char* directory) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, DirectoryCloser> opened(::opendir(directory));
    if (!opened) return names;
    while (const dirent* entry = ::readdir(opened.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

std::string current_directory() {
    char directory[PATH_MAX];
    if (::getcwd(directory, sizeof directory) == nullptr) return {};
    return directory;
}

bool remove_file(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace zandrel
