// Finding the program's own files from the folder of the running executable.
#include "runtime/program_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace zandrel {

// Finds a program file by turning the executable's link into a folder, the folder into candidate
// paths, and those into the first regular file. Failure travels as an empty value: no folder gives
// no candidates, and no candidates give an empty path.
std::string program_directory() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos) return {};
    // A program directly in the root keeps its slash: "/zandrel" gives "/", while
    // "/usr/bin/zandrel" gives "/usr/bin".
    buffer.resize(slash == 0 ? 1 : slash);
    return buffer;
}

std::vector<std::string> program_file_candidates(std::string_view program_folder, std::string_view installed_folder,
                                                 std::string_view name) {
    if (program_folder.empty()) return {};
    const std::filesystem::path folder(program_folder);
    std::vector<std::string> candidates;
    if (!installed_folder.empty())
        candidates.push_back((folder / installed_folder / name).lexically_normal().string());
    std::string beside = (folder / name).lexically_normal().string();
    // An installed folder of "." normalises to this same path, which is then listed once.
    if (candidates.empty() || candidates.front() != beside) candidates.push_back(std::move(beside));
    return candidates;
}

std::string first_regular_file(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
    }
    return {};
}

}  // namespace zandrel
