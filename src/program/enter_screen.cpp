// The screens wired together: which function runs each screen of the trampoline.
#include "program/program.hpp"

#include "screens/conversion_screens.hpp"
#include "screens/exit_sequence.hpp"
#include "screens/file_actions.hpp"
#include "screens/main_menu.hpp"

namespace zandrel {

// Maps a ScreenId to the function that runs it and passes back the ScreenId to enter next. Its
// signature fits EnterScreen, so run_program can call it in a loop and each screen returns before
// the next begins.
ScreenId enter_screen(Program& program, ScreenId screen) {
    switch (screen) {
    case ScreenId::MainMenu: return main_menu(program);
    case ScreenId::DataEntryScreen: return data_entry_screen(program);
    case ScreenId::ActualValueScreen: return actual_value_screen(program);
    case ScreenId::ResultsViewerMenu: return results_viewer_menu(program);
    case ScreenId::EditorViewAction: return editor_view_action(program);
    case ScreenId::NotepadViewAction: return notepad_view_action(program);
    case ScreenId::DeleteResultsAction: return delete_results_action(program);
    case ScreenId::HelpAction: return help_action(program);
    case ScreenId::ExitSequence: return exit_sequence(program);
    // Listed without a default label, so a compiler can warn when a new enumerator has no case.
    case ScreenId::ProgramEnd: break;
    }
    // A value outside the enumerators also lands here and ends the run.
    return ScreenId::ProgramEnd;
}

}  // namespace zandrel
