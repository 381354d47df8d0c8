// Tests of the results-viewer menu and the four file actions, driven by scripted keys, with a
// recording stand-in interpreter and a hand-over that plays the terminal.
#include "screens/file_actions.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "console/console.hpp"
#include "console/screen_model.hpp"
#include "posix/results_file.hpp"
#include "screens/results_log.hpp"
#include "platform/command_interpreter.hpp"
#include "posix/command_runner.hpp"
#include "base/run_time_error.hpp"
#include "support/scripted_keys.hpp"

namespace zandrel {
namespace {

using testing::ScopedVariable;
using testing::ScratchDirectory;

// Runs the results-viewer menu and the editor, Notepad, delete and help actions against an
// in-memory screen and scripted keys. Each test queues its keys first, calls one screen function,
// then checks the next screen it returns, the rows drawn, the line number recorded and the command
// that reached the interpreter. Commands go either through a real CommandRunner, to a recording
// program named by COMSPEC, or to an in-process interpreter whose file lookup the test dictates.
// The played hand-over records cursor and unread keys at the moment of release, which is how the
// tests prove the order of drawing, key waits and commands.
constexpr Key ENTER = Key{KeyCode::Character, 13, 0, 0};
// As long as the title it underlines: "View Results File" has 17 characters.
const std::string RULE_17(17, '\xC4');

// Copies the row out of the local buffer and drops trailing blanks. On a blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is erased and the result
// is empty.
std::string row_text(const ScreenModel& screen, int row) {
    std::array<char, SCREEN_COLUMNS> buffer{};
    std::string text(screen.row_glyphs(row, buffer));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Both ends are included and count from 0, so rows 0 to 10 give eleven texts.
std::vector<std::string> rows(const ScreenModel& screen, int first, int last) {
    std::vector<std::string> texts;
    for (int row = first; row <= last; ++row) texts.push_back(row_text(screen, row));
    return texts;
}

// Plays the terminal around the child: notes where the cursor stood when the terminal was lent,
// how many keys were still unread, and moves the cursor as far down as the child's output went.
class PlayedHandover final : public TerminalHandover {
public:
    explicit PlayedHandover(testing::ScriptedKeys& keys) : keys_(keys) {}
    void release(const ScreenModel& screen) override {
        released_at = screen.cursor();
        keys_left_at_release = keys_.remaining();
        ++releases;
    }
    void reclaim(ScreenModel& screen) override {
        // The child's output is reduced to a number of rows: the cursor returns to column 0, that
        // many rows below where it stood at release. With child_output_rows at 0 only the column
        // can change.
        screen.set_cursor(CursorPosition{released_at.row + child_output_rows, 0});
        ++reclaims;
    }

    int child_output_rows = 0;
    CursorPosition released_at{};
    // Zero here means that every scripted key was read before the command started, so it tells a
    // key wait before the command from one after it.
    std::size_t keys_left_at_release = 0;
    int releases = 0;
    int reclaims = 0;

private:
    testing::ScriptedKeys& keys_;
};

// The order of the members matters, since they are built in the order they are declared:
// directory_ comes first because log_ and both environment variables take paths from it, and
// screen_, keys_ and handover_ precede the objects that are given references or pointers to them.
// Moving program_ up would bind it to members not yet built.
class FileActionsTest : public ::testing::Test {
protected:
    FileActionsTest()
        : comspec_("COMSPEC", directory_ / "interpreter"),
          stub_log_("ZANDREL_STUB_LOG", log_),
          console_(screen_, keys_, nullptr, nullptr),
          handover_(keys_),
          runner_(&handover_, {}),
          // The file actions never touch the tones (run_command's stop_sound does): that
          // reference leads to bare storage that nothing reads.
          program_{console_, results_, *reinterpret_cast<ToneGenerator*>(unused_), runner_} {
        // COMSPEC already names this path; the program has to exist only by the time an action
        // runs a command.
        testing::write_program(directory_ / "interpreter", testing::RECORDING_INTERPRETER);
        keys_.set_one_at_a_time(true);
    }

    void answer(std::string_view text) { keys_.type(text).press(ENTER); }
    // A log that cannot be read counts as empty text, so comparing with "" is the check that no
    // command ran.
    std::string commands_run() const { return testing::read_file(log_).value_or(""); }
    // What the recording interpreter logs for one command: two arguments, /C and the complete
    // command line. The line stays one argument in spite of its blanks, so EDIT.COM RESULTS.TXT
    // stands within a single pair of brackets.
    static std::string ran(std::string_view command_line) { return "argc=2\n[/C]\n[" + std::string(command_line) + "]\n"; }

    ScratchDirectory directory_;
    std::string log_ = directory_ / "log";
    ScopedVariable comspec_;
    ScopedVariable stub_log_;
    ScreenModel screen_;
    testing::ScriptedKeys keys_{false};
    Console console_;
    PlayedHandover handover_;
    CommandRunner runner_;
    PosixResultsStore results_store_;
    ResultsLog results_{results_store_};
    alignas(std::max_align_t) unsigned char unused_[64]{};
    Program program_;
};

TEST_F(FileActionsTest, ViewerMenuDrawsItsTenRowsWithYellowHotKeys) {
    // Text that the menu must clear away; if it did not, the expected rows would be shifted or
    // mixed with it.
    console_.print_line("left over from the main menu");
    answer("r");
    EXPECT_EQ(results_viewer_menu(program_), ScreenId::MainMenu);
    EXPECT_EQ(program_.runtime.line_number, line::RESULTS_VIEWER_MENU);

    // Ten menu rows and the empty one below. The reply is echoed after the prompt, so it is part
    // of the tenth row.
    EXPECT_EQ(rows(screen_, 0, 10),
              (std::vector<std::string>{"View Results File", RULE_17,
                                        "View results file from previous calculations (Results.txt) using:", "",
                                        "[M]S-DOS Editor", "[W]indows Notepad", "", "[R]eturn to Main Menu", "",
                                        "Select option [M,W,R]? r", ""}));
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            // Column 1 is the letter inside the brackets, and rows 4, 5 and 7 are the three
            // options. The brackets themselves, and the letters in the prompt row, must keep the
            // normal colour.
            const bool hot_key = column == 1 && (row == 4 || row == 5 || row == 7);
            EXPECT_EQ(screen_.cell(row, column).color, hot_key ? HOTKEY_COLOR : NORMAL_COLOR)
                << "row " << row + 1 << ", column " << column + 1;
        }
    }
    EXPECT_EQ(screen_.color(), NORMAL_COLOR);
    EXPECT_EQ(commands_run(), "") << "returning runs nothing";
}

TEST_F(FileActionsTest, ViewerMenuAcceptsSixAnswersAndRedrawsForAnyOther) {
    // Either case is accepted and blanks around the letter are ignored, but a longer reply is not
    // cut to its first letter: "MM" and "Return" draw the menu again, as an empty reply does.
    const std::vector<std::pair<std::string, ScreenId>> cases = {
        {"M", ScreenId::EditorViewAction},    {"m", ScreenId::EditorViewAction},
        {"W", ScreenId::NotepadViewAction},   {"w", ScreenId::NotepadViewAction},
        {"R", ScreenId::MainMenu},            {"r", ScreenId::MainMenu},
        {"  m ", ScreenId::EditorViewAction}, {"", ScreenId::ResultsViewerMenu},
        {"MM", ScreenId::ResultsViewerMenu},  {"X", ScreenId::ResultsViewerMenu},
        {"q", ScreenId::ResultsViewerMenu},   {"Return", ScreenId::ResultsViewerMenu},
    };
    for (const auto& [reply, next] : cases) {
        SCOPED_TRACE("answer \"" + reply + "\"");
        answer(reply);
        EXPECT_EQ(results_viewer_menu(program_), next);
        // Every drawing starts on a cleared screen: the rows are the same each time.
        EXPECT_EQ(row_text(screen_, 0), "View Results File");
        std::string prompt_row = "Select option [M,W,R]? " + reply;
        // The expected row is trimmed the way row_text trims the real one. For "  m " the last
        // blank goes and the leading two stay; for an empty reply the blank that ends the prompt
        // goes as well.
        prompt_row.erase(prompt_row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row_text(screen_, 9), prompt_row);
        EXPECT_EQ(row_text(screen_, 10), "");
    }
    EXPECT_EQ(commands_run(), "");
}

TEST_F(FileActionsTest, EditorAndHelpRunTheirCommandAndWriteNothing) {
    struct Case {
        ScreenId (*action)(Program&);
        std::string command_line;
        int line_number;
    };
    // The help file in the current directory: the command line names it alone.
    testing::write_file(directory_ / "ZANDREL.TXT", "help\n");
    // Makes the scratch directory the current one for the whole loop, so that the help action
    // finds the file written above.
    const testing::ScopedDirectory here(directory_.path());
    for (const Case& test : {Case{editor_view_action, "EDIT.COM RESULTS.TXT", line::EDITOR_VIEW},
                             Case{help_action, "EDIT.COM ZANDREL.TXT", line::HELP}}) {
        SCOPED_TRACE(test.command_line);
        // Each round starts without a log, so the comparison below sees the command of this round
        // only.
        std::filesystem::remove(log_);
        console_.clear_screen();
        console_.print_text("Select option [M,W,R]? m");
        // A snapshot of the whole screen, not just the prompt row: a notice or a clearing anywhere
        // would show as a difference. The prompt has no line end, so the cursor check also catches
        // an action that moves to a new row first.
        const std::vector<std::string> before = rows(screen_, 0, SCREEN_ROWS - 1);
        const CursorPosition cursor = screen_.cursor();

        EXPECT_EQ(test.action(program_), ScreenId::MainMenu);
        EXPECT_EQ(program_.runtime.line_number, test.line_number);
        EXPECT_EQ(commands_run(), ran(test.command_line));
        EXPECT_EQ(rows(screen_, 0, SCREEN_ROWS - 1), before);
        EXPECT_EQ(handover_.released_at, cursor) << "the command starts where the output ended";
    }
}

TEST_F(FileActionsTest, NotepadNoticeStandsBelowTheMenuAndTheKeyComesFirst) {
    answer("w");
    ASSERT_EQ(results_viewer_menu(program_), ScreenId::NotepadViewAction);
    keys_.type("R");  // the key means nothing: not a way back to the main menu

    EXPECT_EQ(notepad_view_action(program_), ScreenId::MainMenu);
    EXPECT_EQ(program_.runtime.line_number, line::NOTEPAD_VIEW);
    // The prompt is on row 9, row 10 stays blank, the notice takes rows 11 and 12 and the key
    // prompt row 14. Its line end leaves the cursor at row 15, column 0, where the release is
    // expected.
    EXPECT_EQ(rows(screen_, 9, 15),
              (std::vector<std::string>{"Select option [M,W,R]? w", "",
                                        "Press ALT+TAB to return to the Zandrel after viewing the results file",
                                        "in Windows Notepad.", "", "Press any key to continue...", ""}));
    EXPECT_EQ(commands_run(), ran("NOTEPAD.EXE RESULTS.TXT"));
    EXPECT_EQ(handover_.keys_left_at_release, 0u) << "Notepad starts only after the key";
    EXPECT_EQ(handover_.released_at, (CursorPosition{15, 0}));
}

// The key wait comes before the command here, so input that ends there must keep Notepad from
// starting. The delete action has the opposite order, and its matching test expects the command to
// have run.
TEST_F(FileActionsTest, NotepadRunsNothingWhenTheInputEndsAtTheKeyWait) {
    keys_.set_end_of_input(true);
    EXPECT_EQ(notepad_view_action(program_), ScreenId::ProgramEnd);
    EXPECT_EQ(commands_run(), "");
}

TEST_F(FileActionsTest, DeleteWritesItsNoticeBelowTheInterpretersOutput) {
    // Fourteen lines fill rows 0 to 13, which puts the prompt on row 14, counted from 0.
    for (int row = 0; row < 14; ++row) console_.print_line("menu");
    console_.print_text("Select option [D,A,R,H,Q]? f");  // the main menu's prompt row, row 15
    handover_.child_output_rows = 1;  // "...RESULTS.TXT,    Delete (Y/N)?y" and its line end
    keys_.type("q");                  // discarded: it does not quit

    EXPECT_EQ(delete_results_action(program_), ScreenId::MainMenu);
    EXPECT_EQ(program_.runtime.line_number, line::DELETE_RESULTS);
    EXPECT_EQ(commands_run(), ran("DEL RESULTS.TXT /P"));
    EXPECT_EQ(handover_.released_at, (CursorPosition{15, 0})) << "the question starts on the next row";
    EXPECT_EQ(handover_.reclaims, 1);
    // The release is at row 15 and the played child uses one row, so the cursor returns at row 16.
    // That row is left blank and the key prompt follows on row 17.
    EXPECT_EQ(rows(screen_, 16, 18), (std::vector<std::string>{"", "Press any key to continue...", ""}));
    EXPECT_EQ(keys_.remaining(), 0u);
}

TEST_F(FileActionsTest, DeleteEndsTheProgramWhenTheInputEndsAtTheKeyWait) {
    keys_.set_end_of_input(true);
    EXPECT_EQ(delete_results_action(program_), ScreenId::ProgramEnd);
    EXPECT_EQ(commands_run(), ran("DEL RESULTS.TXT /P"));
}

// The help file as the platform finds it: named alone when it is here, by its full path when the
// installed copy is opened, and not at all when no command line can carry it.
class LocatingInterpreter final : public CommandInterpreter {
public:
    void run_command(std::string_view command_line, ScreenModel&) override { lines.emplace_back(command_line); }
    // Notes the name asked for and answers with whatever the test has put in found; an empty
    // optional stands for no file.
    std::optional<std::string> locate_program_file(std::string_view name) override {
        asked.emplace_back(name);
        return found;
    }
    std::optional<std::string> found;
    std::vector<std::string> lines;
    std::vector<std::string> asked;
};

TEST_F(FileActionsTest, HelpOpensTheFileThePlatformFindsOrSaysThereIsNone) {
    struct Case {
        const char* name;
        std::optional<std::string> found;
        std::string command_line;  // empty: the notice instead
    };
    const std::string installed = "/usr/share/zandrel/ZANDREL.TXT";
    // "EDIT.COM " takes 9 characters. The slash and MAX_COMMAND_LINE - 9 letters make a path of
    // MAX_COMMAND_LINE - 8, so the full line is one character too long. Without the slash, as in
    // the limit case below, it fits exactly.
    const std::string deep = "/" + std::string(MAX_COMMAND_LINE - 9, 'x');  // one past the limit
    const std::vector<Case> cases = {
        {"here", "ZANDREL.TXT", "EDIT.COM ZANDREL.TXT"},
        {"installed", installed, "EDIT.COM " + installed},
        {"exactly at the limit", deep.substr(1), "EDIT.COM " + deep.substr(1)},
        {"none", std::nullopt, ""},
        {"a blank in its path", "/home/my files/ZANDREL.TXT", ""},
        {"a line over the limit", deep, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new interpreter for each case, so the recorded names and command lines start empty.
        LocatingInterpreter interpreter;
        interpreter.found = c.found;
        Program program{console_, results_, *reinterpret_cast<ToneGenerator*>(unused_), interpreter};
        console_.clear_screen();
        for (int row = 0; row < 14; ++row) console_.print_line("menu");
        console_.print_text("Select option [D,A,R,H,Q]? h");
        if (c.command_line.empty()) keys_.type("q");  // a key for the notice, discarded: it does not quit

        EXPECT_EQ(help_action(program), ScreenId::MainMenu);
        EXPECT_EQ(program.runtime.line_number, line::HELP);
        // One lookup, by the bare file name, is expected even in the cases that end in the notice.
        EXPECT_EQ(interpreter.asked, std::vector<std::string>{"ZANDREL.TXT"});
        if (c.command_line.empty()) {
            EXPECT_TRUE(interpreter.lines.empty());
            // The notice goes on the row right below the prompt at row 14, followed by a blank row
            // and the key prompt. A path with a blank or one too long gives the same rows as a
            // missing file.
            EXPECT_EQ(rows(screen_, 14, 18),
                      (std::vector<std::string>{"Select option [D,A,R,H,Q]? h", std::string(HELP_FILE_MISSING), "",
                                                "Press any key to continue...", ""}));
            EXPECT_EQ(keys_.remaining(), 0u);
        } else {
            EXPECT_EQ(interpreter.lines, std::vector<std::string>{c.command_line});
            EXPECT_EQ(row_text(screen_, 15), "") << "nothing of its own";
        }
    }
}

TEST_F(FileActionsTest, HelpWithoutAFileEndsWhenTheInputEndsAtTheKeyWait) {
    LocatingInterpreter interpreter;
    Program program{console_, results_, *reinterpret_cast<ToneGenerator*>(unused_), interpreter};
    keys_.set_end_of_input(true);
    EXPECT_EQ(help_action(program), ScreenId::ProgramEnd);
    EXPECT_TRUE(interpreter.lines.empty());
}

// An interpreter that cannot start is fatal, reported at the action's own line number.
TEST_F(FileActionsTest, MissingInterpreterIsIllegalFunctionCallAtTheActionsLine) {
    // Replaces the fixture's own COMSPEC value while this test runs.
    const ScopedVariable missing("COMSPEC", directory_ / "no-such-interpreter");
    struct Case {
        ScreenId (*action)(Program&);
        int line_number;
    };
    for (const Case& test : {Case{editor_view_action, line::EDITOR_VIEW}, Case{notepad_view_action, line::NOTEPAD_VIEW},
                             Case{delete_results_action, line::DELETE_RESULTS}, Case{help_action, line::HELP}}) {
        SCOPED_TRACE(test.line_number);
        // The Notepad action waits for a key before it runs its command; without one it would not
        // get as far as the interpreter.
        keys_.type(" ");
        // Set to another screen's line first, so the check after the call proves that the action
        // recorded its own line before the error was raised.
        program_.runtime.line_number = line::MAIN_MENU;
        try {
            test.action(program_);
            // Unlike FAIL, this does not leave the function, so the remaining actions are still
            // tried.
            ADD_FAILURE() << "no run-time error";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.code(), ErrorCode::IllegalFunctionCall);
        }
        EXPECT_EQ(program_.runtime.line_number, test.line_number);
        // The counts add up over all rounds, so one release without its reclaim would keep them
        // unequal from then on.
        EXPECT_EQ(handover_.releases, handover_.reclaims) << "the terminal comes back";
    }
}

}  // namespace
}  // namespace zandrel
