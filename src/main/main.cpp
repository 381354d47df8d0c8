// Zandrel's entry point: opens the platform, wires it to the screens, runs them, restores.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "main/command_line.hpp"
#include "main/lost_record.hpp"
#include "main/midi_command_line.hpp"
#include "platform/midi_modes.hpp"
#include "platform/platform.hpp"
#include "platform/results_store.hpp"
#include "platform/standard_streams.hpp"
#include "program/program.hpp"
#include "screens/results_log.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel {
namespace {

// A break ends with the status the system gives a program that Ctrl+C ended: the shells' 128 plus
// SIGINT, and the console's STATUS_CONTROL_C_EXIT on Windows.
#ifdef _WIN32
constexpr int BREAK_EXIT_STATUS = static_cast<int>(0xC000013AU);
#else
constexpr int BREAK_EXIT_STATUS = 130;
#endif

// Exit status 1 tells a script that the run did not do all it was asked: a fatal error ended it,
// or a record could not be written. A break says more than a lost record (the run was cut short
// at the user's word), so it keeps its own status then too.
int exit_status(const RunEnd& end, const ResultsLog& results) {
    if (end.kind == RunEnd::Kind::Break) return BREAK_EXIT_STATUS;
    return end.kind == RunEnd::Kind::FatalError || results.records_lost() > 0 ? 1 : 0;
}

// Runs the screens and gives the terminal back. A standard output that refuses its bytes ends the
// run as a fatal error does: a script that reads nothing of it must not hear that all went well.
RunEnd run_to_end(Program& program, Platform& platform, const ScreenModel& screen) {
    try {
        RunEnd end = run_program(program, ScreenId::MainMenu, enter_screen);
        platform.finish(screen);
        return end;
    } catch (const StandardOutputRefused& refused) {
        platform.finish(screen);  // nothing more goes to the refused output
        return {RunEnd::Kind::FatalError, refused.what()};
    }
}

int run(ScreensWire* wire) {
    const std::unique_ptr<Platform> platform = open_platform();
    ScreenModel screen;
    Console console(screen, platform->keys(), platform->display(), platform->messages());
    ResultsLog results(platform->results_store());
    // A script hears of it on standard error; a user at the full screen sees it on the bottom row.
    const bool full_screen = platform->display() && !platform->keys().redirected() && !platform->messages();
    results.on_record_lost([&platform, &console, full_screen](const RunTimeError& error) {
        platform->report_failure(lost_record_report(error));
        if (full_screen) console.show_notice(lost_record_notice(error));
    });
    ToneGenerator tones(platform->speaker());
    const std::unique_ptr<CommandInterpreter> commands =
        platform->command_interpreter([&tones] { tones.stop(); });
    Program program{console, results, tones, *commands, platform->program_files()};
    if (wire) {
        // A send that fails is told as a lost record is: on the bottom row until the next key.
        wire->on_notice([&platform, &console, full_screen](std::string_view text) {
            platform->report_failure(text);
            if (full_screen) console.show_notice(text);
        });
        program.wire = wire;
    }

    const RunEnd end = run_to_end(program, *platform, screen);
    if (end.kind == RunEnd::Kind::FatalError) platform->report_failure(end.fatal_report);
    const bool all_sent = !wire || wire->finish();
    const int status = exit_status(end, results);
    return status == 0 && !all_sent ? 1 : status;
}

}  // namespace
}  // namespace zandrel

// The last catch: a failure no screen can handle still gives the terminal back (the platform's
// destructor runs on the way out) and says what happened.
int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    std::unique_ptr<zandrel::ScreensWire> wire;
    if (const std::optional<zandrel::MidiCommandLine> midi = zandrel::parse_midi_command_line(arguments)) {
        if (!midi->command) return zandrel::answer_midi_usage(*midi, argv[0]);
        const zandrel::MidiCommand& command = *midi->command;
        if (command.mode != zandrel::MidiCommand::Mode::Send || !command.values.empty())
            return zandrel::run_midi_command(command);
        // --send with no value: the screens, each conversion also sent.
        if (const std::optional<int> refused = zandrel::refuse_unusable_terminal()) return *refused;
        std::unique_ptr<zandrel::MidiOutput> output = zandrel::open_output_for_screens(command);
        if (!output) return 1;
        wire = std::make_unique<zandrel::ScreensWire>(std::move(output), command.address, command.null_after);
    } else if (const std::optional<int> answered = zandrel::answer_command_line(argc, argv)) {
        return *answered;
    } else if (const std::optional<int> refused = zandrel::refuse_unusable_terminal()) {
        return *refused;
    }
    try {
        return zandrel::run(wire.get());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zandrel: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "zandrel: unexpected failure\n");
    }
    return 1;
}
