// The two conversion screens: actual value to Data Entry bytes, and back.
#pragma once

#include "screens/program_state.hpp"

namespace zandrel {

ScreenId data_entry_screen(Program& program);
ScreenId actual_value_screen(Program& program);

}  // namespace zandrel
