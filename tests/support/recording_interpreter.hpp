// A CommandInterpreter for tests: it starts nothing, records each command line, runs what a test
// puts in the command's place (a deletion, text on the screen), ends with the exit status a test
// sets, and can fail as a start does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_time_error.hpp"
#include "console/screen_model.hpp"
#include "platform/command_interpreter.hpp"

namespace zandrel::testing {

class RecordingInterpreter final : public CommandInterpreter {
public:
    // What the command does, in its place: it sees the command line and the screen the child
    // would share, as it stands when the child would start.
    using Command = std::function<void(std::string_view command_line, ScreenModel& screen)>;

    // Records the line, then raises the failure set by fail_with, or runs the command and gives
    // the exit status set by exit_with.
    int run_command(std::string_view command_line, ScreenModel& screen) override {
        command_lines_.emplace_back(command_line);
        if (failure_) throw RunTimeError(*failure_);
        if (command_) command_(command_line, screen);
        return exit_status_;
    }

    void set_command(Command command) { command_ = std::move(command); }
    // Every command from now on ends with `status` (0 until then).
    void exit_with(int status) { exit_status_ = status; }
    // Every run from now on fails with `code`, as when the interpreter cannot be started.
    void fail_with(ErrorCode code) { failure_ = code; }

    // Every command line handed over, in order, those that failed included.
    const std::vector<std::string>& command_lines() const { return command_lines_; }

private:
    Command command_;
    int exit_status_ = 0;
    std::optional<ErrorCode> failure_;
    std::vector<std::string> command_lines_;
};

}  // namespace zandrel::testing
