// The trampoline between screens, the program-wide reset, and every way the program ends.
#include "program/program.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/break_key.hpp"
#include "base/run_time_error.hpp"
#include "console/console.hpp"
#include "console/system_output.hpp"
#include "screens/results_log.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel {
namespace {

// The module name and code address the fatal error report quotes. The address is the line
// number's place in the program's code segment.
constexpr std::string_view MODULE_NAME = "ZANDREL_";
constexpr unsigned CODE_SEGMENT = 0x1A2F;

std::string fatal_report_text(const RunTimeError& error, int line_number) {
    std::array<char, 16> address{};
    std::snprintf(address.data(), address.size(), "%04X:%04X", CODE_SEGMENT,
                  static_cast<unsigned>(line_number) * 0x10u);
    std::string text(error_message(error.code()));
    text += " in line " + std::to_string(line_number) + " of module ";
    text += MODULE_NAME;
    text += " at address ";
    text += address.data();
    return text;
}

bool can_be_restarted(const Program& program, const RunTimeError& error) {
    return program.runtime.restart_point && !program.runtime.handling_error &&
           error.code() != ErrorCode::InputPastEndOfFile;
}

// Closing at the end: nothing is left to report a failure to, and a failed write-out has already
// put the file back as it was.
void close_files_at_end(Program& program) noexcept {
    try {
        program.results.close_all();
    } catch (const RunTimeError&) {}
}

// Only when a person sits at the keyboard and watches the screen.
void end_of_program_notice(Program& program, SystemOutput& out) {
    Console& console = program.console;
    if (console.keys().redirected() || console.output_redirected()) return;
    out.line_end();
    out.write("Hit any key to return to system");
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    console.keys().discard_type_ahead();
    wait_for_key(console.keys(), KeyWaitChecks::None, [](const Key& key) {
        return key.code != KeyCode::ModifierOnly && key.code != KeyCode::Unrecognised;
    });
    out.line_end();
    out.flush();
}

void end_program(Program& program) {
    program.tones.stop();
    close_files_at_end(program);
    program.console.present();
}

std::string report_fatal_error(Program& program, const RunTimeError& error) {
    program.tones.stop();
    SystemOutput out(program.console);
    std::string report = fatal_report_text(error, program.runtime.line_number);
    out.line_end();
    out.write(report);
    out.line_end();
    out.flush();
    close_files_at_end(program);
    end_of_program_notice(program, out);
    return report;
}

void handle_break(Program& program) {
    program.tones.stop();
    program.console.keys().discard_type_ahead();
    SystemOutput out(program.console);
    out.write("*Break*");
    out.flush();
    close_files_at_end(program);
    end_of_program_notice(program, out);
}

}  // namespace

RunEnd run_program(Program& program, ScreenId first, EnterScreen enter) {
    ScreenId next = first;
    try {
        while (next != ScreenId::ProgramEnd) {
            try {
                check_break();
                next = enter(program, next);
            } catch (const RunTimeError& error) {
                if (!can_be_restarted(program, error)) throw;
                program.runtime.handling_error = true;
                next = *program.runtime.restart_point;
            }
        }
        end_program(program);
    } catch (const RunTimeError& error) {
        return {RunEnd::Kind::FatalError, report_fatal_error(program, error)};
    } catch (const BreakRequested&) {
        handle_break(program);
        return {RunEnd::Kind::Break, {}};
    }
    return {};
}

}  // namespace zandrel
