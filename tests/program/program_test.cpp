// The trampoline: the error restart, the fatal error report, the break and the end of the program.
#include "program/program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "base/break_key.hpp"
#include "base/run_time_error.hpp"
#include "console/console.hpp"
#include "screens/conversion_screens.hpp"
#include "screens/main_menu.hpp"
#include "screens/results_log.hpp"
#include "sound/tone_generator.hpp"
#include "support/collecting_stream.hpp"
#include "support/listed_program_files.hpp"
#include "support/memory_results_store.hpp"
#include "support/recording_interpreter.hpp"
#include "support/scripted_keys.hpp"

namespace zandrel {
namespace {

using testing::CollectingStream;
using testing::ScriptedKeys;

ScreenId enter(Program& program, ScreenId screen) {
    switch (screen) {
    case ScreenId::MainMenu: return main_menu(program);
    case ScreenId::DataEntryScreen: return data_entry_screen(program);
    case ScreenId::ActualValueScreen: return actual_value_screen(program);
    default: return ScreenId::ProgramEnd;
    }
}

// A program with scripted keys, the results file in memory, silent tones and no terminal.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override { clear_break_request(); }
    void TearDown() override { clear_break_request(); }

    RunEnd run(ScriptedKeys& keys, MessageStream* messages = nullptr) {
        Console console(screen_, keys, nullptr, messages);
        ResultsLog results(store_);
        ToneGenerator tones(std::make_unique<TimekeepingSink>());
        Program program{console, results, tones, commands_, files_};
        return run_program(program, ScreenId::MainMenu, enter);
    }

    std::string row(int index) const {
        std::array<char, SCREEN_COLUMNS> buffer{};
        std::string line(screen_.row_glyphs(index, buffer));
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    std::string results_file() const { return store_.contents(); }

    ScreenModel screen_;
    testing::MemoryResultsStore store_;
    testing::RecordingInterpreter commands_;
    testing::ListedProgramFiles files_;
};

constexpr const char* RECORD_100 = "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";

TEST_F(ProgramRun, InputThatRunsOutAtTheMenuIsReportedWithLine10) {
    ScriptedKeys keys(true);
    CollectingStream out;
    const RunEnd end = run(keys, &out);
    EXPECT_EQ(out.text, "Select option [D,A,R,H,Q]? \n"
                        "Input past end of file in line 10 of module ZANDREL_ at address 1A2F:00A0\n");
    EXPECT_EQ(end.kind, RunEnd::Kind::FatalError);
    EXPECT_EQ(end.fatal_report, "Input past end of file in line 10 of module ZANDREL_ at address 1A2F:00A0");
}

TEST_F(ProgramRun, ReportGoesOnTheScreenBelowThePromptWhenOutputIsTheScreen) {
    ScriptedKeys keys(true);
    keys.type("d\r100\r");
    run(keys);
    EXPECT_EQ(row(2), "Actual NRPN Value = 100");
    EXPECT_EQ(row(6), "Enter actual NRPN value (or .1 to return to the main menu)?");
    EXPECT_EQ(row(7), "Input past end of file in line 25 of module ZANDREL_ at address 1A2F:0190");
    EXPECT_EQ(results_file(), RECORD_100);  // the pass's record is written out at the end
}

TEST_F(ProgramRun, ConversionOutOfRangeRestartsTheScreenClearedWithoutMessage) {
    ScriptedKeys keys(true);
    keys.type("d\r100\r3E9\r");
    run(keys);
    EXPECT_EQ(row(0), "Enter actual NRPN value (or .1 to return to the main menu)?");
    EXPECT_EQ(row(1), "Input past end of file in line 25 of module ZANDREL_ at address 1A2F:0190");
    EXPECT_EQ(results_file(), RECORD_100);
}

TEST_F(ProgramRun, FailedWriteOutAtTheTopOfAPassRestartsThatScreen) {
    ScriptedKeys keys(true);
    keys.type("a\r64\r0\r");
    store_.fail_next_write_out(ErrorCode::DiskFull);  // the record of the first pass cannot be written out
    run(keys);
    EXPECT_EQ(row(0), "Enter Data Entry MSB # (or .1 to return to the main menu)?");
    EXPECT_EQ(row(1), "Input past end of file in line 35 of module ZANDREL_ at address 1A2F:0230");
    EXPECT_EQ(results_file(), "");  // nothing of the failed record stays behind
}

TEST_F(ProgramRun, SentinelReturnsToTheMenuAndClosesTheFile) {
    ScriptedKeys keys(true);
    keys.type("d\r100\r.1\r");
    run(keys);
    EXPECT_EQ(row(0), "Zandrel v1.0");
    EXPECT_EQ(results_file(), RECORD_100);
}

TEST_F(ProgramRun, CtrlCInAnEntryWritesBreakThenTheNoticeAndWaitsForAKey) {
    ScriptedKeys keys;  // the keyboard
    keys.type("1").type("2").press(Key::of(KeyCode::Home)).type("\x03").type("x");
    keys.set_one_at_a_time(true);
    EXPECT_EQ(run(keys).kind, RunEnd::Kind::Break);
    EXPECT_EQ(row(14), "Select option [D,A,R,H,Q]? 12*Break*");
    EXPECT_EQ(row(15), "Hit any key to return to system");
    EXPECT_EQ(keys.remaining(), 0u);  // the key that ended the notice was taken
}

// A keyboard whose keys come in two lots: those typed up to the end-of-program notice, which a
// drop of the type-ahead takes away, and those typed after it. It notes how long after the last
// key handed out the last drop came.
class TypedAfterTheDrop final : public KeySource {
public:
    TypedAfterTheDrop(std::vector<Key> before, std::vector<Key> after)
        : before_(before.begin(), before.end()), after_(after.begin(), after.end()) {}

