// Tests of the results-viewer menu and the four file actions, driven by scripted keys, with a
// recording interpreter in the command interpreter's place and the results file in memory.
#include "screens/file_actions.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"
#include "console/console.hpp"
#include "console/screen_model.hpp"
#include "platform/command_interpreter.hpp"
#include "screens/results_log.hpp"
#include "support/listed_program_files.hpp"
#include "support/memory_results_store.hpp"
#include "support/recording_interpreter.hpp"
#include "support/scripted_keys.hpp"

namespace zandrel {
namespace {

using Lines = std::vector<std::string>;

constexpr Key ENTER = Key{KeyCode::Character, 13, 0, 0};
const std::string RULE_17(17, '\xC4');

std::string row_text(const ScreenModel& screen, int row) {
    std::array<char, SCREEN_COLUMNS> buffer{};
    std::string text(screen.row_glyphs(row, buffer));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> rows(const ScreenModel& screen, int first, int last) {
    std::vector<std::string> texts;
    for (int row = first; row <= last; ++row) texts.push_back(row_text(screen, row));
    return texts;
}

// In the command's place: notes where the cursor stood and how many keys were still unread when
// it started, and writes what a test gives it as the command's output.
struct PlayedCommand {
    Lines output;  // written on the screen, each line with its line end
    CursorPosition started_at{};
    std::size_t keys_left_at_start = 0;
};

class FileActionsTest : public ::testing::Test {
protected:
    FileActionsTest()
        : console_(screen_, keys_, nullptr, nullptr),
          // The file actions never touch the tones (run_command's stop_sound does): that
          // reference leads to bare storage that nothing reads.
          program_{console_, results_, *reinterpret_cast<ToneGenerator*>(unused_), interpreter_, files_} {
        keys_.set_one_at_a_time(true);
        files_.add("ZANDREL.TXT", "ZANDREL.TXT");  // the help file is here
        interpreter_.set_command([this](std::string_view, ScreenModel& screen) {
            command_.started_at = screen.cursor();
            command_.keys_left_at_start = keys_.remaining();
            for (const std::string& line : command_.output) {
                screen.write_chars(line);
                screen.line_end();
            }
        });
    }

    void answer(std::string_view text) { keys_.type(text).press(ENTER); }
    const Lines& commands_run() const { return interpreter_.command_lines(); }

    ScreenModel screen_;
    testing::ScriptedKeys keys_{false};
    Console console_;
    testing::RecordingInterpreter interpreter_;
    testing::ListedProgramFiles files_;
    PlayedCommand command_;
    testing::MemoryResultsStore results_store_;
    ResultsLog results_{results_store_};
    alignas(std::max_align_t) unsigned char unused_[64]{};
    Program program_;
};

TEST_F(FileActionsTest, ViewerMenuDrawsItsTenRowsWithYellowHotKeys) {
    console_.print_line("left over from the main menu");
    answer("r");
    EXPECT_EQ(results_viewer_menu(program_), ScreenId::MainMenu);
    EXPECT_EQ(program_.runtime.line_number, line::RESULTS_VIEWER_MENU);

    EXPECT_EQ(rows(screen_, 0, 10),
              (std::vector<std::string>{"View Results File", RULE_17,
                                        "View results file from previous calculations (Results.txt) using:", "",
                                        "[M]S-DOS Editor", "[W]indows Notepad", "", "[R]eturn to Main Menu", "",
                                        "Select option [M,W,R]? r", ""}));
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const bool hot_key = column == 1 && (row == 4 || row == 5 || row == 7);
            EXPECT_EQ(screen_.cell(row, column).color, hot_key ? HOTKEY_COLOR : NORMAL_COLOR)
                << "row " << row + 1 << ", column " << column + 1;
        }
    }
    EXPECT_EQ(screen_.color(), NORMAL_COLOR);
    EXPECT_EQ(commands_run(), Lines{}) << "returning runs nothing";
}

TEST_F(FileActionsTest, ViewerMenuAcceptsSixAnswersAndRedrawsForAnyOther) {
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
        prompt_row.erase(prompt_row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row_text(screen_, 9), prompt_row);
        EXPECT_EQ(row_text(screen_, 10), "");
    }
    EXPECT_EQ(commands_run(), Lines{});
}

