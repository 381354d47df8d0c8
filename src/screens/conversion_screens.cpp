// The conversion screens: passes that ask, convert, show three result lines and log them.
#include "screens/conversion_screens.hpp"

#include <string>
#include <string_view>

#include "base/number_parse.hpp"
#include "base/record_text.hpp"
#include "base/value_arithmetic.hpp"
#include "console/console.hpp"
#include "platform/midi_modes.hpp"
#include "screens/results_log.hpp"

namespace zandrel {
namespace {

constexpr std::string_view VALUE_PROMPT = "Enter actual NRPN value (or .1 to return to the main menu)";
constexpr std::string_view MSB_PROMPT = "Enter Data Entry MSB # (or .1 to return to the main menu)";
constexpr std::string_view LSB_PROMPT = "Enter Data Entry LSB # (or .1 to return to the main menu)";

bool is_return_sentinel(float value) { return value == RETURN_SENTINEL; }

// The top of a pass: the reset closes the previous pass's record, then the restart is armed.
void top_of_pass(Program& program, ScreenId screen, int line_number) {
    program.runtime.line_number = line_number;
    reset_state(program);
    arm_error_restart(program, screen);
}

// Ends the reply's row, a blank row, then the record as the file gets it: the three result lines
// and its empty line, the blank row below them. Each number is formatted once, for both.
void show_and_log(Program& program, float value, float msb, float lsb) {
    Console& console = program.console;
    console.print_line("");
    console.print_line("");
    RecordBuffer buffer;  // written before it is read
    const std::string_view record = write_record_text(value, msb, lsb, buffer);
    if (console.screen_kept())
        for (const std::string_view line : record_lines(record)) console.print_line(line);
    program.results.append_record(record);
}

}  // namespace

ScreenId data_entry_screen(Program& program) {
    program.runtime.line_number = line::DATA_ENTRY_START;
    program.console.clear_screen();
    for (;;) {
        top_of_pass(program, ScreenId::DataEntryScreen, line::DATA_ENTRY_PASS);
        const float value = program.console.prompt_number(VALUE_PROMPT);
        if (is_return_sentinel(value)) return ScreenId::MainMenu;
        const DataEntry data = value_to_data_entry(value);
        show_and_log(program, value, data.msb, data.lsb);
        if (program.wire) program.wire->value_converted(value);
    }
}

ScreenId actual_value_screen(Program& program) {
    program.runtime.line_number = line::ACTUAL_VALUE_START;
    program.console.clear_screen();
    for (;;) {
        top_of_pass(program, ScreenId::ActualValueScreen, line::ACTUAL_VALUE_PASS);
        const float msb = program.console.prompt_number(MSB_PROMPT);
        if (is_return_sentinel(msb)) return ScreenId::MainMenu;
        program.console.print_line("");
        const float lsb = program.console.prompt_number(LSB_PROMPT);
        if (is_return_sentinel(lsb)) return ScreenId::MainMenu;
        const float value = data_entry_to_value(msb, lsb);
        show_and_log(program, value, msb, lsb);
        if (program.wire) program.wire->bytes_converted(msb, lsb);
    }
}

}  // namespace zandrel
