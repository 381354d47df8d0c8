// Zandrel's entry point: opens the terminal, wires the parts together, runs the screens, restores.
#include <unistd.h>

#include <memory>

#include "console/console.hpp"
#include "console/redirected_input.hpp"
#include "console/standard_output.hpp"
#include "console/terminal_keyboard.hpp"
#include "console/terminal_session.hpp"
#include "conversion/conversion_screens.hpp"
#include "conversion/results_log.hpp"
#include "file_actions/command_runner.hpp"
#include "file_actions/file_actions.hpp"
#include "menu/exit_sequence.hpp"
#include "menu/main_menu.hpp"
#include "menu/tone_generator.hpp"
#include "runtime/program.hpp"

namespace zandrel {
namespace {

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
    case ScreenId::ProgramEnd: break;
    }
    return ScreenId::ProgramEnd;
}

// The display's hand-over, passing on to the keyboard the keys that arrived while the display
// waited for the terminal's cursor report.
class KeyboardAwareHandover final : public TerminalHandover {
public:
    KeyboardAwareHandover(TerminalDisplay& display, TerminalKeyboard& keyboard)
        : display_(display), keyboard_(keyboard) {}
    void release(const ScreenModel& screen) override { display_.release(screen); }
    void reclaim(ScreenModel& screen) override {
        display_.reclaim(screen);
        keyboard_.feed_bytes(display_.take_pending_input());
    }

private:
    TerminalDisplay& display_;
    TerminalKeyboard& keyboard_;
};

int run() {
    TerminalSession session;
    ScreenModel screen;
    std::unique_ptr<TerminalKeyboard> keyboard;
    std::unique_ptr<RedirectedInput> redirected_input;
    if (session.keyboard_fd() >= 0) {
        keyboard = std::make_unique<TerminalKeyboard>(session.keyboard_fd());
    } else {
        redirected_input = std::make_unique<RedirectedInput>(STDIN_FILENO);
    }
    KeySource& keys = keyboard ? static_cast<KeySource&>(*keyboard) : *redirected_input;
    std::unique_ptr<KeyboardAwareHandover> keyboard_handover;
    TerminalHandover* handover = session.handover();
    if (keyboard && session.terminal_display()) {
        keyboard_handover = std::make_unique<KeyboardAwareHandover>(*session.terminal_display(), *keyboard);
        handover = keyboard_handover.get();
    }
    std::unique_ptr<StandardOutput> standard_output;
    if (!::isatty(STDOUT_FILENO)) standard_output = std::make_unique<StandardOutput>(STDOUT_FILENO);

    Console console(screen, keys, session.display(), standard_output.get());
    ResultsLog results;
    ToneGenerator tones;
    CommandRunner commands(
        handover, [&tones] { tones.stop(); },
        [&standard_output] {
            if (standard_output) standard_output->flush();
        });
    Program program{console, results, tones, commands};

    run_program(program, ScreenId::MainMenu, enter_screen);

    if (standard_output) standard_output->flush();
    session.finish(screen);
    return 0;
}

}  // namespace
}  // namespace zandrel

int main() { return zandrel::run(); }
