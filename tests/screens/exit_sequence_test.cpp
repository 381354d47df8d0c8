// The farewell: the cascade's rows and colours from the menu's prompt row, the 450 tones in order
// and back to back after the cascade is on the terminal, the normal colours, the regular end.
#include "screens/exit_sequence.hpp"

#include <array>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/break_key.hpp"
#include "console/console.hpp"
#include "screens/results_log.hpp"
#include "support/tone_fakes.hpp"
#include "sound/tone_generator.hpp"
#include "support/listed_program_files.hpp"
#include "support/memory_results_store.hpp"
#include "support/recording_interpreter.hpp"
#include "support/scripted_keys.hpp"

namespace zandrel {
namespace {

using testing::HeldSink;
using testing::lead_the_program;
using testing::PlayedTone;
using testing::SinkEvent;
using testing::stop_during_held_step;
using testing::TONE_DEADLINE;

constexpr std::string_view TEXT = "DOS RULES!!!";
constexpr std::string_view MENU_PROMPT = "Select option [D,A,R,H,Q]";

class PresentCounter final : public Display {
public:
    void present(const ScreenModel&) override { ++presents; }
    void bell() override {}
    int presents = 0;
};

std::string row_text(const ScreenModel& screen, int row) {
    std::array<char, SCREEN_COLUMNS> buffer{};
    std::string text(screen.row_glyphs(row, buffer));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The farewell's tones, counted out in whole numbers.
std::vector<int> expected_frequencies() {
    std::vector<int> frequencies;
    for (int start = 100; start <= 1000; start += 100)
        for (int f = start; f <= start + 200; f += 10) frequencies.push_back(f);
    for (int sweep = 0; sweep < 12; ++sweep)
        for (int f = 4000; f >= 200; f -= 200) frequencies.push_back(f);
    return frequencies;
}

class ExitSequenceTest : public ::testing::Test {
protected:
    ExitSequenceTest()
        : console_(screen_, keys_, &display_, nullptr),
          tones_(make_sink()),
          program_{console_, results_, tones_, interpreter_, files_} {
        // What the screen holds at the first tone, and how often it had been presented by then.
        sink_->set_on_step([this](const ToneStep&) {
            if (at_first_tone_) return;
            at_first_tone_ = screen_;
            presents_at_first_tone_ = display_.presents;
        });
    }

    ~ExitSequenceTest() override { sink_->open(); }

    // The farewell on a thread of its own, the speaker held: the test leads it step by step.
    std::future<ScreenId> start_farewell() {
        return std::async(std::launch::async, [this] { return exit_sequence(program_); });
    }
    // Waits for the farewell's end; past the deadline, lets the speaker go and breaks it off.
    ScreenId farewell_end(std::future<ScreenId>& farewell) {
        if (farewell.wait_for(TONE_DEADLINE) != std::future_status::ready) {
            ADD_FAILURE() << "the farewell did not end";
            sink_->open();
            request_break();
        }
        return farewell.get();
    }

    // The main menu's prompt, answered with q, its row starting at `row` after `indent` columns.
    void answer_menu(int row, int indent) {
        screen_.set_cursor({row, 0});
        screen_.write_chars(std::string(static_cast<std::size_t>(indent), '-'));
        screen_.write_chars(MENU_PROMPT);
        screen_.write_chars("? q");
    }

    std::unique_ptr<ToneSink> make_sink() {
        auto held = std::make_unique<HeldSink>();
        sink_ = held.get();
        return held;
    }

    ScreenModel screen_;
    zandrel::testing::ScriptedKeys keys_;
    PresentCounter display_;
    Console console_;
    testing::MemoryResultsStore results_store_;
    ResultsLog results_{results_store_};
    testing::RecordingInterpreter interpreter_;
    testing::ListedProgramFiles files_;
    HeldSink* sink_ = nullptr;
    ToneGenerator tones_;
    Program program_;
    std::optional<ScreenModel> at_first_tone_;
    int presents_at_first_tone_ = 0;
};

TEST_F(ExitSequenceTest, CascadeFillsTheWindowInFifteenColoursOnBlack) {
    struct Case {
        int indent;             // the prompt row's text before the menu prompt
        std::uint64_t scrolls;  // from prompt row 17: 23 when the first line joins it, 24 when not
    };
    // "Select option [D,A,R,H,Q]? q" is 28 columns: the 12 of the text fit behind it up to an
    // indent of 40 and no further.
    sink_->open();  // the tones play freely
    for (const Case c : {Case{0, 23}, Case{40, 23}, Case{41, 24}}) {
        ScreenModel& screen = screen_;
        screen.clear();
        answer_menu(16, c.indent);
        const std::uint64_t scrolls_before = screen.scroll_count();
        const std::uint64_t clears_before = screen.clear_count();

        ASSERT_EQ(exit_sequence(program_), ScreenId::ProgramEnd);

        EXPECT_EQ(screen.scroll_count() - scrolls_before, c.scrolls) << "indent " << c.indent;
        EXPECT_EQ(screen.clear_count(), clears_before);
        // Rows 1 to 23 hold the last 23 of the 30 lines, row 24 the blank row after the last.
        for (int row = 0; row < 23; ++row) {
            const int line = row + 7;  // 0-based among the 30
            ASSERT_EQ(row_text(screen, row), TEXT) << "row " << row + 1;
            for (int column = 0; column < static_cast<int>(TEXT.size()); ++column) {
                const ColorPair color = screen.cell(row, column).color;
                ASSERT_EQ(color.foreground, line % 15 + 1) << "row " << row + 1;
                ASSERT_EQ(color.background, 0) << "row " << row + 1;
            }
        }
        EXPECT_EQ(row_text(screen, 23), "");
        EXPECT_EQ(screen.cursor(), (CursorPosition{23, 0}));
        EXPECT_EQ(screen.color(), NORMAL_COLOR);
        EXPECT_EQ(program_.runtime.line_number, 90);
    }
}

TEST_F(ExitSequenceTest, PlaysThe450TonesBackToBackAfterTheCascadeIsShown) {
    answer_menu(16, 0);
    std::future<ScreenId> farewell = start_farewell();
    // Each step ends only once the next two tones wait: the speaker never runs dry.
    EXPECT_TRUE(lead_the_program(tones_, *sink_, 450, 450));
    ASSERT_EQ(farewell_end(farewell), ScreenId::ProgramEnd);

    const std::vector<int> frequencies = expected_frequencies();
    ASSERT_EQ(frequencies.size(), 450u);
    std::vector<PlayedTone> expected;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const int f = frequencies[i];
        expected.push_back({f, PIT_CLOCK_HZ / static_cast<std::uint32_t>(f), 1, i});
    }
    EXPECT_EQ(sink_->tones(), expected);  // one step each, starting one step after the other
    // Every tone has sounded before the sequence returns, and the sink was drained once.
    const std::vector<SinkEvent> events = sink_->events();
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::Drain);
    EXPECT_FALSE(tones_.status().sounding);

    ASSERT_TRUE(at_first_tone_.has_value());
    EXPECT_GE(presents_at_first_tone_, 1);
    for (int row = 0; row < SCREEN_ROWS; ++row)  // no text is written while the tones play
        EXPECT_EQ(row_text(*at_first_tone_, row), row_text(screen_, row)) << "row " << row + 1;
}

TEST_F(ExitSequenceTest, BreakDuringTheTonesLeavesTheSequence) {
    answer_menu(16, 0);
    std::future<ScreenId> farewell = start_farewell();
    EXPECT_TRUE(lead_the_program(tones_, *sink_, 100, 450));
    request_break();  // while the program waits for room, 100 steps heard
    EXPECT_THROW(farewell_end(farewell), BreakRequested);
    clear_break_request();
    EXPECT_EQ(sink_->heard(), 100u);
    EXPECT_EQ(tones_.status().waiting, 2u);  // what waits is for the program's end to drop
    stop_during_held_step(tones_, *sink_);
    EXPECT_EQ(sink_->events().back().kind, SinkEvent::Kind::Silence);
}

}  // namespace
}  // namespace zandrel
