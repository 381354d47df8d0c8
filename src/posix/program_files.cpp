// Finding the program's own files from the folder of the running executable.
#include "posix/program_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "build_configuration.hpp"

namespace zandrel {
namespace {

// Folds ASCII a to z only, whatever the locale; bytes of 128 and above stay as they are, so
// accented UTF-8 letters match only in the same case.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::string program_directory() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path short without an error and adds no terminator, so a result that
    // fills the buffer counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos) return {};
    // A program directly in the root keeps its slash: "/prog" gives "/", while "/usr/bin/prog"
    // gives "/usr/bin".
    buffer.resize(slash == 0 ? 1 : slash);
    return buffer;
}

std::vector<std::string> program_file_candidates(std::string_view program_folder,
                                                 std::string_view installed_folder, std::string_view name) {
    if (program_folder.empty()) return {};
    const std::filesystem::path folder(program_folder);
    std::vector<std::string> candidates;
    if (!installed_folder.empty())
        candidates.push_back((folder / installed_folder / name).lexically_normal().string());
    std::string beside = (folder / name).lexically_normal().string();
    // An installed folder of "." normalises to the same path as the program's folder, which is
    // then listed once.
    if (candidates.empty() || candidates.front() != beside) candidates.push_back(std::move(beside));
    return candidates;
}

std::string first_regular_file(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        struct stat status {};
        // stat follows symbolic links, so a link to a regular file counts and a dangling one does
        // not.
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
    }
    return {};
}

bool in_current_directory(std::string_view name) {
    struct stat status {};
    // The exact spelling is tried first, which saves reading the directory; lstat lets even a
    // dangling link count as an entry.
    if (::lstat(std::string(name).c_str(), &status) == 0) return true;
    std::error_code error;
    // A directory that cannot be opened gives an empty range, and the answer is then false.
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        if (same_letters(entry.path().filename().native(), name)) return true;
    }
    return false;
}

std::optional<std::string> locate_program_file(std::string_view name,
                                               const std::vector<std::string>& copies) {
    if (in_current_directory(name)) return std::string(name);
    std::string copy = first_regular_file(copies);
    if (copy.empty()) return std::nullopt;
    return copy;
}

std::vector<std::string> installed_data_files(std::string_view name) {
    // An unknown program folder gives an empty list, from which locate_program_file can find no
    // copy.
    return program_file_candidates(program_directory(), build::BIN_TO_DATA, name);
}

}  // namespace zandrel
