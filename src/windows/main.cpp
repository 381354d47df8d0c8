// Zandrel's entry point on Windows: takes the console, wires the parts together, runs, restores.
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

#include "console/console.hpp"
#include "conversion/conversion_screens.hpp"
#include "conversion/results_log.hpp"
#include "file_actions/command_runner.hpp"
#include "file_actions/file_actions.hpp"
#include "menu/exit_sequence.hpp"
#include "menu/main_menu.hpp"
#include "menu/tone_generator.hpp"
#include "runtime/program.hpp"
// After file_actions.hpp: <windows.h> defines a macro HELP_COMMAND.
#include <windows.h>

#include "windows/break_handler.hpp"
#include "windows/console_display.hpp"
#include "windows/console_keyboard.hpp"
#include "windows/standard_streams.hpp"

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

// The display the control handler and the crash filter put back.
std::atomic<ConsoleDisplay*> active_display{nullptr};

void restore_active_display() noexcept {
    if (ConsoleDisplay* display = active_display.load()) display->restore();
}

LONG WINAPI restore_on_crash(EXCEPTION_POINTERS*) {
    restore_active_display();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The console screen buffer to draw on: standard output when it is the console, else the
// console the program is attached to (CONOUT$), else none.
HANDLE console_output(HANDLE standard_output, bool output_is_console) {
    if (output_is_console) return standard_output;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    return is_console(console) ? console : INVALID_HANDLE_VALUE;
}

int run() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool keyboard_is_console = is_console(input);
    const bool output_is_console = is_console(output);

    ScreenModel screen;
    std::unique_ptr<ConsoleDisplay> display;
    if (HANDLE drawn = console_output(output, output_is_console); drawn != INVALID_HANDLE_VALUE)
        display = std::make_unique<ConsoleDisplay>(drawn, keyboard_is_console ? input : INVALID_HANDLE_VALUE);
    active_display.store(display.get());
    install_break_handler(restore_active_display);
    SetUnhandledExceptionFilter(restore_on_crash);

    std::unique_ptr<KeySource> keys;
    if (keyboard_is_console) {
        keys = std::make_unique<ConsoleKeyboard>(input);
    } else {
        keys = std::make_unique<RedirectedHandleInput>(input);
    }
    std::unique_ptr<RedirectedHandleOutput> standard_output;
    if (!output_is_console) standard_output = std::make_unique<RedirectedHandleOutput>(output);

    Console console(screen, *keys, display.get(), standard_output.get());
    ResultsLog results;
    ToneGenerator tones;
    CommandRunner commands(
        display.get(), [&tones] { tones.stop(); },
        [&standard_output] {
            if (standard_output) standard_output->flush();
        });
    Program program{console, results, tones, commands};

    run_program(program, ScreenId::MainMenu, enter_screen);

    if (standard_output) standard_output->flush();
    if (display) display->finish(screen);
    active_display.store(nullptr);
    return 0;
}

}  // namespace
}  // namespace zandrel

// The last catch: a failure no screen can handle still gives the console back (the display's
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
