// The main menu: the hub every screen returns to.
#pragma once

#include <string_view>

#include "screens/program_state.hpp"

namespace zandrel {

ScreenId main_menu(Program& program);

// The screen a main-menu reply names; MainMenu for a reply that names none.
ScreenId main_menu_choice(std::string_view reply);

}  // namespace zandrel
