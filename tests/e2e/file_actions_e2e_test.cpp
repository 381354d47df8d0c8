// The viewer menu and the file actions as the real program shows them on an 80x25 terminal, with a
// recording stand-in interpreter, with zandrel-command beside the binary, and with none.
#include "e2e/support/screen_texts.hpp"
#include "e2e/support/terminal_harness.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int MENU_PROMPT_ROW = 15;
constexpr int VIEWER_PROMPT_ROW = 10;
constexpr int HOTKEY_FG = 14;
constexpr int NORMAL_FG = 7;

// Rows 1 to 10 of the viewer menu, trailing blanks left out; row 10 is the prompt.
const std::array<std::string, 10> VIEWER_ROWS = {
    "View Results File",
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500",
    "View results file from previous calculations (Results.txt) using:",
    "",
    "[M]S-DOS Editor",
    "[W]indows Notepad",
    "",
    "[R]eturn to Main Menu",
    "",
    "Select option [M,W,R]?",
};

// The stand-in interpreter: its arguments, the terminal modes it was given (stty -g, then stty
// -a) appended to the log, and one line of its own on the screen.
std::string recording_interpreter(const std::string& log) {
    return "#!/bin/sh\n"
           "{\n"
           "  printf 'argc=%s\\n' \"$#\"\n"
           "  for argument in \"$@\"; do printf '[%s]\\n' \"$argument\"; done\n"
           "  printf 'modes=%s\\n' \"$(stty -g </dev/tty)\"\n"
           "  stty -a </dev/tty\n"
           "} >> '" + log + "'\n"
           "echo 'STUB RAN'\n";
}

// One run of the stand-in as its log tells it.
struct StubCall {
    std::string arguments;          // "argc=..." and "[...]" lines
    std::string modes;              // stty -g
    std::set<std::string> flags;    // words of stty -a ("icanon", "-echo", ...)
};

std::vector<StubCall> parse_stub_log(const std::string& log) {
    std::vector<StubCall> calls;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("argc=")) calls.emplace_back();
        if (calls.empty()) continue;
        StubCall& call = calls.back();
        if (line.starts_with("argc=") || line.starts_with("[")) {
            call.arguments += line + "\n";
        } else if (line.starts_with("modes=")) {
            call.modes = line.substr(6);
        } else {
            std::istringstream words(line);
            std::string word;
            while (words >> word) {
                if (word.ends_with(';')) word.pop_back();
                call.flags.insert(word);
            }
        }
    }
    return calls;
}

std::string arguments_after_switch(std::string_view command_line) {
    return "argc=2\n[/C]\n[" + std::string(command_line) + "]\n";
}

// Row `row` holds `prompt` alone, with the visible cursor right behind it.
bool prompt_waits(const TerminalHarness& h, int row, std::string_view prompt) {
    const std::string trimmed(prompt.substr(0, prompt.find_last_not_of(' ') + 1));
    return h.row_text_trimmed(row) == trimmed && h.cursor_visible() &&
           h.cursor() == Position{row, static_cast<int>(prompt.size()) + 1};
}

// Nothing below `row`.
bool blank_below(const TerminalHarness& h, int row) {
    for (int r = row + 1; r <= h.rows(); ++r) {
        if (!h.row_text_trimmed(r).empty()) return false;
    }
    return true;
}

// The main menu stands drawn on a cleared screen and its prompt waits on row 15.
bool main_menu_waits(const TerminalHarness& h) {
    return h.row_text_trimmed(1) == "Zandrel v1.0" &&
           h.row_text_trimmed(13) == "[Q]uit" && prompt_waits(h, MENU_PROMPT_ROW, MENU_PROMPT) &&
           blank_below(h, MENU_PROMPT_ROW);
}

// Each row's text trimmed, all at once.
bool rows_read(const TerminalHarness& h, int first_row, const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (h.row_text_trimmed(first_row + static_cast<int>(i)) != rows[i]) return false;
    }
    return true;
}

