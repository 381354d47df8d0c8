// The command interpreter's Windows part: find it, quote its command line, start it and wait.
#include "windows/command_runner.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "windows/break_handler.hpp"
#include "windows/interpreter_quoting.hpp"
#include "windows/program_files.hpp"
#include "windows/supplied_programs.hpp"

namespace zandrel {
namespace {

// The extensions a command name without one is tried with when PATHEXT is not set.
constexpr const wchar_t* DEFAULT_COMMAND_EXTENSIONS = L".COM;.EXE;.BAT;.CMD";

ChildOutcome::Start start_failure(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ChildOutcome::Start::OutOfMemory
                                                                          : ChildOutcome::Start::Failed;
}

// An environment variable's value; nothing when it is not set.
std::optional<std::wstring> environment_variable(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::vector<wchar_t> value(length);
    const DWORD got = GetEnvironmentVariableW(name, value.data(), length);
    if (got >= length) return std::nullopt;
    return std::wstring(value.data(), got);
}

// The entries of a ";"-separated list (PATH, PATHEXT), each without its double quotes (a folder
// may be quoted); empty entries left out.
std::vector<std::wstring> list_entries(std::wstring_view list) {
    std::vector<std::wstring> entries;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(L';'), list.size());
        std::wstring entry(list.substr(0, end));
        std::erase(entry, L'"');
        if (!entry.empty()) entries.push_back(std::move(entry));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return entries;
}

// The file names a command name stands for: itself when it has an extension, else itself with each
// extension of PATHEXT in turn.
std::vector<std::wstring> names_to_try(std::wstring_view name) {
    if (name.find(L'.') != std::wstring_view::npos) return {std::wstring(name)};
    std::vector<std::wstring> names;
    for (const std::wstring& extension :
         list_entries(environment_variable(L"PATHEXT").value_or(DEFAULT_COMMAND_EXTENSIONS)))
        names.push_back(std::wstring(name) + extension);
    return names;
}

std::wstring current_folder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return {};
    std::vector<wchar_t> folder(length);
    const DWORD got = GetCurrentDirectoryW(length, folder.data());
    return got == 0 || got >= length ? std::wstring{} : std::wstring(folder.data(), got);
}

// The folders a command name is looked for in, in cmd.exe's order: the current one, then PATH's.
std::vector<std::wstring> command_folders() {
    std::vector<std::wstring> folders = {current_folder()};
    for (std::wstring& folder : list_entries(environment_variable(L"PATH").value_or(L"")))
        folders.push_back(std::move(folder));
    return folders;
}

// `name` in `folder`, with one backslash between them.
std::wstring in_folder(const std::wstring& folder, std::wstring_view name) {
    if (folder.empty()) return std::wstring(name);
    const bool separated = folder.back() == L'\\' || folder.back() == L'/';
    return folder + (separated ? L"" : L"\\") + std::wstring(name);
}

}  // namespace

std::wstring quote_windows_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring interpreter_command_line(std::wstring_view interpreter, std::string_view command_line) {
    return quote_windows_argument(interpreter) + L" " + interpreter_tail(widen(command_line));
}

std::wstring find_command(std::wstring_view name) {
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring_view::npos) return std::wstring(name);
    const std::vector<std::wstring> names = names_to_try(name);
    for (const std::wstring& folder : command_folders()) {
        for (const std::wstring& file_name : names) {
            std::wstring file = in_folder(folder, file_name);
            if (is_regular_file(file)) return file;
        }
    }
    return std::wstring(name);
}

// COMSPEC's value without the double quotes around it, which some installers write and cmd.exe
// takes off.
std::wstring interpreter_path() {
    std::wstring value = environment_variable(L"COMSPEC").value_or(L"");
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    return find_command(value);
}

SystemPath WindowsCommandSystem::interpreter() { return interpreter_path(); }

ChildOutcome WindowsCommandSystem::start_and_wait(const SystemPath& interpreter,
                                                  std::string_view command_line) {
    std::wstring line = interpreter_command_line(interpreter, command_line);
    std::wstring environment = interpreter_environment();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const ChildOwnsBreak child_breaks;
    if (!CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup, &child))
        return ChildOutcome{start_failure(GetLastError()), 0};
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(child.hProcess, &exit_code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return ChildOutcome{ChildOutcome::Start::Ran, static_cast<int>(exit_code)};
}

}  // namespace zandrel
