// The main menu: clear, reset, draw fourteen rows, ask, dispatch.
#include "screens/main_menu.hpp"

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace zandrel {
namespace {

// Shows the menu once and turns the typed reply into the next screen to enter. Drawing and
// choosing are separate: draw_menu only writes rows, and main_menu_choice alone decides where a
// reply leads. An unknown reply gives MainMenu again, so the menu is redrawn from its top.
constexpr std::string_view TITLE = "Zandrel v1.0";
constexpr std::string_view RULE =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
constexpr std::string_view COPYRIGHT = "Copyright (c) 2026 the Zandrel developers";
constexpr std::string_view PROMPT = "Select option [D,A,R,H,Q]";

// In a row with a choice, print_text leaves the row open, print_hotkey adds the letter and
// print_line ends the row. The brackets stay outside the hot-key call so that only the letter is
// coloured. A letter changed here must also change in main_menu_choice.
void draw_menu(Console& console) {
    console.print_line(TITLE);
    console.print_line(RULE);
    console.print_line(COPYRIGHT);
    console.print_line("");
    console.print_text("Calculate [");
    print_hotkey(console, "D");
    console.print_text("]ata Entry MSB # and [");
    print_hotkey(console, "D");
    console.print_line("]ata Entry LSB # (using Actual NRPN Value)");
    console.print_text("Calculate [");
    print_hotkey(console, "A");
    console.print_line("]ctual NRPN Value (using Data Entry MSB # and Data Entry LSB #)");
    console.print_line("");
    console.print_text("View [");
    print_hotkey(console, "R");
    console.print_line("]esults File from Previous Calculations (Results.txt)");
    console.print_text("Delete Results [");
    print_hotkey(console, "F");
    console.print_line("]ile from Previous Calculations (Results.txt)");
    console.print_line("");
    console.print_text("View [");
    print_hotkey(console, "H");
    console.print_line("]elp and Readme File (Zandrel.txt)");
    console.print_line("");
    console.print_text("[");
    print_hotkey(console, "Q");
    console.print_line("]uit");
    console.print_line("");
}

}  // namespace

// Needs only the reply's text, no Program or console.
ScreenId main_menu_choice(std::string_view reply) {
    if (reply_is(reply, 'D')) return ScreenId::DataEntryScreen;
    if (reply_is(reply, 'A')) return ScreenId::ActualValueScreen;
    if (reply_is(reply, 'R')) return ScreenId::ResultsViewerMenu;
    if (reply_is(reply, 'F')) return ScreenId::DeleteResultsAction;
    if (reply_is(reply, 'H')) return ScreenId::HelpAction;
    if (reply_is(reply, 'Q')) return ScreenId::ExitSequence;
    return ScreenId::MainMenu;
}

ScreenId main_menu(Program& program) {
    // Set before reset_state, which can raise an error while writing out a held record; a report
    // then quotes the menu's line.
    program.runtime.line_number = line::MAIN_MENU;
    Console& console = program.console;
    console.clear_screen();
    // This also drops the restart point a conversion screen armed; the menu arms none of its own.
    reset_state(program);
    draw_menu(console);
    const std::string reply = console.prompt_line(PROMPT);
    return main_menu_choice(reply);
}

}  // namespace zandrel
