// The command interpreter as a child process: start it, lend it the terminal, wait, take it back.
#include "file_actions/command_runner.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "build_configuration.hpp"
#include "console/terminal_display.hpp"
#include "runtime/program_files.hpp"
#include "runtime/run_time_error.hpp"

extern char** environ;

namespace zandrel {
namespace {

constexpr std::string_view COMSPEC_PREFIX = "COMSPEC=";
constexpr const char* INTERPRETER_SWITCH = "/C";

// Our interpreter layer where the install layout puts it, else beside the program (a build
// folder); the first place when it is in neither, so that the start fails as for a missing file.
std::string default_interpreter_path() {
    const std::vector<std::string> candidates =
        program_file_candidates(program_directory(), build::BIN_TO_LIBEXEC, DEFAULT_INTERPRETER_NAME);
    if (candidates.empty()) return {};
    std::string found = first_regular_file(candidates);
    return found.empty() ? candidates.front() : found;
}

// Signal dispositions while a child runs: SIGINT and SIGQUIT belong to the child, and SIGCHLD
// must not be ignored, or the child would be reaped before waitpid sees it. Restored on every
// way out.
class WaitSignals {
public:
    WaitSignals() {
        set(SIGINT, SIG_IGN, saved_interrupt_);
        set(SIGQUIT, SIG_IGN, saved_quit_);
        set(SIGCHLD, SIG_DFL, saved_child_);
    }
    ~WaitSignals() {
        ::sigaction(SIGCHLD, &saved_child_, nullptr);
        ::sigaction(SIGQUIT, &saved_quit_, nullptr);
        ::sigaction(SIGINT, &saved_interrupt_, nullptr);
    }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

private:
    static void set(int signal, void (*handler)(int), struct sigaction& saved) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &saved);
    }

    struct sigaction saved_interrupt_ {};
    struct sigaction saved_quit_ {};
    struct sigaction saved_child_ {};
};

// Every signal at its default disposition and none blocked in the child.
class SpawnAttributes {
public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attributes_);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

void wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return;  // ECHILD: nothing left to wait for
    }
}

int spawn_plainly(pid_t* pid, const char* path, const posix_spawnattr_t* attributes, char* const argv[],
                  char* const envp[]) {
    return ::posix_spawn(pid, path, nullptr, attributes, argv, envp);
}

ErrorCode start_failure(int error) {
    return error == ENOMEM || error == EAGAIN ? ErrorCode::OutOfMemory : ErrorCode::IllegalFunctionCall;
}

}  // namespace

std::string interpreter_path() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with(COMSPEC_PREFIX)) return std::string(text.substr(COMSPEC_PREFIX.size()));
    }
    return default_interpreter_path();
}

CommandRunner::CommandRunner(TerminalHandover* handover, std::function<void()> stop_sound,
                             std::function<void()> flush_output, SpawnFunction spawn)
    : handover_(handover),
      stop_sound_(std::move(stop_sound)),
      flush_output_(std::move(flush_output)),
      spawn_(spawn ? std::move(spawn) : SpawnFunction(spawn_plainly)) {}

void CommandRunner::run_command(std::string_view command_line, ScreenModel& screen) {
    if (command_line.size() > MAX_COMMAND_LINE) throw RunTimeError(ErrorCode::IllegalFunctionCall);
    const std::string interpreter = interpreter_path();
    if (interpreter.empty()) throw RunTimeError(ErrorCode::IllegalFunctionCall);

    if (stop_sound_) stop_sound_();
    if (flush_output_) flush_output_();
    std::cout.flush();
    std::fflush(nullptr);

    HandoverGuard lent(handover_, screen);
    const int error = start_and_wait(interpreter, command_line);
    lent.reclaim();
    if (error != 0) throw RunTimeError(start_failure(error));
}

// Starts the interpreter and waits for it; returns 0, or the errno value of a failed start.
int CommandRunner::start_and_wait(const std::string& interpreter, std::string_view command_line) {
    std::string line(command_line);
    std::string program = interpreter;
    std::string switch_text = INTERPRETER_SWITCH;
    char* argv[] = {program.data(), switch_text.data(), line.data(), nullptr};

    const SpawnAttributes attributes;
    const WaitSignals signals;
    pid_t child = -1;
    const int error = spawn_(&child, interpreter.c_str(), attributes.get(), argv, environ);
    if (error != 0) return error;
    wait_for(child);
    return 0;
}

}  // namespace zandrel
