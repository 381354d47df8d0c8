// run_command: one command line carried out by the command interpreter as a waited-for child.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/devices.hpp"
#include "console/screen_model.hpp"
#include "platform/command_interpreter.hpp"
#include "posix/child_process.hpp"

namespace zandrel {

// The name of our own interpreter layer, looked for where the install layout puts it (relative to
// the running executable) and beside the executable, when the environment names no interpreter.
inline constexpr std::string_view DEFAULT_INTERPRETER_NAME = "zandrel-command";

// The interpreter gets argv = {interpreter, "/C", command line}: the whole line as one argument,
// as the interpreter's command tail carries it, so that the interpreter parses it itself; no
// shell stands in between. It inherits the environment, the standard streams and the terminal
// (it runs in our process group, the terminal's foreground group), with every signal at its
// default disposition and an empty signal mask. Its exit status is never examined.
//
// While the child runs, SIGINT and SIGQUIT are ignored here, as system(3) does: a Ctrl+C typed
// into the child's cooked terminal belongs to the command (it abandons a deletion question, as it
// would in the interpreter), not to this program, which carries on with its next screen.
class CommandRunner final : public CommandInterpreter {
public:
    // `handover` may be null (no terminal): the child is then just run. `stop_sound` silences the
    // speaker and `flush_output` writes out buffered standard output; both run before each start
    // and may be empty. `spawn` defaults to ::posix_spawn.
    CommandRunner(TerminalHandover* handover, std::function<void()> stop_sound,
                  std::function<void()> flush_output = {}, SpawnFunction spawn = {});

    // Raises "Illegal function call" for a line over 124 characters or an interpreter that cannot
    // be started, "Out of memory" when the system has too little memory to start it. The screen
    // model is the one the handover presents before the start and updates after the return.
    void run_command(std::string_view command_line, ScreenModel& screen) override;
    // The current directory's file, else the copy in the install layout's data folder or beside the
    // program.
    std::optional<std::string> locate_program_file(std::string_view name) override;

private:
    int start_and_wait(const std::string& interpreter, std::string_view command_line);

    TerminalHandover* handover_;
    std::function<void()> stop_sound_;
    std::function<void()> flush_output_;
    SpawnFunction spawn_;
};

// The interpreter run_command starts: the value of the first environment entry that begins with
// exactly "COMSPEC=", else DEFAULT_INTERPRETER_NAME in the install layout's folder for it or in the
// folder of /proc/self/exe. Empty when neither can be had.
std::string interpreter_path();

}  // namespace zandrel