TEST_F(FileActionsTest, EditorAndHelpRunTheirCommandAndWriteNothing) {
    struct Case {
        ScreenId (*action)(Program&);
        std::string command_line;
        int line_number;
    };
    // The help file in the current directory: the command line names it alone.
    for (const Case& test : {Case{editor_view_action, "EDIT.COM RESULTS.TXT", line::EDITOR_VIEW},
                             Case{help_action, "EDIT.COM ZANDREL.TXT", line::HELP}}) {
        SCOPED_TRACE(test.command_line);
        console_.clear_screen();
        console_.print_text("Select option [M,W,R]? m");
        const std::vector<std::string> before = rows(screen_, 0, SCREEN_ROWS - 1);
        const CursorPosition cursor = screen_.cursor();

        EXPECT_EQ(test.action(program_), ScreenId::MainMenu);
        EXPECT_EQ(program_.runtime.line_number, test.line_number);
        ASSERT_FALSE(commands_run().empty());
        EXPECT_EQ(commands_run().back(), test.command_line);
        EXPECT_EQ(rows(screen_, 0, SCREEN_ROWS - 1), before);
        EXPECT_EQ(command_.started_at, cursor) << "the command starts where the output ended";
    }
    EXPECT_EQ(commands_run(), (Lines{"EDIT.COM RESULTS.TXT", "EDIT.COM ZANDREL.TXT"}));
}

TEST_F(FileActionsTest, NotepadNoticeStandsBelowTheMenuAndTheKeyComesFirst) {
    answer("w");
    ASSERT_EQ(results_viewer_menu(program_), ScreenId::NotepadViewAction);
    keys_.type("R");  // the key means nothing: not a way back to the main menu

    EXPECT_EQ(notepad_view_action(program_), ScreenId::MainMenu);
    EXPECT_EQ(program_.runtime.line_number, line::NOTEPAD_VIEW);
    EXPECT_EQ(rows(screen_, 9, 15),
              (std::vector<std::string>{"Select option [M,W,R]? w", "",
                                        "Press ALT+TAB to return to the Zandrel after viewing the results file",
                                        "in Windows Notepad.", "", "Press any key to continue...", ""}));
    EXPECT_EQ(commands_run(), Lines{"NOTEPAD.EXE RESULTS.TXT"});
    EXPECT_EQ(command_.keys_left_at_start, 0u) << "Notepad starts only after the key";
    EXPECT_EQ(command_.started_at, (CursorPosition{15, 0}));
}

TEST_F(FileActionsTest, NotepadRunsNothingWhenTheInputEndsAtTheKeyWait) {
    keys_.set_end_of_input(true);
    EXPECT_EQ(notepad_view_action(program_), ScreenId::ProgramEnd);
    EXPECT_EQ(commands_run(), Lines{});
}

TEST_F(FileActionsTest, DeleteWritesItsNoticeBelowTheInterpretersOutput) {
    for (int row = 0; row < 14; ++row) console_.print_line("menu");
    console_.print_text("Select option [D,A,R,H,Q]? f");  // the main menu's prompt row, row 15
    command_.output = {"RESULTS.TXT,    Delete (Y/N)?y"};  // the interpreter's question, answered
    keys_.type("q");                                      // discarded: it does not quit

    EXPECT_EQ(delete_results_action(program_), ScreenId::MainMenu);
    EXPECT_EQ(program_.runtime.line_number, line::DELETE_RESULTS);
    EXPECT_EQ(commands_run(), Lines{"DEL RESULTS.TXT /P"});
    EXPECT_EQ(command_.started_at, (CursorPosition{15, 0})) << "the question starts on the next row";
    EXPECT_EQ(rows(screen_, 15, 18), (std::vector<std::string>{"RESULTS.TXT,    Delete (Y/N)?y", "",
                                                               "Press any key to continue...", ""}));
    EXPECT_EQ(keys_.remaining(), 0u);
}

