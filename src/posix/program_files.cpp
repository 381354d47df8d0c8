// Finding the program's own files from the folder of the running executable.
#include "posix/program_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "build_configuration.hpp"
#include "posix_calls/files.hpp"

namespace zandrel {

// Finds a data file in the current directory or, failing that, among copies placed relative to the
// running executable. InstalledProgramFiles::locate builds the candidate paths from the
// executable's folder, and locate_program_file looks at them only when the current directory has
// no match. The helpers report failure as an empty string or list, so an unreadable executable
// path leaves no candidates and only the current directory can supply the file. Nothing is cached
// between lookups.
std::string program_directory() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a result that fills all 4096 bytes counts as
    // cut off.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/app" becomes "/usr/bin", while "/app" keeps its slash and becomes "/".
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
    // An installed folder of "." normalises to the same path as the one beside the program, which
    // is then listed once.
    if (candidates.empty() || candidates.front() != beside) candidates.push_back(std::move(beside));
    return candidates;
}

namespace {

// Belongs to root or the user, and no one else may change it.
bool owned_and_kept(const struct stat& status) {
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::string trusted_file(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return {};
    struct stat status {};
    if (::lstat(resolved.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    // For "/usr/share/x" this checks the file, "/usr/share", "/usr" and "/". The path is
    // canonical, hence absolute, so the walk ends at the root.
    for (std::filesystem::path step = resolved;; step = step.parent_path()) {
        if (::lstat(step.c_str(), &status) != 0 || !owned_and_kept(status)) return {};
        if (step == step.root_path()) return resolved.string();
    }
}

std::string first_trusted_file(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        if (std::string trusted = trusted_file(path); !trusted.empty()) return trusted;
    }
    return {};
}

bool in_current_directory(std::string_view name) {
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link also counts as an entry. The slower
    // scan below is needed only for names that differ in case.
    if (::lstat(std::string(name).c_str(), &status) == 0) return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        if (same_letters(entry.path().filename().native(), name)) return true;
    }
    return false;
}

std::optional<std::string> locate_program_file(std::string_view name,
                                               const std::vector<std::string>& copies) {
    if (in_current_directory(name)) return std::string(name);
    std::string copy = first_trusted_file(copies);
    if (copy.empty()) return std::nullopt;
    return copy;
}

std::vector<std::string> installed_data_files(std::string_view name) {
    return program_file_candidates(program_directory(), build::BIN_TO_DATA, name);
}

ProgramFile InstalledProgramFiles::locate(std::string_view name, std::size_t /*room*/) {
    std::optional<std::string> path = locate_program_file(name, installed_data_files(name));
    if (!path) return {};
    return {true, std::move(*path)};
}

}  // namespace zandrel
