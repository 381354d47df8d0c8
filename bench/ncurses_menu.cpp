// The start-up benchmark's ncurses yardstick: the least a curses program does to show the main
// menu's fourteen rows (hot keys in yellow) and its prompt, then wait for a key.
#include <curses.h>
#include <clocale>

namespace {

// A row of the menu: plain text with the hot keys in brackets drawn in the hot-key colour.
void draw_row(int row, const char* text) {
    move(row, 0);
    bool hotkey = false;
    for (const char* c = text; *c; ++c) {
        if (hotkey) attron(COLOR_PAIR(2));
        addch(static_cast<chtype>(static_cast<unsigned char>(*c)));
        if (hotkey) attron(COLOR_PAIR(1));
        hotkey = *c == '[';
    }
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    init_pair(2, COLOR_YELLOW, COLOR_BLACK);
    attron(COLOR_PAIR(1));
    draw_row(0, "Zandrel v1.0");
    mvhline(1, 0, ACS_HLINE, 20);
    draw_row(2, "Copyright (c) 2026 the Zandrel developers");
    draw_row(4, "Calculate [D]ata Entry MSB # and [D]ata Entry LSB # (using Actual NRPN Value)");
    draw_row(5, "Calculate [A]ctual NRPN Value (using Data Entry MSB # and Data Entry LSB #)");
    draw_row(7, "View [R]esults File from Previous Calculations (Results.txt)");
    draw_row(8, "Delete Results [F]ile from Previous Calculations (Results.txt)");
    draw_row(10, "View [H]elp and Readme File (Zandrel.txt)");
    draw_row(12, "[Q]uit");
    draw_row(14, "Select option [D,A,R,H,Q]? ");
    refresh();
    getch();
    endwin();
    return 0;
}