TEST_F(FileActionsTest, DeleteEndsTheProgramWhenTheInputEndsAtTheKeyWait) {
    keys_.set_end_of_input(true);
    EXPECT_EQ(delete_results_action(program_), ScreenId::ProgramEnd);
    EXPECT_EQ(commands_run(), Lines{"DEL RESULTS.TXT /P"});
}

// A command that failed (exit status not 0) keeps its message readable: "Press any key to
// continue..." one empty row below its output, a key waited for after the command and
// discarded (Q does not quit), then the main menu. The command writes where the action left the
// cursor: behind the answer for the editor and the help file, below the notice for Notepad.
TEST_F(FileActionsTest, AFailedCommandsMessageStaysUntilAKey) {
    struct Case {
        ScreenId (*action)(Program&);
        std::string command_line;
        int message_row;
        std::string message_row_text;
    };
    const std::string message = "Bad command or file name";
    const std::string answered = "Select option [M,W,R]? x";
    const std::vector<Case> cases = {
        {editor_view_action, "EDIT.COM RESULTS.TXT", 9, answered + message},
        {notepad_view_action, "NOTEPAD.EXE RESULTS.TXT", 15, message},
        {help_action, "EDIT.COM ZANDREL.TXT", 9, answered + message},
    };
    command_.output = {message};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        for (const int status : {1, 255, -1}) {
            SCOPED_TRACE(status);
            interpreter_.exit_with(status);
            console_.clear_screen();
            for (int row = 0; row < 9; ++row) console_.print_line("menu");
            console_.print_text(answered);
            if (c.action == notepad_view_action) keys_.type(" ");  // the notice's own key
            keys_.type("q");

            EXPECT_EQ(c.action(program_), ScreenId::MainMenu);
            EXPECT_EQ(commands_run().back(), c.command_line);
            EXPECT_EQ(command_.keys_left_at_start, 1u) << "the key is waited for after the command";
            EXPECT_EQ(keys_.remaining(), 0u);
            EXPECT_EQ(rows(screen_, c.message_row, c.message_row + 3),
                      (std::vector<std::string>{c.message_row_text, "", "Press any key to continue...", ""}));
        }
    }
}

TEST_F(FileActionsTest, AFailedCommandEndsTheProgramWhenTheInputEndsAtItsKeyWait) {
    interpreter_.exit_with(1);
    for (ScreenId (*action)(Program&) : {editor_view_action, notepad_view_action, help_action}) {
        if (action == notepad_view_action) keys_.type(" ");  // the notice's key: the command runs
        keys_.set_end_of_input(true);
        const std::size_t runs = commands_run().size();
        EXPECT_EQ(action(program_), ScreenId::ProgramEnd);
        EXPECT_EQ(commands_run().size(), runs + 1);
    }
}

// The deletion's notice follows its command whatever the exit status: one notice, one key.
TEST_F(FileActionsTest, DeleteAsksForOneKeyAlsoWhenItsCommandFailed) {
    interpreter_.exit_with(1);
    console_.print_text("Select option [D,A,R,H,Q]? f");
    command_.output = {"File not found"};
    keys_.type("xy");

    EXPECT_EQ(delete_results_action(program_), ScreenId::MainMenu);
    EXPECT_EQ(rows(screen_, 1, 4),
              (std::vector<std::string>{"File not found", "", "Press any key to continue...", ""}));
    EXPECT_EQ(keys_.remaining(), 1u) << "one key only";
}

