// The type of the terminal Zandrel draws on (TERM), which must address the cursor: TERM unset,
// empty or "dumb" cannot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// Exit status when the keyboard's terminal cannot address the cursor.
inline constexpr int EXIT_UNUSABLE_TERMINAL = 1;

// Why a terminal of type `term` (the value of TERM, null when unset) cannot be drawn on, as one
// line for standard error without its line end; nothing when it can. refuse_unusable_terminal
// (platform/platform.hpp) asks it for the keyboard's terminal.
std::optional<std::string> unusable_terminal(const char* term);

// The value of TERM; empty when it is not set.
std::string_view terminal_type();

}  // namespace zandrel
