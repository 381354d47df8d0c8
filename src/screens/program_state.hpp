// What every screen shares: the screens' names, their line numbers, the run-time state, the
// devices a screen may use, and the program-wide reset.
#pragma once

#include <cstdint>
#include <optional>

namespace zandrel {

class Console;
class ResultsLog;
class ToneGenerator;
class CommandInterpreter;
class ProgramFiles;
class ScreensWire;

// Every screen and action; each one, when done, names the next to enter from its top.
enum class ScreenId : std::uint8_t {
    MainMenu,
    DataEntryScreen,
    ActualValueScreen,
    ResultsViewerMenu,
    EditorViewAction,
    NotepadViewAction,
    DeleteResultsAction,
    HelpAction,
    ExitSequence,
    ProgramEnd,  // the regular end: files closed, sound off, exit code 0
};

// Line numbers quoted by the fatal error report.
namespace line {
inline constexpr int MAIN_MENU = 10;
inline constexpr int DATA_ENTRY_START = 20;
inline constexpr int DATA_ENTRY_PASS = 25;
inline constexpr int ACTUAL_VALUE_START = 30;
inline constexpr int ACTUAL_VALUE_PASS = 35;
inline constexpr int RESULTS_VIEWER_MENU = 40;
inline constexpr int EDITOR_VIEW = 50;
inline constexpr int NOTEPAD_VIEW = 60;
inline constexpr int DELETE_RESULTS = 70;
inline constexpr int HELP = 80;
inline constexpr int EXIT_SEQUENCE = 90;
}  // namespace line

// The error restart point, the flag that an error is being handled, and the line number of the
// step under way.
struct RunTimeState {
    std::optional<ScreenId> restart_point;
    bool handling_error = false;
    int line_number = line::MAIN_MENU;
};

// What a screen may use. Screens keep no state of their own across visits.
struct Program {
    Console& console;
    ResultsLog& results;
    ToneGenerator& tones;
    CommandInterpreter& commands;
    ProgramFiles& files;
    RunTimeState runtime{};
    // Where each conversion is also sent as NRPN (--send with no value); null: nowhere.
    ScreensWire* wire = nullptr;
};

// Sets the error restart point to the start of `screen`.
void arm_error_restart(Program& program, ScreenId screen);

// The program-wide reset: stops the sound and empties the tone queue; closes every open file,
// writing out what is buffered (an error raised here goes to the restart armed before); then
// unsets the error restart point and clears the error state. Screen and colours stay.
void reset_state(Program& program);

}  // namespace zandrel
