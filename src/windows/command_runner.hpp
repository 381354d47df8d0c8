// run_command on Windows: the command interpreter named by COMSPEC as a waited-for child process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/devices.hpp"
#include "console/screen_model.hpp"
#include "platform/command_interpreter.hpp"

namespace zandrel {

// One argument as the Windows C runtime (CommandLineToArgvW) reads it back: as it is when it has
// no blank, tab or double quote and is not empty; else in double quotes, each quote preceded by a
// backslash and the backslashes before a quote or the closing quote doubled.
std::wstring quote_windows_argument(std::wstring_view argument);

// The command line of the interpreter: its path, quoted, and the tail "/C" and the quoted line.
std::wstring interpreter_command_line(std::wstring_view interpreter, std::string_view command_line);

// The interpreter: the value of COMSPEC; empty when it is not set.
std::wstring interpreter_path();

// The interpreter runs with CreateProcessW as {interpreter, "/C", command line}, inheriting the
// environment, the standard handles and the console; no new console, no new window. The program
// waits for it; a Ctrl+C or Ctrl+Break pressed meanwhile belongs to the command, and the program
// carries on with its next screen. Its exit status is never examined.
class CommandRunner final : public CommandInterpreter {
public:
    // `handover` may be null (no console): the child is then just run. `stop_sound` silences the
    // speaker and `flush_output` writes out buffered standard output; both run before each start
    // and may be empty.
    CommandRunner(TerminalHandover* handover, std::function<void()> stop_sound,
                  std::function<void()> flush_output = {});
    // The program's key source, lent to the child for its run (lend_input, take_input_back), so
    // that the child reads on from the first byte no key was made of. Not owned; may be null.
    void set_input(KeySource* input) { input_ = input; }

    // Raises "Illegal function call" for a line over 124 characters or an interpreter that cannot
    // be started, "Out of memory" when the system has too little memory to start it.
    void run_command(std::string_view command_line, ScreenModel& screen) override;
    // `name` when the current directory has it (Windows matches names in any case), else the copy
    // beside zandrel.exe as a command line's word (command_line_path); nothing when there is
    // neither or the copy's path cannot be passed.
    std::optional<std::string> locate_program_file(std::string_view name) override;

private:
    TerminalHandover* handover_;
    std::function<void()> stop_sound_;
    std::function<void()> flush_output_;
    KeySource* input_ = nullptr;
};

}  // namespace zandrel
