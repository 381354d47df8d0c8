// EDIT.COM for the systems that have none (64-bit Windows): opens the file it is given in the
// user's editor. VISUAL, else EDITOR, is a command line for the interpreter named by COMSPEC,
// with the file's name behind it, and is waited for as the interpreter waits; without either,
// the system's editor for the file's type, else Notepad, is started and waited for, its exit
// status passed on. Where the system opened the file in a program it gives no handle to (one
// that was running already), there is nothing to wait for: EDIT.COM says where the file is open
// and waits for a key instead.
//   EDIT.COM <file>
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <cstdio>
#include <optional>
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

// COMSPEC without the double quotes some installers write around it, as cmd.exe takes it.
std::wstring interpreter() {
    std::wstring value = environment_value(L"COMSPEC");
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    return value.empty() ? L"cmd.exe" : value;
}

// The editor's command line, then the file in double quotes, carried out by the interpreter.
// Its first and last double quote are the ones the interpreter takes off after /C.
int run_editor_command(const std::wstring& editor, const std::wstring& file) {
    const std::wstring interpreter = ::interpreter();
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

// The file is open in a window of its own that cannot be waited for: the user is told where, and
// this console waits for a key so that the words stay until they are read.
int tell_where_open(const std::wstring& file) {
    std::fwprintf(stdout, L"%ls is open in its own window, in the editor Windows chose for it.\n",
                  file.c_str());
    std::fwprintf(stdout, L"Press ALT+TAB to come back here when you are done with it.\n\n");
    std::fwprintf(stdout, L"Press any key to continue...");
    std::fflush(stdout);
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard != INVALID_HANDLE_VALUE) {
        FlushConsoleInputBuffer(keyboard);
        INPUT_RECORD record{};
        DWORD read = 0;
        while (ReadConsoleInputW(keyboard, &record, 1, &read) && read == 1 &&
               !(record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)) {}
        CloseHandle(keyboard);
    }
    std::fwprintf(stdout, L"\n");
    return 0;
}

// The system's editor for the file: its "edit" verb, else its "open" verb. Nothing when neither
// opens it; else the editor's exit status, once it has ended.
std::optional<int> open_with_system_editor(const std::wstring& file) {
    for (const wchar_t* verb : {L"edit", L"open"}) {
        SHELLEXECUTEINFOW shell{};
        shell.cbSize = sizeof shell;
        shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        shell.lpVerb = verb;
        shell.lpFile = file.c_str();
        shell.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&shell)) continue;
        if (!shell.hProcess) return tell_where_open(file);
        return static_cast<int>(wait_for(shell.hProcess));
    }
    return std::nullopt;
}

// Notepad from the system folder, never one of the same name in the current folder.
std::optional<int> open_in_notepad(const std::wstring& file) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    const std::wstring notepad = std::wstring(folder, length) + L"\\notepad.exe";
    std::wstring line = L"\"" + notepad + L"\" \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(notepad.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &child))
        return std::nullopt;
    CloseHandle(child.hThread);
    return static_cast<int>(wait_for(child.hProcess));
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
    if (const std::optional<int> status = open_with_system_editor(path)) return *status;
    if (const std::optional<int> status = open_in_notepad(path)) return *status;
    std::fwprintf(stderr, L"EDIT.COM: no editor could open %ls (error %lu)\n", file.c_str(), GetLastError());
    return 1;
}