// The help file as the platform finds it: named alone when it is here, by its full path when the
// installed copy is opened; and, when it cannot be opened, the reason: none there, or a path that
// no command line carries, or one too long for a command line even in the platform's shortest form.
TEST_F(FileActionsTest, HelpOpensTheFileThePlatformFindsOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::optional<std::string> found;
        std::string command_line;  // empty: the notice instead
        std::string_view notice = {};
    };
    const std::string installed = "/usr/share/zandrel/ZANDREL.TXT";
    const std::string deep = "/" + std::string(115, 'x');  // "EDIT.COM " and this: 125, one past 124
    const std::vector<Case> cases = {
        {"here", "ZANDREL.TXT", "EDIT.COM ZANDREL.TXT"},
        {"installed", installed, "EDIT.COM " + installed},
        {"exactly at the limit", deep.substr(1), "EDIT.COM " + deep.substr(1)},
        {"none", std::nullopt, "", HELP_FILE_MISSING},
        {"no word carries it", "", "", HELP_FILE_UNNAMED},
        {"a blank in its path", "/home/my files/ZANDREL.TXT", "", HELP_FILE_UNNAMED},
        {"a line over the limit", deep, "", HELP_FILE_TOO_DEEP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingInterpreter interpreter;
        testing::ListedProgramFiles files;
        if (c.found) files.add("ZANDREL.TXT", *c.found);
        Program program{console_, results_, *reinterpret_cast<ToneGenerator*>(unused_), interpreter, files};
        console_.clear_screen();
        for (int row = 0; row < 14; ++row) console_.print_line("menu");
        console_.print_text("Select option [D,A,R,H,Q]? h");
        if (c.command_line.empty()) keys_.type("q");  // a key for the notice, discarded: it does not quit

        EXPECT_EQ(help_action(program), ScreenId::MainMenu);
        EXPECT_EQ(program.runtime.line_number, line::HELP);
        EXPECT_EQ(files.names_asked(), Lines{"ZANDREL.TXT"});
        EXPECT_EQ(files.rooms(), std::vector<std::size_t>{115}) << "124 less \"EDIT.COM \"";
        if (c.command_line.empty()) {
            EXPECT_TRUE(interpreter.command_lines().empty());
            EXPECT_EQ(rows(screen_, 14, 18),
                      (std::vector<std::string>{"Select option [D,A,R,H,Q]? h", std::string(c.notice), "",
                                                "Press any key to continue...", ""}));
            EXPECT_EQ(keys_.remaining(), 0u);
        } else {
            EXPECT_EQ(interpreter.command_lines(), Lines{c.command_line});
            EXPECT_EQ(row_text(screen_, 15), "") << "nothing of its own";
        }
    }
}

TEST_F(FileActionsTest, HelpWithoutAFileEndsWhenTheInputEndsAtTheKeyWait) {
    testing::RecordingInterpreter interpreter;
    testing::ListedProgramFiles files;  // no help file anywhere
    Program program{console_, results_, *reinterpret_cast<ToneGenerator*>(unused_), interpreter, files};
    keys_.set_end_of_input(true);
    EXPECT_EQ(help_action(program), ScreenId::ProgramEnd);
    EXPECT_TRUE(interpreter.command_lines().empty());
}

// An interpreter that cannot start is fatal, reported at the action's own line number. (That the
// terminal comes back from a failed start is the command run's own test.)
TEST_F(FileActionsTest, MissingInterpreterIsIllegalFunctionCallAtTheActionsLine) {
    interpreter_.fail_with(ErrorCode::IllegalFunctionCall);
    struct Case {
        ScreenId (*action)(Program&);
        int line_number;
    };
    for (const Case& test : {Case{editor_view_action, line::EDITOR_VIEW}, Case{notepad_view_action, line::NOTEPAD_VIEW},
                             Case{delete_results_action, line::DELETE_RESULTS}, Case{help_action, line::HELP}}) {
        SCOPED_TRACE(test.line_number);
        keys_.type(" ");
        program_.runtime.line_number = line::MAIN_MENU;
        try {
            test.action(program_);
            ADD_FAILURE() << "no run-time error";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.code(), ErrorCode::IllegalFunctionCall);
        }
        EXPECT_EQ(program_.runtime.line_number, test.line_number);
    }
    EXPECT_EQ(commands_run(), (Lines{"EDIT.COM RESULTS.TXT", "NOTEPAD.EXE RESULTS.TXT", "DEL RESULTS.TXT /P",
                                     "EDIT.COM ZANDREL.TXT"}));
}

}  // namespace
}  // namespace zandrel
