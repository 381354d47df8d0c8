// The help file: looked for in the current directory, then where the program's files are installed.
#include "file_actions/help_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "build_configuration.hpp"
#include "file_actions/command_runner.hpp"
#include "file_actions/file_actions.hpp"
#include "runtime/program_files.hpp"

namespace zandrel {
namespace {

// The trailing blank separates word and path, and its size counts in the length check.
constexpr std::string_view EDIT_COMMAND_WORD = "EDIT.COM ";

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal takes its length from a alone and would read
    // past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool fits_command_line(std::string_view path) {
    return path.find_first_of(" \t") == std::string_view::npos &&
           EDIT_COMMAND_WORD.size() + path.size() <= MAX_COMMAND_LINE;
}

}  // namespace

bool help_file_in_current_directory() {
    struct stat status {};
    // lstat does not follow links, so a link whose target is gone still counts as an entry. An
    // exact match spares the scan.
    if (::lstat(std::string(HELP_FILE_NAME).c_str(), &status) == 0) return true;
    std::error_code error;
    // With an error code passed, a directory that cannot be opened gives an empty range, hence
    // false.
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        if (same_letters(entry.path().filename().native(), HELP_FILE_NAME)) return true;
    }
    return false;
}

std::vector<std::string> installed_help_files() {
    return program_file_candidates(program_directory(), build::BIN_TO_DATA, HELP_FILE_NAME);
}

std::string help_command_line(const std::vector<std::string>& copies) {
    if (help_file_in_current_directory()) return HELP_COMMAND;
    for (const std::string& path : copies) {
        // Each path is tested by itself, so an unusable copy gives way to the next one.
        if (fits_command_line(path) && !first_regular_file({path}).empty())
            return std::string(EDIT_COMMAND_WORD) + path;
    }
    return {};
}

}  // namespace zandrel