// The whole viewer menu stands drawn, its prompt waits on row 10 and nothing is below.
bool viewer_menu_waits(const TerminalHarness& h) {
    return rows_read(h, 1, {VIEWER_ROWS.begin(), VIEWER_ROWS.end()}) &&
           prompt_waits(h, VIEWER_PROMPT_ROW, VIEWER_PROMPT) && blank_below(h, VIEWER_PROMPT_ROW);
}

bool wait_for_main_menu(TerminalHarness& h) {
    return h.wait_until([](const TerminalHarness& t) { return main_menu_waits(t); });
}

bool wait_for_viewer_menu(TerminalHarness& h) {
    return h.wait_until([](const TerminalHarness& t) { return viewer_menu_waits(t); });
}

// Types the reply, waits until its echo stands behind the prompt, then presses Enter, so that
// whatever is waited for next cannot be the screen as it was before the reply.
bool answer(TerminalHarness& h, int row, std::string_view prompt, std::string_view reply) {
    std::string echoed = std::string(prompt) + std::string(reply);
    echoed.erase(echoed.find_last_not_of(' ') + 1);
    if (!h.send(reply)) return false;
    if (!h.wait_until([&](const TerminalHarness& t) { return t.row_text_trimmed(row) == echoed; }))
        return false;
    return h.send("\r");
}

bool answer_menu(TerminalHarness& h, std::string_view reply) {
    return answer(h, MENU_PROMPT_ROW, MENU_PROMPT, reply);
}

bool answer_viewer(TerminalHarness& h, std::string_view reply) {
    return answer(h, VIEWER_PROMPT_ROW, VIEWER_PROMPT, reply);
}

bool raw_modes(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

// After the end-of-program notice the program pauses, empties the type-ahead and waits for a key:
// keep pressing one until it ends.
std::optional<ExitStatus> press_keys_until_exit(TerminalHarness& h) {
    const auto deadline = std::chrono::steady_clock::now() + scaled_timeout(DEFAULT_TIMEOUT);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!h.send("x")) break;
        if (auto status = h.wait_exit(100ms)) return status;
    }
    return h.wait_exit(0ms);
}

bool upper_hex(std::string_view digits) {
    return digits.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// "<message> in line <n> of module <8 characters> at address XXXX:XXXX", upper-case hexadecimal.
bool is_fatal_report(std::string_view text, std::string_view message, int line_number) {
    const std::string head =
        std::string(message) + " in line " + std::to_string(line_number) + " of module ";
    constexpr std::string_view AT = " at address ";
    constexpr std::size_t MODULE_LENGTH = 8;
    if (text.size() != head.size() + MODULE_LENGTH + AT.size() + 9 || !text.starts_with(head))
        return false;
    text.remove_prefix(head.size() + MODULE_LENGTH);
    if (!text.starts_with(AT)) return false;
    text.remove_prefix(AT.size());
    return upper_hex(text.substr(0, 4)) && text[4] == ':' && upper_hex(text.substr(5));
}

// The stty -g of a fresh pseudo-terminal: the modes a user's terminal has before the program.
std::string fresh_terminal_modes() {
    TempDirectory dir{"zandrel-probe"};
    LaunchOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "stty -g > modes"};
    options.working_directory = dir.path();
    TerminalHarness probe(options);
    if (!probe.wait_exit()) return "<no answer>";
    std::string modes = dir.read_file("modes");
    if (modes.ends_with('\n')) modes.pop_back();
    return modes;
}

// The program in a scratch working directory, its interpreter as the test chooses.
class FileActions : public ::testing::Test {
protected:
    LaunchOptions options(const std::optional<std::string>& comspec) const {
        LaunchOptions launch;
        launch.program = ZANDREL_BINARY;
        launch.working_directory = dir_.path();
        launch.env["COMSPEC"] = comspec;
        launch.env["VISUAL"] = std::nullopt;
        launch.env["EDITOR"] = std::nullopt;
        launch.env["DISPLAY"] = std::nullopt;
        launch.env["WAYLAND_DISPLAY"] = std::nullopt;
        return launch;
    }

