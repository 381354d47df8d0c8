// run_command's sequence around the child, the same on every system.
#include "platform/command_run.hpp"

#include <cstdio>
#include <new>
#include <utility>

#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

// Lends the input to the child for the guard's lifetime, also when an exception leaves the scope.
class LentInput {
public:
    explicit LentInput(KeySource* input) : input_(input) {
        if (input_) input_->lend_input();
    }
    ~LentInput() {
        if (input_) input_->take_input_back();
    }
    LentInput(const LentInput&) = delete;
    LentInput& operator=(const LentInput&) = delete;

private:
    KeySource* input_;
};

}  // namespace

LentTerminal::LentTerminal(TerminalHandover* handover, ScreenModel& screen)
    : handover_(handover), screen_(screen) {
    if (handover_) handover_->release(screen_);
}

LentTerminal::~LentTerminal() {
    try {
        reclaim();
    } catch (...) {
        // The exception that left the scope is the one reported.
    }
}

void LentTerminal::reclaim() {
    TerminalHandover* handover = std::exchange(handover_, nullptr);
    if (!handover) return;
    try {
        handover->reclaim(screen_);
    } catch (const RunTimeError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw RunTimeError(ErrorCode::OutOfMemory);
    } catch (...) {
        throw RunTimeError(ErrorCode::DeviceIoError);
    }
}

CommandRun::CommandRun(std::unique_ptr<CommandSystem> system, TerminalHandover* handover,
                       std::function<void()> stop_sound, std::function<void()> flush_output)
    : system_(std::move(system)),
      handover_(handover),
      stop_sound_(std::move(stop_sound)),
      flush_output_(std::move(flush_output)) {}

int CommandRun::run_command(std::string_view command_line, ScreenModel& screen) {
    if (command_line.size() > MAX_COMMAND_LINE) throw RunTimeError(ErrorCode::IllegalFunctionCall);
    const SystemPath interpreter = system_->interpreter();
    if (interpreter.empty()) throw RunTimeError(ErrorCode::IllegalFunctionCall);

    if (stop_sound_) stop_sound_();
    if (flush_output_) flush_output_();
    // Nothing here writes through iostreams (their set-up alone costs a tenth of the start-up).
    std::fflush(nullptr);

    ChildOutcome outcome;
    {
        LentTerminal terminal(handover_, screen);
        {
            const LentInput input(input_);
            outcome = system_->start_and_wait(interpreter, command_line);
        }
        terminal.reclaim();
    }
    switch (outcome.start) {
    case ChildOutcome::Start::Ran: return outcome.exit_status;
    case ChildOutcome::Start::OutOfMemory: throw RunTimeError(ErrorCode::OutOfMemory);
    case ChildOutcome::Start::Failed: break;
    }
    throw RunTimeError(ErrorCode::IllegalFunctionCall);
}

}  // namespace zandrel
