// Starting a program as a child and waiting for it, as both zandrel and zandrel-command
// do: every signal at its default in the child, SIGINT and SIGQUIT left to the child meanwhile;
// and starting one detached, as zandrel-command starts a desktop's editor.
#pragma once

#include <functional>

#include <spawn.h>
#include <sys/types.h>

namespace zandrel {

// Starts a process like posix_spawn: 0 or an errno value. A seam for the faults a test cannot
// make for real (too little memory).
using SpawnFunction = std::function<int(pid_t* pid, const char* path, const posix_spawnattr_t* attributes,
                                        char* const argv[], char* const envp[])>;

// posix_spawnp, as a SpawnFunction: a `file` with no slash in it is looked for in the folders of
// PATH (the system's default folders when PATH is unset), as execvp does; one with a slash is
// started as it is.
int spawn_on_path(pid_t* pid, const char* file, const posix_spawnattr_t* attributes, char* const argv[],
                  char* const envp[]);

// Starts `path` with `argv` (ending in a null pointer) and this process's environment, every
// signal at its default disposition and none blocked, and waits for it to end. While it runs,
// SIGINT and SIGQUIT are ignored here, as system(3) does: a Ctrl+C typed into the child's
// terminal belongs to the child. Returns 0, or the errno value of a start that failed. When the
// child ran, `exit_status` (if given) gets its exit status, or 128 and the signal that ended it.
// `spawn` defaults to ::posix_spawn.
int run_child_and_wait(const char* path, char* const argv[], const SpawnFunction& spawn = {},
                       int* exit_status = nullptr);

// Starts `argv[0]` (a path) with `argv` (ending in a null pointer) in a session of its own, with
// every signal at its default, none blocked, and its standard streams on /dev/null, and does not
// wait for it. False when it could not be started.
bool start_detached(char* const argv[]);

}  // namespace zandrel
