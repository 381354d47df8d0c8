// The benchmarks' wait for the program's main menu in a pseudo-terminal.
#pragma once

#include <chrono>
#include <string_view>

#include "e2e/support/screen_texts.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::bench {

using e2e::MENU_PROMPT;
inline constexpr int PROMPT_ROW = 15;

// The menu is drawn: the prompt stands on row 15 with the cursor right behind it.
inline bool menu_ready(const e2e::TerminalHarness& h) {
    return h.row_text(PROMPT_ROW).starts_with(MENU_PROMPT) &&
           h.cursor() == e2e::Position{PROMPT_ROW, static_cast<int>(MENU_PROMPT.size()) + 1};
}

// Waits for the menu and for the output to settle; gives up early if the program ends.
inline bool wait_for_menu(e2e::TerminalHarness& h) {
    using namespace std::chrono_literals;
    h.wait_until([](const e2e::TerminalHarness& t) { return menu_ready(t) || !t.running(); }, 10s);
    return h.running() && menu_ready(h) && h.wait_for_screen_stable(300ms, 10s);
}

}  // namespace zandrel::bench
