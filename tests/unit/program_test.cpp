// The trampoline: the error restart, the fatal error report, the break and the end of the program.
#include "program/program.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "console/console.hpp"
#include "screens/conversion_screens.hpp"
#include "posix/results_file.hpp"
#include "screens/results_log.hpp"
#include "posix/command_runner.hpp"
#include "screens/main_menu.hpp"
#include "sound/tone_generator.hpp"
#include "base/break_key.hpp"
#include "support/scratch_directory.hpp"
#include "support/scripted_keys.hpp"

namespace zandrel {
namespace {

using testing::ScriptedKeys;

// Runs the whole program loop on scripted keys and checks what is left on the screen, in the
// results file and in the returned RunEnd. Each run builds its console, results log, tones and
// command runner afresh, while the screen and the file calls belong to the fixture, so they can be
// prepared before a run and read after it. A disk failure is armed through the file calls and a
// break through a request shared by the process. Most runs with redirected input end when the
// script runs out, which itself produces the fatal report being checked.
class CollectingStream final : public MessageStream {
public:
    void write(std::string_view bytes) override { text += bytes; }
    void line_end() override { text += '\n'; }
    std::string text;
};

// Fails the write-out of the next record with a full disk, once.
class DiskFullOnce final : public FileSystemCalls {
public:
    bool armed = false;
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        // The exchange reads the flag and clears it in one step, so the failing call disarms
        // itself and later writes reach the real file. Both overrides share the flag: whichever is
        // called first takes the failure.
        if (std::exchange(armed, false)) {
            errno = ENOSPC;
            return -1;
        }
        return FileSystemCalls::pwrite(fd, buffer, count, offset);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {  // at the end of the file
        if (std::exchange(armed, false)) {
            errno = ENOSPC;
            return -1;
        }
        return FileSystemCalls::write(fd, buffer, count);
    }
};

// The screen table handed to run_program. It knows the three screens these tests visit; any other
// one ends the program.
ScreenId enter(Program& program, ScreenId screen) {
    switch (screen) {
    case ScreenId::MainMenu: return main_menu(program);
    case ScreenId::DataEntryScreen: return data_entry_screen(program);
    case ScreenId::ActualValueScreen: return actual_value_screen(program);
    default: return ScreenId::ProgramEnd;
    }
}

// A program in a scratch directory, with scripted keys, silent tones and no terminal.
class ProgramRun : public ::testing::Test {
protected:
    // The break request outlives a single run, so it is cleared before and after each test; a
    // leftover one would break into the next.
    void SetUp() override { clear_break_request(); }
    void TearDown() override { clear_break_request(); }

    // The objects are declared so that each outlives those that refer to it: tones, for one,
    // stands before commands, whose callback stops it. All are destroyed on return, so the tests
    // read the results file after the log and the store are gone.
    RunEnd run(ScriptedKeys& keys, MessageStream* messages = nullptr) {
        Console console(screen_, keys, nullptr, messages);
        PosixResultsStore store(calls_);
        ResultsLog results(store);
        ToneGenerator tones(std::make_unique<TimekeepingSink>());
        CommandRunner commands(nullptr, [&tones] { tones.stop(); });
        Program program{console, results, tones, commands};
        return run_program(program, ScreenId::MainMenu, enter);
    }

    std::string row(int index) const {
        std::array<char, SCREEN_COLUMNS> buffer{};
        std::string line(screen_.row_glyphs(index, buffer));
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    std::string results_file() const {
        std::ifstream in(directory_ / "RESULTS.TXT", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testing::ScratchWorkingDirectory scratch_;
    const std::filesystem::path& directory_ = scratch_.path();
    ScreenModel screen_;
    DiskFullOnce calls_;
};

// 100 splits into 64 and 100 because (64 - 64) * 128 + 100 = 100.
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
    // The first reply chooses the screen and the second completes one pass; the script then ends
    // at the next prompt, which stands on row 6 below the first result.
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
    // The prompt is back on row 0, not on row 6 as after an ordinary pass, which shows the
    // clearing. The record of the pass before the error must still be written.
    EXPECT_EQ(row(0), "Enter actual NRPN value (or .1 to return to the main menu)?");
    EXPECT_EQ(row(1), "Input past end of file in line 25 of module ZANDREL_ at address 1A2F:0190");
    EXPECT_EQ(results_file(), RECORD_100);
}

TEST_F(ProgramRun, FailedWriteOutAtTheTopOfAPassRestartsThatScreen) {
    ScriptedKeys keys(true);
    keys.type("a\r64\r0\r");
    // The two replies after "a" complete a pass, whose record is held at first. The failure
    // therefore appears when the next pass begins, and the screen starts over.
    calls_.armed = true;  // the record of the first pass cannot be written out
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
    // Home moves the cursor back to the start of the entry, yet *Break* is expected after "12" and
    // not over it. The final "x" answers the notice.
    keys.type("1").type("2").press(Key::of(KeyCode::Home)).type("\x03").type("x");
    keys.set_one_at_a_time(true);
    EXPECT_EQ(run(keys).kind, RunEnd::Kind::Break);
    EXPECT_EQ(row(14), "Select option [D,A,R,H,Q]? 12*Break*");
    EXPECT_EQ(row(15), "Hit any key to return to system");
    EXPECT_EQ(keys.remaining(), 0u);  // the key that ended the notice was taken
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
    // The reply is matched as a whole and is not trimmed, so "DA" and "d " lead back to the menu
    // just as an empty reply does.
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
