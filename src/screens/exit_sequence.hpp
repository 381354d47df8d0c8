// The farewell: thirty coloured lines, 450 tones in sweeps, the normal colours, the end.
#pragma once

#include "screens/program_state.hpp"

namespace zandrel {

class ToneGenerator;

// Writes the cascade, plays the sweeps, sets the normal colours and lets the last tones play out;
// returns ProgramEnd.
ScreenId exit_sequence(Program& program);

// The farewell's tones alone: ten rising sweeps of 21 tones, then twelve falling ones of 20.
void play_farewell_tones(ToneGenerator& tones);

}  // namespace zandrel
