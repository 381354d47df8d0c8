// The command run both systems share, against a played system part: the order around the child,
// the refusals before anything happens, the start failures and the way back when a start throws.
#include "platform/command_run.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

using Events = std::vector<std::string>;

// The system's part, played: notes the start among the other events and answers as told.
class PlayedSystem final : public CommandSystem {
public:
    explicit PlayedSystem(Events& events) : events_(events) {}

    SystemPath interpreter() override { return SystemPath(interpreter_path.begin(), interpreter_path.end()); }
    ChildOutcome start_and_wait(const SystemPath& interpreter, std::string_view command_line) override {
        events_.emplace_back("child");
        started.emplace_back(std::string(interpreter.begin(), interpreter.end()), command_line);
        if (start_throws) throw std::bad_alloc();
        return outcome;
    }

    std::string interpreter_path = "interpreter";
    ChildOutcome outcome;
    bool start_throws = false;
    std::vector<std::pair<std::string, std::string>> started;  // interpreter, command line

private:
    Events& events_;
};

class RecordingHandover final : public TerminalHandover {
public:
    explicit RecordingHandover(Events& events) : events_(events) {}
    void release(const ScreenModel&) override { events_.emplace_back("release"); }
    void reclaim(ScreenModel&) override {
        events_.emplace_back("reclaim");
        if (reclaim_throws) reclaim_throws();
    }

    std::function<void()> reclaim_throws;

private:
    Events& events_;
};

class RecordingInput final : public KeySource {
public:
    explicit RecordingInput(Events& events) : events_(events) {}
    InputEvent next_key(std::chrono::milliseconds) override { return {InputEvent::Kind::EndOfInput, {}}; }
    bool key_waiting() override { return false; }
    void discard_type_ahead() override {}
    bool redirected() const override { return true; }
    void lend_input() override { events_.emplace_back("lend"); }
    void take_input_back() override { events_.emplace_back("take back"); }

private:
    Events& events_;
};

class CommandRunTest : public ::testing::Test {
protected:
    CommandRunTest() {
        auto played = std::make_unique<PlayedSystem>(events_);
        system_ = played.get();
        run_ = std::make_unique<CommandRun>(
            std::move(played), &handover_, [this] { events_.emplace_back("stop"); },
            [this] { events_.emplace_back("flush"); });
        run_->set_input(&input_);
    }

    void expect_error(ErrorCode code, std::string_view command_line) {
        try {
            run_->run_command(command_line, screen_);
            ADD_FAILURE() << "no run-time error for " << command_line;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.code(), code) << error.what();
        }
    }

    Events events_;
    RecordingHandover handover_{events_};
    RecordingInput input_{events_};
    PlayedSystem* system_ = nullptr;
    std::unique_ptr<CommandRun> run_;
    ScreenModel screen_;
};

const Events AROUND_THE_CHILD = {"stop", "flush", "release", "lend", "child", "take back", "reclaim"};

TEST_F(CommandRunTest, SoundStopsAndTerminalAndInputAreHandedOverBeforeTheChildAndTakenBackAfter) {
    run_->run_command("NOTEPAD.EXE RESULTS.TXT", screen_);
    EXPECT_EQ(events_, AROUND_THE_CHILD);
    EXPECT_EQ(system_->started,
              (std::vector<std::pair<std::string, std::string>>{{"interpreter", "NOTEPAD.EXE RESULTS.TXT"}}));
}

// Without a terminal, a sound or an input to lend, the child is just run.
TEST_F(CommandRunTest, NothingToLendRunsTheChildAlone) {
    auto played = std::make_unique<PlayedSystem>(events_);
    CommandRun bare(std::move(played), nullptr, {});
    bare.run_command("EDIT.COM RESULTS.TXT", screen_);
    EXPECT_EQ(events_, Events{"child"});
}

TEST_F(CommandRunTest, CommandLineLimitIs124Characters) {
    const std::string longest(124, 'X');
    run_->run_command(longest, screen_);
    ASSERT_EQ(system_->started.size(), 1u);
    EXPECT_EQ(system_->started[0].second, longest);

    events_.clear();
    expect_error(ErrorCode::IllegalFunctionCall, longest + "X");
    EXPECT_TRUE(events_.empty()) << "nothing happens for a refused line";
}

// An empty interpreter (COMSPEC set to nothing) names nothing that could start.
TEST_F(CommandRunTest, NoInterpreterIsRefusedBeforeAnythingHappens) {
    system_->interpreter_path.clear();
    expect_error(ErrorCode::IllegalFunctionCall, "EDIT.COM RESULTS.TXT");
    EXPECT_TRUE(events_.empty());
}

// A start that fails raises its error only after the input and the terminal are back.
TEST_F(CommandRunTest, StartFailuresAreOutOfMemoryOrIllegalFunctionCall) {
    const std::vector<std::pair<ChildOutcome::Start, ErrorCode>> cases = {
        {ChildOutcome::Start::OutOfMemory, ErrorCode::OutOfMemory},
        {ChildOutcome::Start::Failed, ErrorCode::IllegalFunctionCall}};
    for (const auto& [start, code] : cases) {
        SCOPED_TRACE(static_cast<int>(code));
        events_.clear();
        system_->outcome = ChildOutcome{start, 0};
        expect_error(code, "EDIT.COM RESULTS.TXT");
        EXPECT_EQ(events_, AROUND_THE_CHILD);
    }
}

// A command that ran gives its exit status back, a failing one too, with everything handed back
// as after a success: what follows a failure is the screen's to decide.
TEST_F(CommandRunTest, TheInterpretersExitStatusComesBack) {
    for (const int status : {0, 1, 2, 255, -1}) {
        SCOPED_TRACE(status);
        events_.clear();
        system_->outcome = ChildOutcome{ChildOutcome::Start::Ran, status};
        EXPECT_EQ(run_->run_command("DEL RESULTS.TXT /P", screen_), status);
        EXPECT_EQ(events_, AROUND_THE_CHILD);
    }
}

// Whatever escapes the start, the input and the terminal come back before it goes on.
TEST_F(CommandRunTest, TerminalAndInputComeBackWhenTheStartThrows) {
    system_->start_throws = true;
    EXPECT_THROW(run_->run_command("EDIT.COM RESULTS.TXT", screen_), std::bad_alloc);
    EXPECT_EQ(events_, AROUND_THE_CHILD);
}

// A terminal that cannot be taken back is a run-time error, raised once the input is back; it
// never escapes a destructor. When the start threw first, that exception is the one that goes on.
TEST_F(CommandRunTest, ATerminalThatCannotBeTakenBackIsARunTimeError) {
    const std::vector<std::pair<std::function<void()>, ErrorCode>> cases = {
        {[] { throw std::runtime_error("tcsetattr failed"); }, ErrorCode::DeviceIoError},
        {[] { throw std::bad_alloc(); }, ErrorCode::OutOfMemory},
        {[] { throw RunTimeError(ErrorCode::DeviceIoError); }, ErrorCode::DeviceIoError},
    };
    for (const auto& [failure, code] : cases) {
        SCOPED_TRACE(static_cast<int>(code));
        events_.clear();
        handover_.reclaim_throws = failure;
        expect_error(code, "EDIT.COM RESULTS.TXT");
        EXPECT_EQ(events_, AROUND_THE_CHILD);
    }
    events_.clear();
    system_->start_throws = true;
    EXPECT_THROW(run_->run_command("EDIT.COM RESULTS.TXT", screen_), std::bad_alloc);
    EXPECT_EQ(events_, AROUND_THE_CHILD);
}

}  // namespace
}  // namespace zandrel