    // Starts the program with the recording interpreter as COMSPEC and waits for its menu.
    TerminalHarness& start_with_stub() {
        const std::string stub = stub_dir_.file("interpreter");
        stub_dir_.write_file("interpreter", recording_interpreter(stub_log()));
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        return start(options(stub));
    }

    TerminalHarness& start(LaunchOptions launch) {
        term_.emplace(std::move(launch));
        EXPECT_TRUE(wait_for_main_menu(*term_)) << term_->screen_dump();
        return *term_;
    }

    std::string stub_log() const { return stub_dir_.file("stub.log"); }
    bool stub_ran() const { return std::filesystem::exists(stub_log()); }
    std::vector<StubCall> stub_calls() const { return parse_stub_log(stub_dir_.read_file("stub.log")); }

    // The one call the stand-in saw ran `command_line` in a cooked terminal with the user's modes.
    void expect_one_cooked_call(std::string_view command_line) {
        const std::vector<StubCall> calls = stub_calls();
        ASSERT_EQ(calls.size(), 1u) << stub_dir_.read_file("stub.log");
        EXPECT_EQ(calls[0].arguments, arguments_after_switch(command_line));
        for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost", "onlcr"}) {
            EXPECT_TRUE(calls[0].flags.count(flag)) << flag << " in " << stub_dir_.read_file("stub.log");
        }
        EXPECT_EQ(calls[0].modes, fresh_terminal_modes()) << "the child gets the user's modes back";
    }

    // The stand-in has run once and ended (its log is whole), and the program has drawn the main
    // menu again with its terminal raw.
    bool back_at_the_menu_after_one_call(const TerminalHarness& t) const {
        const std::vector<StubCall> calls = stub_calls();
        return calls.size() == 1 && !calls[0].flags.empty() && main_menu_waits(t) && raw_modes(t.current_termios());
    }

    bool wait_until_back_at_the_menu_after_one_call() {
        return term_->wait_until([&](const TerminalHarness& t) { return back_at_the_menu_after_one_call(t); });
    }

    // The program waits at a prompt with the terminal raw, as it keeps it.
    void expect_raw_terminal() {
        const termios modes = term_->current_termios();
        EXPECT_TRUE(raw_modes(modes))
            << describe_termios_difference(term_->termios_at_start(), modes);
    }

    TempDirectory dir_{"zandrel-actions"};
    TempDirectory stub_dir_{"zandrel-stub"};
    std::optional<TerminalHarness> term_;
};

// --- The viewer menu ------------------------------------------------------------------------

TEST_F(FileActions, ViewerMenuRowsColoursAndPrompt) {
    TerminalHarness& h = start_with_stub();
    ASSERT_TRUE(answer_menu(h, "r"));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return viewer_menu_waits(t) && t.cursor() == Position{10, 24};
    })) << h.screen_dump();
    for (int row = 1; row <= 10; ++row) {
        EXPECT_EQ(h.row_text_trimmed(row), VIEWER_ROWS[static_cast<std::size_t>(row - 1)])
            << "row " << row << "\n" << h.screen_dump();
    }
    EXPECT_EQ(h.row_text(10).substr(0, VIEWER_PROMPT.size()), VIEWER_PROMPT);
    EXPECT_EQ(h.cell(2, 17).code_point, U'\u2500');
    EXPECT_EQ(h.cell(2, 18).code_point, U' ') << "the rule is 17 characters";
    EXPECT_EQ(h.cursor(), (Position{10, 24}));

    const std::set<std::pair<int, int>> hot = {{5, 2}, {6, 2}, {8, 2}};
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const Cell c = h.cell(row, col);
            const int fg = hot.count({row, col}) ? HOTKEY_FG : NORMAL_FG;
            EXPECT_EQ(c.fg, fg) << "row " << row << " col " << col << " '" << c.text << "'";
            EXPECT_EQ(c.bg, 0) << "row " << row << " col " << col;
            EXPECT_FALSE(c.bold || c.reverse || c.blink || c.underline)
                << "row " << row << " col " << col;
        }
    }
    EXPECT_EQ(h.cell(5, 2).text + h.cell(6, 2).text + h.cell(8, 2).text, "MWR");
    expect_raw_terminal();
    EXPECT_FALSE(stub_ran());
}

