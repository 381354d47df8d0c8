// The results-viewer menu and the file actions, each the fixed sequence of steps it shows.
#include "screens/file_actions.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "platform/command_interpreter.hpp"
#include "platform/program_files.hpp"

namespace zandrel {
namespace {

// Seventeen single horizontal lines (code page 437, byte 196) under the title.
constexpr std::string_view VIEWER_RULE =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
constexpr std::string_view PRESS_ANY_KEY = "Press any key to continue...";

// "[", the hot-key letter in HOTKEY_COLOR, then the rest of the row.
void hotkey_row(Console& console, std::string_view letter, std::string_view rest) {
    console.print_text("[");
    print_hotkey(console, letter);
    console.print_line(rest);
}

void draw_viewer_menu(Console& console) {
    console.print_line("View Results File");
    console.print_line(VIEWER_RULE);
    console.print_line("View results file from previous calculations (Results.txt) using:");
    console.print_line("");
    hotkey_row(console, "M", "]S-DOS Editor");
    hotkey_row(console, "W", "]indows Notepad");
    console.print_line("");
    hotkey_row(console, "R", "]eturn to Main Menu");
    console.print_line("");
}

// The editor's command line for the help file, or the words that say why there is none: no help
// file, or a path that no command line can carry (a blank would split it unless the platform
// quoted it) or that makes the line too long, even in the shortest form the platform has.
struct HelpCommand {
    std::string line;
    std::string_view refusal;  // why there is no line
};

HelpCommand help_command(ProgramFiles& files) {
    constexpr std::string_view EDITOR = "EDIT.COM ";
    const ProgramFile help = files.locate(HELP_FILE_NAME, MAX_COMMAND_LINE - EDITOR.size());
    if (!help.found) return {{}, HELP_FILE_MISSING};
    const std::string& word = help.word;
    if (word.empty() || (!word.starts_with('"') && word.find_first_of(" \t") != std::string::npos))
        return {{}, HELP_FILE_UNNAMED};
    std::string command_line = std::string(EDITOR) + word;
    if (command_line.size() > MAX_COMMAND_LINE) return {{}, HELP_FILE_TOO_DEEP};
    return {std::move(command_line), {}};
}

// The interpreter's exit status.
int run(Program& program, std::string_view command_line) {
    return program.commands.run_command(command_line, program.console.screen());
}

// Ends the row the output ended on, leaves one empty row, writes "Press any key to continue..."
// and waits; the key is discarded. False when a redirected input ran out at the key wait.
bool press_any_key(Console& console) {
    console.print_line("");
    console.print_line(PRESS_ANY_KEY);
    return console.wait_any_key();
}

// Runs a command whose output the main menu would clear at once. When the command failed (the
// exit status is not 0), what it wrote, its message, stays readable until a key is pressed.
// False when a redirected input ran out at that key wait.
bool run_and_keep_failure_readable(Program& program, std::string_view command_line) {
    if (run(program, command_line) == 0) return true;
    return press_any_key(program.console);
}

}  // namespace

ScreenId results_viewer_menu(Program& program) {
    program.runtime.line_number = line::RESULTS_VIEWER_MENU;
    Console& console = program.console;
    console.clear_screen();
    draw_viewer_menu(console);
    const std::string answer = console.prompt_line("Select option [M,W,R]");
    if (reply_is(answer, 'M')) return ScreenId::EditorViewAction;
    if (reply_is(answer, 'W')) return ScreenId::NotepadViewAction;
    if (reply_is(answer, 'R')) return ScreenId::MainMenu;
    return ScreenId::ResultsViewerMenu;
}

ScreenId editor_view_action(Program& program) {
    program.runtime.line_number = line::EDITOR_VIEW;
    if (!run_and_keep_failure_readable(program, EDITOR_VIEW_COMMAND)) return ScreenId::ProgramEnd;
    return ScreenId::MainMenu;
}

ScreenId notepad_view_action(Program& program) {
    program.runtime.line_number = line::NOTEPAD_VIEW;
    Console& console = program.console;
    console.print_line("");
    console.print_line("");
    console.print_line("Press ALT+TAB to return to the Zandrel after viewing the results file");
    console.print_line("in Windows Notepad.");
    if (!press_any_key(console)) return ScreenId::ProgramEnd;
    if (!run_and_keep_failure_readable(program, NOTEPAD_VIEW_COMMAND)) return ScreenId::ProgramEnd;
    return ScreenId::MainMenu;
}

ScreenId delete_results_action(Program& program) {
    program.runtime.line_number = line::DELETE_RESULTS;
    Console& console = program.console;
    console.print_line("");
    run(program, DELETE_RESULTS_COMMAND);  // the key wait below keeps any output readable
    if (!press_any_key(console)) return ScreenId::ProgramEnd;
    return ScreenId::MainMenu;
}

ScreenId help_action(Program& program) {
    program.runtime.line_number = line::HELP;
    const HelpCommand help = help_command(program.files);
    if (!help.line.empty()) {
        if (!run_and_keep_failure_readable(program, help.line)) return ScreenId::ProgramEnd;
        return ScreenId::MainMenu;
    }
    Console& console = program.console;
    console.print_line("");
    console.print_line(help.refusal);
    if (!press_any_key(console)) return ScreenId::ProgramEnd;
    return ScreenId::MainMenu;
}

}  // namespace zandrel
