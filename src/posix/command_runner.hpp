// The command run's POSIX part: the interpreter found through environ or beside the program, and
// started with posix_spawnp as a waited-for child.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/command_run.hpp"
#include "posix_calls/child_process.hpp"

namespace zandrel {

// The name of our own interpreter, looked for where the install layout puts it (relative to
// the running executable) and beside the executable, when the environment names no interpreter.
inline constexpr std::string_view DEFAULT_INTERPRETER_NAME = "zandrel-command";

// An interpreter named without a slash (COMSPEC=sh) is looked for in the folders of PATH, as a
// shell looks up a command name (execvp's search); one with a slash is started as it is, relative
// to the current directory when it does not begin with one.
//
// The interpreter gets argv = {interpreter, "/C", command line}: the whole line as one argument,
// as the interpreter's command tail carries it, so that the interpreter parses it itself; no
// shell stands in between. It inherits the environment, the standard streams and the terminal
// (it runs in our process group, the terminal's foreground group), with every signal at its
// default disposition and an empty signal mask.
//
// While the child runs, SIGINT and SIGQUIT are ignored here, as system(3) does: a Ctrl+C typed
// into the child's cooked terminal belongs to the command (it abandons a deletion question, as it
// would in the interpreter), not to this program, which carries on with its next screen.
class PosixCommandSystem final : public CommandSystem {
public:
    // `spawn` defaults to spawn_on_path.
    explicit PosixCommandSystem(SpawnFunction spawn = {})
        : spawn_(spawn ? std::move(spawn) : SpawnFunction(spawn_on_path)) {}

    // interpreter_path().
    SystemPath interpreter() override;
    // A start that fails for ENOMEM or EAGAIN is out of memory.
    ChildOutcome start_and_wait(const SystemPath& interpreter, std::string_view command_line) override;

private:
    SpawnFunction spawn_;
};

// The interpreter run_command starts: the value of the first environment entry that begins with
// exactly "COMSPEC=" (as it is: a bare name is looked up on PATH when it starts), else
// DEFAULT_INTERPRETER_NAME in the install layout's folder for it or in the folder of
// /proc/self/exe. Empty when neither can be had.
std::string interpreter_path();

}  // namespace zandrel
