// The supplied programs' folder and the interpreter's environment with it on PATH.
#include "windows/supplied_programs.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "windows/program_files.hpp"

namespace zandrel {
namespace {

// Builds the environment for the interpreter: the program's own block is split at its NULs, each
// PATH entry gets the supplied folder at its end (or a new PATH entry goes in where there was
// none), and the entries are joined again with the block's closing NUL. The folder is looked for
// first, and without it the result is an empty string. Names are matched by folding a to z only;
// other characters compare by their code.
wchar_t fold(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Names compare as Windows sorts its environment: without regard to case.
int compare_names(std::wstring_view a, std::wstring_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The name of an entry: up to its first '=' after the first character (the hidden per-drive
// entries such as "=C:=C:\" begin with one).
std::wstring_view entry_name(std::wstring_view entry) {
    const std::size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

std::wstring appended(std::wstring_view entry, std::wstring_view folder) {
    std::wstring path(entry);
    // An empty value or a closing ';' needs no separator: "PATH=" becomes "PATH=C:\tools", and
    // "PATH=C:\a" becomes "PATH=C:\a;C:\tools".
    if (path.back() != L'=' && path.back() != L';') path += L';';
    return path.append(folder);
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // before that bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring environment_with_path_appended(std::wstring_view block, std::wstring_view folder) {
    std::vector<std::wstring_view> entries;
    for (std::size_t at = 0; at < block.size() && block[at] != L'\0';) {
        const std::size_t end = std::min(block.find(L'\0', at), block.size());
        entries.push_back(block.substr(at, end - at));
        at = end + 1;
    }
    const auto is_path = [](std::wstring_view entry) {
        return compare_names(entry_name(entry), L"PATH") == 0;
    };
    const bool has_path = std::any_of(entries.begin(), entries.end(), is_path);
    const std::wstring path_entry = L"PATH=" + std::wstring(folder);
    std::wstring result;
    bool placed = false;
    for (const std::wstring_view entry : entries) {
        if (has_path && is_path(entry)) {
            result += appended(entry, folder);
            result += L'\0';
            continue;
        }
        // The hidden '=' entries are passed over, so PATH goes before the first ordinary name that
        // sorts after it: between OS and PATHEXT, say, as the longer of two names with a common
        // start is the greater.
        if (!has_path && !placed && entry.front() != L'=' && compare_names(entry_name(entry), L"PATH") > 0) {
            result += path_entry;
            result += L'\0';
            placed = true;
        }
        result += entry;
        result += L'\0';
    }
    if (!has_path && !placed) {
        result += path_entry;
        result += L'\0';
    }
    result += L'\0';
    return result;
}

std::wstring supplied_programs_folder() {
    const std::wstring beside = program_folder();
    if (beside.empty()) return {};
    // No separator is put in here, so program_folder() has to end in one.
    const std::wstring folder = beside + std::wstring(SUPPLIED_PROGRAMS_FOLDER);
    return is_folder(folder) ? folder : std::wstring{};
}

std::wstring interpreter_environment() {
    const std::wstring folder = supplied_programs_folder();
    if (folder.empty()) return {};
    wchar_t* strings = GetEnvironmentStringsW();
    if (!strings) return {};
    std::size_t length = 0;
    while (strings[length] != L'\0' || strings[length + 1] != L'\0') ++length;
    // The view takes in the NUL of the last entry but not the block's own. The result is a copy,
    // so the system's strings can be freed next.
    std::wstring block = environment_with_path_appended(std::wstring_view(strings, length + 1), folder);
    FreeEnvironmentStringsW(strings);
    return block;
}

}  // namespace zandrel