    InputEvent next_key(std::chrono::milliseconds) override {
        std::deque<Key>& keys = dropped_ ? after_ : before_;
        if (keys.empty()) return {InputEvent::Kind::EndOfInput, {}};
        const Key key = keys.front();
        keys.pop_front();
        last_key_ = std::chrono::steady_clock::now();
        return {InputEvent::Kind::Key, key};
    }
    bool key_waiting() override { return false; }
    // The break drops the type-ahead too; the notice's drop is the last.
    void discard_type_ahead() override {
        dropped_ = true;
        before_.clear();
        pause_before_drop_ = std::chrono::steady_clock::now() - last_key_;
    }
    bool redirected() const override { return false; }

    std::size_t left_after_the_drop() const { return after_.size(); }
    std::chrono::steady_clock::duration pause_before_drop() const { return pause_before_drop_; }

private:
    std::deque<Key> before_;
    std::deque<Key> after_;
    bool dropped_ = false;
    std::chrono::steady_clock::time_point last_key_;
    std::chrono::steady_clock::duration pause_before_drop_{};
};

// The notice drops what was typed before it only after a pause of 300 ms, which lets the keys
// still on their way arrive first. A modifier alone or an unrecognised sequence does not end it;
// the first real key does, and nothing after it is taken.
TEST_F(ProgramRun, TheEndNoticeDropsTheTypeAheadAfterAPauseAndWaitsForARealKey) {
    TypedAfterTheDrop keys({Key::character('1'), Key::character(3), Key::character('2')},
                           {Key::of(KeyCode::ModifierOnly), Key::of(KeyCode::Unrecognised),
                            Key::character('x'), Key::character('y')});
    Console console(screen_, keys, nullptr, nullptr);
    ResultsLog results(store_);
    ToneGenerator tones(std::make_unique<TimekeepingSink>());
    Program program{console, results, tones, commands_, files_};
    EXPECT_EQ(run_program(program, ScreenId::MainMenu, enter).kind, RunEnd::Kind::Break);
    EXPECT_EQ(row(15), "Hit any key to return to system");
    EXPECT_GE(keys.pause_before_drop(), std::chrono::milliseconds(300));
    EXPECT_EQ(keys.left_after_the_drop(), 1u) << "the notice ended on x, and only on x";
}

TEST_F(ProgramRun, BreakWithRedirectedInputHasNoNotice) {
    ScriptedKeys keys(true);
    keys.type("d\r");
    request_break();
    run(keys);
    EXPECT_EQ(row(0), "*Break*");
    EXPECT_EQ(row(1), "");
}

TEST(MainMenuChoice, TwelveLettersAndNothingElse) {
    const std::pair<const char*, ScreenId> cases[] = {
        {"D", ScreenId::DataEntryScreen},      {"d", ScreenId::DataEntryScreen},
        {"A", ScreenId::ActualValueScreen},    {"a", ScreenId::ActualValueScreen},
        {"R", ScreenId::ResultsViewerMenu},    {"r", ScreenId::ResultsViewerMenu},
        {"F", ScreenId::DeleteResultsAction},  {"f", ScreenId::DeleteResultsAction},
        {"H", ScreenId::HelpAction},           {"h", ScreenId::HelpAction},
        {"Q", ScreenId::ExitSequence},         {"q", ScreenId::ExitSequence},
        {"", ScreenId::MainMenu},              {"DA", ScreenId::MainMenu},
        {"Quit", ScreenId::MainMenu},          {"x", ScreenId::MainMenu},
        {"d ", ScreenId::MainMenu},
    };
    for (const auto& [reply, screen] : cases) EXPECT_EQ(main_menu_choice(reply), screen) << '"' << reply << '"';
}

}  // namespace
}  // namespace zandrel
