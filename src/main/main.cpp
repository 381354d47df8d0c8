// Zandrel's entry point: opens the terminal, wires the parts together, runs the screens, restores.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "console/console.hpp"
#include "console/locale_glyphs.hpp"
#include "console/redirected_input.hpp"
#include "console/standard_output.hpp"
#include "console/terminal_keyboard.hpp"
#include "console/terminal_session.hpp"
#include "conversion/conversion_screens.hpp"
#include "conversion/results_log.hpp"
#include "file_actions/command_runner.hpp"
#include "file_actions/file_actions.hpp"
#include "main/command_line.hpp"
#include "main/terminal_requirement.hpp"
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

// A descriptor 0, 1 or 2 that was closed is opened on /dev/null, so that no file the program opens
// later takes its place: a closed standard input then reads as an empty one.
void ensure_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// A terminal that cannot address the cursor is not drawn on: a redirected input then runs with
// the plain message stream alone.
TerminalSession open_session() {
    if (unusable_terminal(std::getenv("TERM"))) return TerminalSession(STDIN_FILENO, -1, nullptr);
    return TerminalSession();
}

int run() {
    ensure_standard_descriptors();
    TerminalSession session = open_session();
    if (TerminalDisplay* display = session.terminal_display()) display->set_glyph_encoding(locale_glyph_encoding());
    ScreenModel screen;
    std::unique_ptr<TerminalKeyboard> keyboard;
    std::unique_ptr<RedirectedInput> redirected_input;
    if (session.keyboard_fd() >= 0) {
        keyboard = std::make_unique<TerminalKeyboard>(session.keyboard_fd());
    } else {
        redirected_input = std::make_unique<RedirectedInput>(STDIN_FILENO);
    }
    KeySource& keys = keyboard ? static_cast<KeySource&>(*keyboard) : *redirected_input;
    // After a child program the cursor report is read through the keyboard, so that keys typed
    // meanwhile stay queued in order.
    if (keyboard) session.attach_keyboard(*keyboard);
    std::unique_ptr<StandardOutput> standard_output;
    if (!::isatty(STDOUT_FILENO) || !session.display())
        standard_output = std::make_unique<StandardOutput>(STDOUT_FILENO);

    Console console(screen, keys, session.display(), standard_output.get());
    ResultsLog results;
    ToneGenerator tones;
    CommandRunner commands(
        session.handover(), [&tones] { tones.stop(); },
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

// The last catch: a failure no screen can handle still gives the terminal back (the session's
// destructor runs on the way out) and says what happened.
int main(int argc, char** argv) {
    if (const std::optional<int> answered = zandrel::answer_command_line(argc, argv)) return *answered;
    if (const std::optional<int> refused = zandrel::refuse_unusable_terminal()) return *refused;
    try {
        return zandrel::run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zandrel: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "zandrel: unexpected failure\n");
    }
    return 1;
}
