// The console: output to the screen, the prompt cycle with its messages, the key wait.
#include "console/console.hpp"

#include <gtest/gtest.h>

#include "base/break_key.hpp"
#include "base/record_text.hpp"
#include "base/run_time_error.hpp"
#include "console/system_output.hpp"
#include "support/collecting_stream.hpp"
#include "support/expect_run_time_error.hpp"
#include "support/scripted_keys.hpp"

namespace zandrel {
namespace {

using testing::CollectingStream;
using testing::ScriptedKeys;

std::string row(const ScreenModel& screen, int index) {
    std::array<char, SCREEN_COLUMNS> buffer{};
    std::string line(screen.row_glyphs(index, buffer));
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// A terminal that shows the model, as far as the console can tell; it draws nowhere.
class DrawsNowhere final : public Display {
public:
    void present(const ScreenModel&) override { ++presents; }
    void bell() override {}
    int presents = 0;
};

struct ConsoleRig {
    ScreenModel screen;
    ScriptedKeys keys;
    Console console;
    explicit ConsoleRig(bool redirected = false, MessageStream* messages = nullptr,
                        Display* display = nullptr)
        : keys(redirected), console(screen, keys, display, messages) {}
};

bool untouched(const ScreenModel& screen) {
    const ScreenModel fresh;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        if (screen.row(r) != fresh.row(r)) return false;
    return screen.cursor() == fresh.cursor() && screen.scroll_count() == 0 &&
           screen.clear_count() == fresh.clear_count() && !screen.cursor_visible();
}

// A number line shows the number's text, its trailing space included, as a record holds it.
TEST(ConsoleOutput, NumberLinesOnScreenReadAsTheRecordsLines) {
    ConsoleRig rig;
    rig.console.print_text("Actual NRPN Value =");
    rig.console.print_number_line(-8192.0f);
    rig.console.print_text("Data Entry MSB # =");
    rig.console.print_number_line(64.0f);
    rig.console.print_line("");
    EXPECT_EQ(row(rig.screen, 0), "Actual NRPN Value =-8192");
    EXPECT_EQ(rig.screen.cell(0, 24).glyph, ' ');
    EXPECT_EQ(row(rig.screen, 1), "Data Entry MSB # = 64");
    EXPECT_EQ(rig.screen.cursor(), (CursorPosition{3, 0}));
    const std::string record = record_text(-8192.0f, 64.0f, 0.0f);
    EXPECT_EQ(record.substr(0, 51), "Actual NRPN Value =-8192 \r\nData Entry MSB # = 64 \r\n");
    EXPECT_EQ(record_lines(record)[0], row(rig.screen, 0) + " ");
    EXPECT_EQ(record_lines(record)[1], row(rig.screen, 1) + " ");
}

TEST(ConsoleOutput, SetColorWithForegroundOnlyKeepsBackground) {
    ConsoleRig rig;
    rig.console.set_color(7, 1);
    rig.console.set_color(14);
    EXPECT_EQ(rig.screen.color(), (ColorPair{14, 1}));
}

TEST(ConsolePrompt, PromptLineShowsQuestionMarkAndLeavesCursorBehindEntry) {
    ConsoleRig rig;
    rig.keys.type("  d  \r");
    EXPECT_EQ(rig.console.prompt_line("Select option [D,A,R,H,Q]"), "d");
    EXPECT_EQ(row(rig.screen, 0), "Select option [D,A,R,H,Q]?   d");
    EXPECT_EQ(rig.screen.cursor(), (CursorPosition{0, 32}));
}

struct RedoCase {
    const char* entry;
    std::vector<std::string> rows;  // rows 1.. after the refused entry and the next prompt
};

TEST(ConsolePrompt, RefusedNumbersShowTheirMessageAndAskAgain) {
    const RedoCase cases[] = {
        {"abc", {"N? abc", "Redo from start", "N?"}},
        {"1.5%", {"N? 1.5%", "Type mismatch", "Redo from start", "N?"}},
        {"1E39", {"N? 1E39", "Overflow", "Redo from start", "N?"}},
    };
    for (const RedoCase& c : cases) {
        ConsoleRig rig;
        rig.keys.type(c.entry).type("\r7\r");
        EXPECT_EQ(rig.console.prompt_number("N"), 7.0f) << c.entry;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const std::string expected = i + 1 == c.rows.size() ? c.rows[i] + " 7" : c.rows[i];
            EXPECT_EQ(row(rig.screen, static_cast<int>(i)), expected) << c.entry;
        }
    }
}

TEST(ConsolePrompt, RefusedTextAsksAgainWithoutMessage) {
    ConsoleRig rig;
    rig.keys.type("D,A\rq\r");
    EXPECT_EQ(rig.console.prompt_line("Select option [D,A,R,H,Q]"), "q");
    EXPECT_EQ(row(rig.screen, 1), "Redo from start");
    EXPECT_EQ(row(rig.screen, 2), "Select option [D,A,R,H,Q]? q");
}

TEST(ConsolePrompt, RedirectedInputThatRunsOutIsInputPastEndOfFile) {
    ConsoleRig rig(true);
    rig.keys.type("12");
    EXPECT_RUN_TIME_ERROR(rig.console.prompt_number("N"), ErrorCode::InputPastEndOfFile);
}

TEST(ConsolePrompt, RedirectedOutputTakesPromptsMessagesAndEntries) {
    CollectingStream out;
    DrawsNowhere terminal;
    ConsoleRig rig(false, &out, &terminal);
    rig.keys.type("x\r5\r");
    EXPECT_EQ(rig.console.prompt_number("N"), 5.0f);
    EXPECT_EQ(out.text, "N? x\nRedo from start\nN? 5");
    EXPECT_EQ(row(rig.screen, 0), "x5");  // typed keys still show on the screen, where the cursor is
}

// Nothing can show the screen: the model is never written, and standard output gets the same
// bytes as when a terminal shows the screen beside it, the last words included.
TEST(ConsoleOutput, WithNoDisplayAndRedirectedOutputTheScreenIsLeftAlone) {
    for (const bool shown : {true, false}) {
        for (const bool redirected_input : {false, true}) {
            CollectingStream out;
            DrawsNowhere terminal;
            ConsoleRig rig(redirected_input, &out, shown ? &terminal : nullptr);
            rig.keys.type("x\r-8192\r");
            rig.console.clear_screen();
            rig.console.print_text("Actual NRPN Value =");
            EXPECT_EQ(rig.console.prompt_number("N"), -8192.0f);
            for (int i = 0; i < 30; ++i) rig.console.print_line(record_text(-8192.0f, 0.0f, 0.0f));
            rig.console.print_number_line(0.5f);
            SystemOutput last_words(rig.console);
            last_words.write("*Break*");
            last_words.line_end();
            last_words.flush();
            EXPECT_EQ(out.text, "N? x\nRedo from start\nN? -8192*Break*\n") << shown << redirected_input;
            EXPECT_EQ(untouched(rig.screen), !shown) << redirected_input;
            EXPECT_EQ(rig.console.screen_kept(), shown);
        }
    }
}

TEST(ConsolePrompt, RedirectedInputAndOutputShowNothingOnScreen) {
    CollectingStream out;
    ConsoleRig rig(true, &out);
    rig.keys.type("42\r");
    EXPECT_EQ(rig.console.prompt_number("N"), 42.0f);
    EXPECT_EQ(out.text, "N? 42");
    EXPECT_EQ(row(rig.screen, 0), "");
}

TEST(ConsolePrompt, TypeAheadPastTheLimitIsRefusedInGroupsOfSixteen) {
    ConsoleRig rig(true);
    rig.keys.type(std::string(300, '1')).type("\r");
    const std::string entry = rig.console.prompt_line("T");
    // 15 groups of 16 make 240; the next three would pass 255 and are refused whole; the last
    // 12 characters fit.
    EXPECT_EQ(entry.size(), 252u);
}

// A source that hands over the typed characters it has in runs, of any length, makes the same
// groups of sixteen as one that hands over one key at a time: a run may end inside a group, and
// a key that is no character (Backspace, Enter) ends both.
TEST(ConsolePrompt, TypedCharactersInRunsMakeTheSameGroups) {
    for (const std::size_t longest : {0U, 1U, 2U, 5U, 16U, 40U}) {
        SCOPED_TRACE("runs of at most " + std::to_string(longest));
        CollectingStream out;
        ConsoleRig rig(true, &out);
        rig.keys.set_typed_runs(longest);
        rig.keys.type(std::string(300, '1')).type("\r");
        EXPECT_EQ(rig.console.prompt_line("T").size(), 252u);
        rig.keys.type("12").press(Key::character(8)).type("3\r45 \r");
        EXPECT_EQ(rig.console.prompt_number("N"), 13.0f);
        EXPECT_EQ(rig.console.prompt_number("N"), 45.0f);
        EXPECT_EQ(out.text, "T? " + std::string(252, '1') + "N? 13N? 45 ");
        EXPECT_EQ(rig.keys.remaining(), 0u);
    }
}

TEST(ConsolePrompt, KeysTypedOneAtATimeFillTo255) {
    ConsoleRig rig;
    rig.keys.set_one_at_a_time(true);
    rig.keys.type(std::string(300, '1')).type("\r");
    EXPECT_EQ(rig.console.prompt_line("T").size(), 255u);
}

TEST(ConsolePrompt, CtrlCInEntryIsTheBreak) {
    ConsoleRig rig;
    rig.keys.type("12\x03");
    EXPECT_THROW(rig.console.prompt_number("N"), BreakRequested);
    clear_break_request();
}

TEST(ConsoleKeyWait, AnyCharacterOrSpecialKeyEndsItModifiersDoNot) {
    ConsoleRig rig;
    rig.keys.press(Key::of(KeyCode::ModifierOnly))
        .press(Key::of(KeyCode::Unrecognised))
        .press(Key::function(1));
    EXPECT_TRUE(rig.console.wait_any_key());
    EXPECT_EQ(rig.keys.remaining(), 0u);
    rig.keys.type("\x03");  // Ctrl+C only ends the wait here
    EXPECT_TRUE(rig.console.wait_any_key());
    EXPECT_EQ(row(rig.screen, 0), "");  // the key is never shown
}

TEST(ConsoleKeyWait, RedirectedInputThatRunsOutEndsTheWait) {
    ConsoleRig rig(true);
    EXPECT_FALSE(rig.console.wait_any_key());
}

TEST(ConsoleKeyWait, CtrlNumLockPausesUntilTheNextKeyWhichIsSwallowed) {
    ConsoleRig rig;
    rig.keys.press(Key::of(KeyCode::CtrlNumLock)).press(Key::of(KeyCode::ModifierOnly)).type("x").type("5\r");
    EXPECT_EQ(rig.console.prompt_number("N"), 5.0f);
}

}  // namespace
}  // namespace zandrel
