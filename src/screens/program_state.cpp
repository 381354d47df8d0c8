// The error restart point and the program-wide reset that screens run at their tops.
#include "screens/program_state.hpp"

#include "screens/results_log.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel {

void arm_error_restart(Program& program, ScreenId screen) { program.runtime.restart_point = screen; }

void reset_state(Program& program) {
    program.tones.stop();
    program.results.close_all();  // an error here goes to the restart armed before
    program.runtime.restart_point.reset();
    program.runtime.handling_error = false;
}

}  // namespace zandrel
