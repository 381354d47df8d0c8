// Zandrel's entry point: opens the terminal, wires the parts together, runs the screens, restores.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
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
#include "runtime/standard_error_report.hpp"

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

// Exit status 1 tells a script that the run did not do all it was asked: a fatal error ended it,
// or a record could not be written.
int exit_status(const RunEnd& end, const ResultsLog& results) {
    return end.kind == RunEnd::Kind::FatalError || results.records_lost() > 0 ? 1 : 0;
}

int run() {
    ensure_standard_descriptors();
    // A file-size limit makes the write fail (and the record is put back) instead of killing the
    // program half way through it.
    ::signal(SIGXFSZ, SIG_IGN);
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
    // After a child program the cursor report is read through the keyboard, so that keys typed
    // meanwhile stay queued in order.
    if (keyboard) session.attach_keyboard(*keyboard);
    std::unique_ptr<StandardOutput> standard_output;
    if (!::isatty(STDOUT_FILENO)) standard_output = std::make_unique<StandardOutput>(STDOUT_FILENO);

    Console console(screen, keys, session.display(), standard_output.get());
    const StandardErrorReport error_report(!standard_error_shows_the_screen(session.display() != nullptr));
    ResultsLog results;
    results.on_record_lost([&error_report](ErrorCode code) { error_report.record_not_written(code); });
    ToneGenerator tones;
    CommandRunner commands(
        session.handover(), [&tones] { tones.stop(); },
        [&standard_output] {
            if (standard_output) standard_output->flush();
        });
    Program program{console, results, tones, commands};

    const RunEnd end = run_program(program, ScreenId::MainMenu, enter_screen);

    if (standard_output) standard_output->flush();
    session.finish(screen);
    if (end.kind == RunEnd::Kind::FatalError) error_report.fatal_error(end.fatal_report);
    return exit_status(end, results);
}

}  // namespace
}  // namespace zandrel

// The last catch: a failure no screen can handle still gives the terminal back (the session's
// destructor runs on the way out) and says what happened.
int main() {
    try {
        return zandrel::run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zandrel: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "zandrel: unexpected failure\n");
    }
    return 1;
}
