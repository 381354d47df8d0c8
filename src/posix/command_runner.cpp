// The command interpreter as a child process: start it, lend it the terminal, wait, take it back.
#include "posix/command_runner.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

#include <unistd.h>

#include "base/run_time_error.hpp"
#include "build_configuration.hpp"
#include "posix/program_files.hpp"
#include "posix/terminal_display.hpp"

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
      spawn_(std::move(spawn)) {}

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

std::optional<std::string> CommandRunner::locate_program_file(std::string_view name) {
    return zandrel::locate_program_file(name, installed_data_files(name));
}

// Starts the interpreter and waits for it; returns 0, or the errno value of a failed start.
int CommandRunner::start_and_wait(const std::string& interpreter, std::string_view command_line) {
    std::string line(command_line);
    std::string program = interpreter;
    std::string switch_text = INTERPRETER_SWITCH;
    char* argv[] = {program.data(), switch_text.data(), line.data(), nullptr};

    return run_child_and_wait(interpreter.c_str(), argv, spawn_);
}

}  // namespace zandrel
