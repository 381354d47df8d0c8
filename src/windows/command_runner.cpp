// The command interpreter as a child process on Windows: quote, start, lend it the console, wait.
#include "windows/command_runner.hpp"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "base/run_time_error.hpp"
#include "windows/break_handler.hpp"

namespace zandrel {
namespace {

// Lends the console for the guard's lifetime, also when an exception leaves the scope.
class LentConsole {
public:
    LentConsole(TerminalHandover* handover, ScreenModel& screen) : handover_(handover), screen_(screen) {
        if (handover_) handover_->release(screen_);
    }
    ~LentConsole() {
        if (handover_) handover_->reclaim(screen_);
    }
    LentConsole(const LentConsole&) = delete;
    LentConsole& operator=(const LentConsole&) = delete;

private:
    TerminalHandover* handover_;
    ScreenModel& screen_;
};

ErrorCode start_failure(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ErrorCode::OutOfMemory
                                                                          : ErrorCode::IllegalFunctionCall;
}

// The command line's code page 437 bytes as the interpreter reads them (ASCII in practice).
std::wstring widen_ascii(std::string_view text) {
    std::wstring wide;
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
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
    return quote_windows_argument(interpreter) + L" /C " + quote_windows_argument(widen_ascii(command_line));
}

std::wstring interpreter_path() {
    const DWORD length = GetEnvironmentVariableW(L"COMSPEC", nullptr, 0);
    if (length == 0) return {};
    std::vector<wchar_t> value(length);
    const DWORD got = GetEnvironmentVariableW(L"COMSPEC", value.data(), length);
    if (got == 0 || got >= length) return {};
    return std::wstring(value.data(), got);
}

CommandRunner::CommandRunner(TerminalHandover* handover, std::function<void()> stop_sound,
                             std::function<void()> flush_output, std::function<void()> give_back_input)
    : handover_(handover),
      stop_sound_(std::move(stop_sound)),
      flush_output_(std::move(flush_output)),
      give_back_input_(std::move(give_back_input)) {}

void CommandRunner::run_command(std::string_view command_line, ScreenModel& screen) {
    if (command_line.size() > MAX_COMMAND_LINE) throw RunTimeError(ErrorCode::IllegalFunctionCall);
    const std::wstring interpreter = interpreter_path();
    if (interpreter.empty()) throw RunTimeError(ErrorCode::IllegalFunctionCall);

    if (stop_sound_) stop_sound_();
    if (flush_output_) flush_output_();
    if (give_back_input_) give_back_input_();
    std::fflush(nullptr);

    std::wstring line = interpreter_command_line(interpreter, command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    DWORD error = 0;
    {
        LentConsole lent(handover_, screen);
        const ChildOwnsBreak child_breaks;
        if (CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &child)) {
            WaitForSingleObject(child.hProcess, INFINITE);
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
        } else {
            error = GetLastError();
        }
    }
    if (error != 0) throw RunTimeError(start_failure(error));
}

}  // namespace zandrel