// Any other answer clears the screen and draws the same menu again, with no message and nothing run.
TEST_F(FileActions, OtherAnswersDrawTheViewerMenuAgain) {
    TerminalHarness& h = start_with_stub();
    ASSERT_TRUE(answer_menu(h, "R"));
    ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.wait_for_screen_stable(50ms));
    const ScreenSnapshot first = h.snapshot();
    for (const std::string_view reply : {"x", "MM", "q", "", "Mx", "w m"}) {
        SCOPED_TRACE("answer \"" + std::string(reply) + "\"");
        const std::size_t mark = h.bytes_received();
        ASSERT_TRUE(answer_viewer(h, reply)) << h.screen_dump();
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return t.bytes_received() > mark && viewer_menu_waits(t);
        })) << h.screen_dump();
        EXPECT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.snapshot() == first; })) << h.screen_dump();
    }
    EXPECT_FALSE(stub_ran()) << stub_dir_.read_file("stub.log");
    EXPECT_TRUE(h.running());
}

TEST_F(FileActions, ReturnAnswerGoesBackToTheMainMenuRunningNothing) {
    for (const std::string_view reply : {"r", "R", " r "}) {
        SCOPED_TRACE("answer \"" + std::string(reply) + "\"");
        TerminalHarness& h = start_with_stub();
        ASSERT_TRUE(answer_menu(h, "r"));
        ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
        ASSERT_TRUE(answer_viewer(h, reply));
        EXPECT_TRUE(wait_for_main_menu(h)) << h.screen_dump();
        EXPECT_FALSE(stub_ran());
    }
}

// --- The command lines, through a recording interpreter ------------------------------------------

struct EditorCase {
    const char* name;
    std::vector<std::string> viewer_answers;  // empty: the main menu's answer alone
    const char* menu_answer;
    const char* command_line;
};

// The editor actions write nothing of their own: the main menu follows the command at once, the
// child has had a cooked terminal, and the program has it raw again.
TEST_F(FileActions, EditorActionsRunTheirCommandLineThenTheMainMenu) {
    const std::vector<EditorCase> cases = {
        {"viewer m", {"m"}, "r", "EDIT.COM RESULTS.TXT"},
        {"viewer M", {"M"}, "R", "EDIT.COM RESULTS.TXT"},
        {"viewer blank-padded m", {" m "}, "r", "EDIT.COM RESULTS.TXT"},
        {"help h", {}, "h", "EDIT.COM ZANDREL.TXT"},
        {"help H", {}, "H", "EDIT.COM ZANDREL.TXT"},
    };
    dir_.write_file("ZANDREL.TXT", "help\n");  // the help file here: the command line names it alone
    for (const EditorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(stub_log());
        TerminalHarness& h = start_with_stub();
        expect_raw_terminal();
        ASSERT_TRUE(answer_menu(h, c.menu_answer));
        for (const std::string& reply : c.viewer_answers) {
            ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
            ASSERT_TRUE(answer_viewer(h, reply));
        }
        ASSERT_TRUE(wait_until_back_at_the_menu_after_one_call()) << stub_dir_.read_file("stub.log") << h.screen_dump();
        EXPECT_EQ(h.find_text("STUB RAN"), std::nullopt) << "the menu clears the command's output";
        expect_raw_terminal();
        expect_one_cooked_call(c.command_line);
    }
}

