// The program's own folder, from GetModuleFileNameW, however long its path, and its data files there.
#include "windows/program_files.hpp"

#include <windows.h>

#include <vector>

#include "windows/interpreter_quoting.hpp"

namespace zandrel {

std::wstring program_folder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            const std::size_t slash = folder.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring{} : folder.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
}

// Command lines and paths in the system's ANSI code page, as the interpreter's own arguments are
// (the fixed command lines are ASCII).
std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

bool is_regular_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ProgramFile InstalledProgramFiles::locate(std::string_view name, std::size_t room) {
    const std::wstring wide_name = widen(name);
    if (GetFileAttributesW(wide_name.c_str()) != INVALID_FILE_ATTRIBUTES) return {true, std::string(name)};
    const std::wstring folder = program_folder();
    if (folder.empty() || !is_regular_file(folder + wide_name)) return {};
    return {true, command_line_path(folder + wide_name, room).value_or("")};
}

}  // namespace zandrel
