// The command interpreter's POSIX part: where it is, and its start as a waited-for child.
#include "posix/command_runner.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "build_configuration.hpp"
#include "posix/program_files.hpp"

extern char** environ;

namespace zandrel {
namespace {

constexpr std::string_view COMSPEC_PREFIX = "COMSPEC=";
constexpr const char* INTERPRETER_SWITCH = "/C";

// Our interpreter, zandrel-command, where the install layout puts it, else beside the program (a
// build folder), wherever no other user could have planted or swapped it; else a place where it
// is missing, so that the start fails as for a missing file. A copy that is there but not to be
// trusted is never started.
std::string default_interpreter_path() {
    const std::vector<std::string> candidates =
        program_file_candidates(program_directory(), build::BIN_TO_LIBEXEC, DEFAULT_INTERPRETER_NAME);
    if (std::string found = first_trusted_file(candidates); !found.empty()) return found;
    for (const std::string& candidate : candidates) {
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
    }
    return {};
}

ChildOutcome::Start start_failure(int error) {
    return error == ENOMEM || error == EAGAIN ? ChildOutcome::Start::OutOfMemory
                                              : ChildOutcome::Start::Failed;
}

}  // namespace

std::string interpreter_path() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with(COMSPEC_PREFIX)) return std::string(text.substr(COMSPEC_PREFIX.size()));
    }
    return default_interpreter_path();
}

SystemPath PosixCommandSystem::interpreter() { return interpreter_path(); }

ChildOutcome PosixCommandSystem::start_and_wait(const SystemPath& interpreter,
                                                std::string_view command_line) {
    std::string program = interpreter;
    std::string switch_text = INTERPRETER_SWITCH;
    std::string line(command_line);
    char* argv[] = {program.data(), switch_text.data(), line.data(), nullptr};

    ChildOutcome outcome;
    const int error = run_child_and_wait(interpreter.c_str(), argv, spawn_, &outcome.exit_status);
    if (error != 0) outcome.start = start_failure(error);
    return outcome;
}

}  // namespace zandrel