// The notice comes first; the command runs only after a key, and that key means nothing else.
TEST_F(FileActions, NotepadRunsAfterTheNoticeAndAKey) {
    TerminalHarness& h = start_with_stub();
    ASSERT_TRUE(answer_menu(h, "r"));
    ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
    ASSERT_TRUE(answer_viewer(h, "w"));
    const std::vector<std::string> notice = {
        "Select option [M,W,R]? w",
        "",
        "Press ALT+TAB to return to the Zandrel after viewing the results file",
        "in Windows Notepad.",
        "",
        std::string(PRESS_ANY_KEY),
    };
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return rows_read(t, 10, notice) && t.row_text_trimmed(8) == "[R]eturn to Main Menu" && blank_below(t, 15);
    })) << h.screen_dump();
    for (int row = 10; row <= 15; ++row) {
        EXPECT_EQ(h.row_text_trimmed(row), notice[static_cast<std::size_t>(row - 10)])
            << "row " << row << "\n" << h.screen_dump();
    }
    EXPECT_EQ(h.row_text_trimmed(8), "[R]eturn to Main Menu") << "the viewer menu stays";
    EXPECT_TRUE(blank_below(h, 15)) << h.screen_dump();
    EXPECT_FALSE(stub_ran()) << "nothing runs before the key";

    ASSERT_TRUE(h.send("R"));
    ASSERT_TRUE(wait_until_back_at_the_menu_after_one_call()) << stub_dir_.read_file("stub.log") << h.screen_dump();
    expect_raw_terminal();
    expect_one_cooked_call("NOTEPAD.EXE RESULTS.TXT");
}

// The command's output starts on the row below the prompt; the program's notice follows it, and
// the key after it is discarded, Q included.
TEST_F(FileActions, DeleteShowsTheCommandsOutputThenWaitsForAKey) {
    TerminalHarness& h = start_with_stub();
    ASSERT_TRUE(answer_menu(h, "f"));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return rows_read(t, 14, {"", "Select option [D,A,R,H,Q]? f", "STUB RAN", "", std::string(PRESS_ANY_KEY)}) &&
               blank_below(t, 18) && raw_modes(t.current_termios()) && stub_calls().size() == 1;
    })) << h.screen_dump();
    EXPECT_EQ(h.row_text_trimmed(14), "");
    EXPECT_EQ(h.row_text_trimmed(15), "Select option [D,A,R,H,Q]? f");
    EXPECT_EQ(h.row_text_trimmed(16), "STUB RAN");
    EXPECT_EQ(h.row_text_trimmed(17), "");
    EXPECT_EQ(h.row_text_trimmed(18), PRESS_ANY_KEY);
    EXPECT_TRUE(blank_below(h, 18)) << h.screen_dump();
    EXPECT_EQ(h.cell(16, 1).fg, NORMAL_FG);
    expect_one_cooked_call("DEL RESULTS.TXT /P");
    expect_raw_terminal();

    ASSERT_TRUE(h.send("Q"));
    ASSERT_TRUE(wait_for_main_menu(h)) << "Q at the key wait does not quit\n" << h.screen_dump();
    ASSERT_TRUE(h.wait_for_screen_stable(100ms));
    EXPECT_TRUE(h.running());
    EXPECT_TRUE(main_menu_waits(h)) << h.screen_dump();
    EXPECT_EQ(stub_calls().size(), 1u);
}

// --- A command that fails -------------------------------------------------------------------

struct FailedCommandCase {
    const char* name;
    std::vector<std::string> answers;  // main menu first, then the viewer menu
    const char* notice_key;            // pressed at the Notepad notice first, if any
    int message_row;
    std::string message_row_text;      // the command writes at the cursor, behind an answer
};

