// EDIT.COM for the systems that have none (64-bit Windows): opens the file it is given in the
// user's editor. VISUAL, else EDITOR, is a command line for the interpreter named by COMSPEC,
// with the file's name behind it, and is waited for as the interpreter waits; without either,
// the system's editor for the file's type, else Notepad, is started and waited for only when it
// is a console program (it then uses this console).
//   EDIT.COM <file>
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring environment_value(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return {};
    std::vector<wchar_t> value(length);
    const DWORD got = GetEnvironmentVariableW(name, value.data(), length);
    return got == 0 || got >= length ? std::wstring{} : std::wstring(value.data(), got);
}

DWORD wait_for(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return status;
}

// The editor's command line, then the file in double quotes, carried out by the interpreter.
// Its first and last double quote are the ones the interpreter takes off after /C.
int run_editor_command(const std::wstring& editor, const std::wstring& file) {
    std::wstring interpreter = environment_value(L"COMSPEC");
    if (interpreter.empty()) interpreter = L"cmd.exe";
    std::wstring line = L"\"" + interpreter + L"\" /C \"" + editor + L" \"" + file + L"\"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        std::fwprintf(stderr, L"EDIT.COM: cannot start the editor %ls (error %lu)\n", editor.c_str(),
                      GetLastError());
        return 1;
    }
    CloseHandle(child.hThread);
    return static_cast<int>(wait_for(child.hProcess));
}

// A console program (SHGetFileInfoW's executable type: "PE" with no subsystem version) shares
// this console and is waited for; a windowed one goes on by itself.
bool is_console_program(HANDLE process) {
    std::vector<wchar_t> path(32768);
    auto length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return false;
    const DWORD_PTR type = SHGetFileInfoW(path.data(), 0, nullptr, 0, SHGFI_EXETYPE);
    return type != 0 && HIWORD(type) == 0;
}

// The system's editor for the file: its "edit" verb, else its "open" verb.
bool open_with_system_editor(const std::wstring& file) {
    for (const wchar_t* verb : {L"edit", L"open"}) {
        SHELLEXECUTEINFOW shell{};
        shell.cbSize = sizeof shell;
        shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        shell.lpVerb = verb;
        shell.lpFile = file.c_str();
        shell.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&shell)) continue;
        if (shell.hProcess) {
            if (is_console_program(shell.hProcess)) {
                wait_for(shell.hProcess);
            } else {
                CloseHandle(shell.hProcess);
            }
        }
        return true;
    }
    return false;
}

bool open_in_notepad(const std::wstring& file) {
    std::wstring line = L"notepad.exe \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        return false;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return true;
}

// The system's editor gets the file by its full name (it may not start in this folder).
std::wstring full_path(const std::wstring& file) {
    const DWORD length = GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
    if (length == 0) return file;
    std::vector<wchar_t> path(length);
    const DWORD got = GetFullPathNameW(file.c_str(), length, path.data(), nullptr);
    return got == 0 || got >= length ? file : std::wstring(path.data(), got);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || argv[1][0] == L'\0') {
        std::fwprintf(stderr,
                      L"Usage: EDIT.COM <file>: opens the file in VISUAL, EDITOR or the system's editor\n");
        return 2;
    }
    const std::wstring file = argv[1];
    for (const wchar_t* name : {L"VISUAL", L"EDITOR"}) {
        const std::wstring editor = environment_value(name);
        if (!editor.empty()) return run_editor_command(editor, file);
    }
    const std::wstring path = full_path(file);
    if (open_with_system_editor(path) || open_in_notepad(path)) return 0;
    std::fwprintf(stderr, L"EDIT.COM: no editor could open %ls (error %lu)\n", file.c_str(), GetLastError());
    return 1;
}
