// The command run's Windows part: the interpreter named by COMSPEC, quoted and started with
// CreateProcessW as a waited-for child.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/command_run.hpp"

namespace zandrel {

// One argument as the Windows C runtime (CommandLineToArgvW) reads it back: as it is when it has
// no blank, tab or double quote and is not empty; else in double quotes, each quote preceded by a
// backslash and the backslashes before a quote or the closing quote doubled.
std::wstring quote_windows_argument(std::wstring_view argument);

// The command line of the interpreter: its path, quoted, and the tail "/C" and the quoted line.
std::wstring interpreter_command_line(std::wstring_view interpreter, std::string_view command_line);

// A program named without a folder, looked up as cmd.exe looks up a command name (CreateProcessW
// would look in the current folder only): in the current folder first, then in each folder of PATH
// in order; a name without an extension is tried with each extension of PATHEXT in turn
// (".COM;.EXE;.BAT;.CMD" when PATHEXT is not set). Gives the first file found, by its full path. A
// name with a folder in it ("\", "/" or a drive's ":") is used as it is; a name found nowhere
// also comes back as it is, and its start fails as for a missing file.
std::wstring find_command(std::wstring_view name);

// The interpreter: the value of COMSPEC without surrounding double quotes, looked up with
// find_command; empty when it is not set.
std::wstring interpreter_path();

// The interpreter runs with CreateProcessW as {interpreter, "/C", command line}, inheriting the
// environment, the standard handles and the console; no new console, no new window. The program
// waits for it; a Ctrl+C or Ctrl+Break pressed meanwhile belongs to the command, and the program
// carries on with its next screen.
class WindowsCommandSystem final : public CommandSystem {
public:
    // interpreter_path().
    SystemPath interpreter() override;
    // A start that fails for ERROR_NOT_ENOUGH_MEMORY or ERROR_OUTOFMEMORY is out of memory.
    ChildOutcome start_and_wait(const SystemPath& interpreter, std::string_view command_line) override;
};

}  // namespace zandrel