// An interpreter that fails (exit status 1) leaves its message on the screen with "Press any key
// to continue..." one empty row below it; the key after it brings the main menu.
TEST_F(FileActions, AFailedCommandsMessageStaysUntilAKey) {
    const std::string message = "Bad command or file name";
    const std::string failing = stub_dir_.file("failing");
    stub_dir_.write_file("failing", "#!/bin/sh\necho '" + message + "'\nexit 1\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    dir_.write_file("ZANDREL.TXT", "help\n");
    const std::vector<FailedCommandCase> cases = {
        {"editor view", {"r", "m"}, nullptr, VIEWER_PROMPT_ROW, std::string(VIEWER_PROMPT) + "m" + message},
        {"notepad view", {"r", "w"}, "k", 16, message},
        {"help", {"h"}, nullptr, MENU_PROMPT_ROW, std::string(MENU_PROMPT) + "h" + message},
    };
    for (const FailedCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalHarness& h = start(options(failing));
        ASSERT_TRUE(answer_menu(h, c.answers[0]));
        if (c.answers.size() > 1) {
            ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
            ASSERT_TRUE(answer_viewer(h, c.answers[1]));
        }
        if (c.notice_key != nullptr) {
            ASSERT_TRUE(h.wait_for_text(15, PRESS_ANY_KEY)) << h.screen_dump();
            ASSERT_TRUE(h.send(c.notice_key));
        }
        const int row = c.message_row;
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return t.row_text_trimmed(row) == c.message_row_text && t.row_text_trimmed(row + 1).empty() &&
                   t.row_text_trimmed(row + 2) == PRESS_ANY_KEY && blank_below(t, row + 2) && t.running();
        })) << h.screen_dump();
        expect_raw_terminal();

        ASSERT_TRUE(h.send("q"));  // any key, Q too: back to the main menu
        ASSERT_TRUE(wait_for_main_menu(h)) << h.screen_dump();
        EXPECT_TRUE(h.running());
    }
}

// --- zandrel-command beside the binary --------------------------------------------------

struct DeleteCase {
    const char* key;
    bool deleted;
};

TEST_F(FileActions, LayerAsksBeforeDeletingAndTheAnswerDecides) {
    const std::string full = std::filesystem::canonical(dir_.path()).string() + "/RESULTS.TXT";
    for (const DeleteCase& c : {DeleteCase{"y", true}, DeleteCase{"n", false}}) {
        SCOPED_TRACE(std::string("answer ") + c.key);
        dir_.write_file("RESULTS.TXT", "Actual NRPN Value = 100\r\n");
        TerminalHarness& h = start(options(std::nullopt));
        ASSERT_TRUE(answer_menu(h, "F"));
        const std::string question = full + ",    Delete (Y/N)?";
        // The question stands and the layer reads its answer key by key (no echo, no line editing):
        // a key typed before that would be echoed by the terminal as well.
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return t.row_text_trimmed(16) == question && raw_modes(t.current_termios());
        })) << h.screen_dump();
        EXPECT_TRUE(dir_.exists("RESULTS.TXT")) << "nothing is deleted before the answer";

        ASSERT_TRUE(h.send(c.key));
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return rows_read(t, 16, {question + c.key, "", std::string(PRESS_ANY_KEY)}) &&
                   dir_.exists("RESULTS.TXT") == !c.deleted && raw_modes(t.current_termios());
        })) << "RESULTS.TXT there: " << dir_.exists("RESULTS.TXT") << "\n" << h.screen_dump();
        ASSERT_TRUE(h.send("x"));
        EXPECT_TRUE(wait_for_main_menu(h)) << h.screen_dump();
    }
}

TEST_F(FileActions, LayerReportsAMissingResultsFile) {
    TerminalHarness& h = start(options(std::nullopt));
    ASSERT_TRUE(answer_menu(h, "f"));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return rows_read(t, 16, {"File not found", "", std::string(PRESS_ANY_KEY)});
    })) << h.screen_dump();
    EXPECT_FALSE(dir_.exists("RESULTS.TXT"));
    ASSERT_TRUE(h.send("x"));
    EXPECT_TRUE(wait_for_main_menu(h)) << h.screen_dump();
}

struct LayerEditorCase {
    const char* name;
    std::vector<std::string> answers;  // main menu first, then the viewer menu
    const char* file;
};

