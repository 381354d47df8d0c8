// The terminal Zandrel draws on must address the cursor: TERM unset, empty or "dumb" cannot.
#pragma once

#include <optional>
#include <string>

namespace zandrel {

// Exit status when the keyboard's terminal cannot address the cursor.
inline constexpr int EXIT_UNUSABLE_TERMINAL = 1;

// Why a terminal of type `term` (the value of TERM, null when unset) cannot be drawn on, as one
// line for standard error without its line end; nothing when it can.
std::optional<std::string> unusable_terminal(const char* term);

// With standard input a terminal that cannot address the cursor: says so on standard error and
// gives the exit status; nothing is written anywhere else. Nothing when the screens may run (a
// redirected input runs whatever TERM says, without drawing on such a terminal).
std::optional<int> refuse_unusable_terminal();

}  // namespace zandrel
