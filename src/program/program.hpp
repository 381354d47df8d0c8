// The trampoline between screens, and every way the program ends.
#pragma once

#include <cstdint>
#include <string>

#include "screens/program_state.hpp"

namespace zandrel {

// Runs the screen or action `screen` from its top and returns the next one to enter.
using EnterScreen = ScreenId (*)(Program& program, ScreenId screen);

// The program's own screens: enters `screen` from its top and returns the next one.
ScreenId enter_screen(Program& program, ScreenId screen);

// How the run ended; a fatal error's report text (without its line ends) comes with it.
struct RunEnd {
    enum class Kind : std::uint8_t { Regular, Break, FatalError };
    Kind kind = Kind::Regular;
    std::string fatal_report;
};

// Enters screens from `first` until the program ends; run-time errors go to the error restart or
// to the fatal error report, the break key to the break handling. Every way out closes the files
// and silences the sound.
RunEnd run_program(Program& program, ScreenId first, EnterScreen enter);

}  // namespace zandrel
