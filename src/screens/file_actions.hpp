// The results-viewer menu and the four file actions that hand a command line to the interpreter.
#pragma once

#include <string_view>

#include "screens/program_state.hpp"

namespace zandrel {

// The fixed command lines, acting on the current directory. The help file's is made where it is found.
inline constexpr const char* EDITOR_VIEW_COMMAND = "EDIT.COM RESULTS.TXT";
inline constexpr const char* NOTEPAD_VIEW_COMMAND = "NOTEPAD.EXE RESULTS.TXT";
inline constexpr const char* DELETE_RESULTS_COMMAND = "DEL RESULTS.TXT /P";
inline constexpr std::string_view HELP_FILE_NAME = "ZANDREL.TXT";
// The help action's own words when there is no help file to open anywhere, and when there is one
// that no command line can name.
inline constexpr std::string_view HELP_FILE_MISSING =
    "Help file ZANDREL.TXT not found, neither here nor with the installed program";
inline constexpr std::string_view HELP_FILE_UNNAMED =
    "Help file ZANDREL.TXT cannot be opened: a command line cannot carry its path";
inline constexpr std::string_view HELP_FILE_TOO_DEEP =
    "Help file ZANDREL.TXT cannot be opened: its path is too long for a command line";

// Draws the viewer menu and asks; M/m gives EditorViewAction, W/w NotepadViewAction, R/r
// MainMenu, any other answer ResultsViewerMenu again.
ScreenId results_viewer_menu(Program& program);

// The editor, Notepad and help actions end with the main menu as soon as their command succeeded
// (exit status 0). When it failed, its message stays readable: "Press any key to continue..."
// follows, one empty row below the command's output, and the key is waited for (and discarded)
// before the main menu; ProgramEnd when a redirected input ran out at that key wait.

// Runs the results file's editor command; then MainMenu.
ScreenId editor_view_action(Program& program);

// Writes the Notepad notice below the viewer menu, waits for a key, runs the Notepad command;
// then MainMenu. ProgramEnd when a redirected input ran out at the key wait (nothing is run).
ScreenId notepad_view_action(Program& program);

// Ends the main menu's prompt row, runs the deletion command, writes "Press any key to
// continue..." below its output and waits, whatever the command's exit status; then MainMenu, or
// ProgramEnd when a redirected input ran out at the key wait.
ScreenId delete_results_action(Program& program);

// Runs the editor command of the help file in the current directory, else of the installed copy
// named by its full path (a path that a command line cannot carry, with a blank or too long,
// counts as none); then MainMenu. With neither, runs nothing: ends the main menu's prompt row,
// says so, writes "Press any key to continue..." and waits; then MainMenu, or ProgramEnd when a
// redirected input ran out at the key wait.
ScreenId help_action(Program& program);

}  // namespace zandrel