// The editor named by EDITOR gets the file in the working directory; the menu follows at once.
TEST_F(FileActions, LayerOpensTheFileInTheEditorFromTheEnvironment) {
    const std::string editor = stub_dir_.file("editor");
    stub_dir_.write_file("editor", "#!/bin/sh\nprintf 'edited\\n' >> \"$1\"\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    const std::vector<LayerEditorCase> cases = {
        {"results file", {"r", "m"}, "RESULTS.TXT"},
        {"help file", {"h"}, "ZANDREL.TXT"},
    };
    for (const LayerEditorCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write_file(c.file, "before\n");
        LaunchOptions launch = options(std::nullopt);
        launch.env["EDITOR"] = editor;
        TerminalHarness& h = start(launch);
        ASSERT_TRUE(answer_menu(h, c.answers[0]));
        if (c.answers.size() > 1) {
            ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
            ASSERT_TRUE(answer_viewer(h, c.answers[1]));
        }
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return dir_.read_file(c.file) == "before\nedited\n" && main_menu_waits(t) && raw_modes(t.current_termios());
        })) << dir_.read_file(c.file) << "\n" << h.screen_dump();
    }
}

// --- No interpreter at all ---------------------------------------------------------------------

struct MissingInterpreterCase {
    const char* name;
    std::vector<std::string> menu_answers;    // main menu, then viewer menu
    const char* key;                          // pressed at the notice first, if any
    int line_number;
    int report_row;
    bool after_conversion = false;  // a conversion and .1 first: the main menu disarmed its restart
};

// The report is written at the cursor, the notice below it, a key ends the program with exit code
// 1 (a fatal error ended it) and the terminal as it was.
TEST_F(FileActions, MissingInterpreterEndsTheProgramWithTheActionsLineNumber) {
    const std::vector<MissingInterpreterCase> cases = {
        {"editor view", {"r", "m"}, nullptr, 50, 11},
        {"help", {"h"}, nullptr, 80, 16},
        {"notepad view", {"r", "w"}, "k", 60, 17},
        {"delete", {"f"}, nullptr, 70, 17},
        // The data entry screen armed its error restart; the main menu's reset disarmed it, so the
        // failure is fatal and does not start the conversion screen again.
        {"help after a conversion", {"h"}, nullptr, 80, 16, true},
        {"delete after a conversion", {"f"}, nullptr, 70, 17, true},
    };
    for (const MissingInterpreterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_.file("RESULTS.TXT"));
        TerminalHarness& h = start(options("/nonexistent/command"));
        if (c.after_conversion) {
            ASSERT_TRUE(answer_menu(h, "d"));
            ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return prompt_waits(t, 1, VALUE_PROMPT); }))
                << h.screen_dump();
            ASSERT_TRUE(h.send("100\r"));
            ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
                return prompt_waits(t, 7, VALUE_PROMPT) && dir_.read_file("RESULTS.TXT").size() == 77;
            })) << h.screen_dump();
            ASSERT_TRUE(h.send(".1\r"));
            ASSERT_TRUE(wait_for_main_menu(h)) << h.screen_dump();
        }
        ASSERT_TRUE(answer_menu(h, c.menu_answers[0]));
        if (c.menu_answers.size() > 1) {
            ASSERT_TRUE(wait_for_viewer_menu(h)) << h.screen_dump();
            ASSERT_TRUE(answer_viewer(h, c.menu_answers[1]));
        }
        if (c.key != nullptr) {
            ASSERT_TRUE(h.wait_for_text(15, PRESS_ANY_KEY)) << h.screen_dump();
            ASSERT_TRUE(h.send(c.key));
        }
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return is_fatal_report(t.row_text_trimmed(c.report_row), "Illegal function call", c.line_number) &&
                   t.row_text_trimmed(c.report_row + 1).empty() &&
                   t.row_text_trimmed(c.report_row + 2) == END_NOTICE;
        })) << h.screen_dump();
        EXPECT_TRUE(h.running()) << "the program waits for a key";

        const std::optional<ExitStatus> status = press_keys_until_exit(h);
        ASSERT_TRUE(status.has_value()) << h.screen_dump();
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, 1);
        const termios after = h.current_termios();
        EXPECT_TRUE(termios_equal(h.termios_at_start(), after))
            << describe_termios_difference(h.termios_at_start(), after);
    }
}

}  // namespace
}  // namespace zandrel::e2e
