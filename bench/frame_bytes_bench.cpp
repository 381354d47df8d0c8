// Counts the bytes the program sends for its main menu against the smallest frame that draws the
// same screen (target ratio at most 1.25), the bytes for one character typed at the prompt
// (target at most 2) and for the Backspace that takes it away again (target at most 4), the
// carriage returns the frame sends in front of the one the terminal adds to each line feed
// (target 0), and the frame for a refused menu reply, the menu cleared and drawn again without
// the reply (target at most 40 bytes: the prompt row, not the screen).
#include "e2e/support/terminal_harness.hpp"
#include "menu_wait.hpp"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using namespace zandrel::e2e;
using zandrel::bench::wait_for_menu;
using namespace std::chrono_literals;

constexpr double TARGET_FRAME_RATIO = 1.25;
constexpr std::size_t TARGET_KEY_BYTES = 2;
constexpr std::size_t TARGET_BACKSPACE_BYTES = 4;
constexpr std::size_t TARGET_REFUSED_REPLY_BYTES = 40;

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Settings {
    std::string binary;
    bool check = false;
    bool dump = false;
};

std::string cursor_move(Position at) {
    std::string move = "\x1b[";
    if (at.row > 1 || at.col > 1) move += std::to_string(at.row);
    if (at.col > 1) move += ";" + std::to_string(at.col);
    return move + "H";
}

std::string color_code(int pc, bool foreground) {
    int ansi = pc_to_ansi_color(pc);
    if (ansi < 0) ansi = foreground ? 7 : 0;  // no palette colour: count it as the default
    int base = foreground ? (ansi < 8 ? 30 : 90) : (ansi < 8 ? 40 : 100);
    return std::to_string(base + ansi % 8);
}

// One SGR that moves the pen from (fg, bg) to the cell's colours, naming only what changes.
std::string color_change(int& fg, int& bg, const Cell& cell) {
    std::string codes;
    if (cell.fg != fg) codes = color_code(cell.fg, true);
    if (cell.bg != bg) codes += (codes.empty() ? "" : ";") + color_code(cell.bg, false);
    fg = cell.fg;
    bg = cell.bg;
    return "\x1b[" + codes + "m";
}

bool is_blank(const Cell& cell) { return cell.text == " " && !cell.underline; }

// The screen as it looks: a blank's foreground colour cannot be seen.
ScreenSnapshot as_seen(ScreenSnapshot shot) {
    for (Cell& cell : shot.cells) {
        if (is_blank(cell)) cell.fg = 7;
    }
    return shot;
}

// The last column that shows anything on a cleared black screen (0: the row stays blank).
int last_drawn_column(const ScreenSnapshot& shot, int row) {
    for (int col = shot.cols; col >= 1; --col) {
        const Cell& cell = shot.cells[static_cast<std::size_t>((row - 1) * shot.cols + col - 1)];
        if (!is_blank(cell) || cell.bg != 0) return col;
    }
    return 0;
}

// The smallest frame we count: clear the screen, then for each row that shows anything one cursor
// move and its text up to the last drawn cell, one SGR at each colour change, and a final cursor
// move to where the cursor stands.
std::string minimal_frame(const ScreenSnapshot& shot) {
    std::string frame = "\x1b[2J";
    int fg = 7, bg = 0;
    for (int row = 1; row <= shot.rows; ++row) {
        int last = last_drawn_column(shot, row);
        if (last == 0) continue;
        frame += cursor_move(Position{row, 1});
        for (int col = 1; col <= last; ++col) {
            const Cell& cell = shot.cells[static_cast<std::size_t>((row - 1) * shot.cols + col - 1)];
            Cell wanted = cell;
            if (is_blank(cell)) wanted.fg = fg;  // a blank shows no foreground
            if (wanted.fg != fg || wanted.bg != bg) frame += color_change(fg, bg, wanted);
            frame += cell.text;
        }
    }
    return frame + cursor_move(shot.cursor);
}

// The minimal frame must draw the same screen, or the ratio means nothing: cat it to a pty.
bool reproduces(const std::string& frame, const ScreenSnapshot& shot, const termios& modes,
                const TempDirectory& dir) {
    dir.write_file("minimal.bin", frame);
    LaunchOptions cat;
    cat.program = "/bin/cat";
    cat.args = {dir.file("minimal.bin")};
    cat.initial_termios = modes;
    TerminalHarness h(cat);
    if (!h.wait_exit(10s)) return false;
    ScreenSnapshot drawn = h.snapshot();
    drawn.cursor_visible = shot.cursor_visible;  // the minimal frame leaves visibility alone
    return as_seen(drawn) == as_seen(shot);
}

bool parse_arguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--binary" && i + 1 < argc) {
            settings.binary = argv[++i];
        } else if (arg == "--check") {
            settings.check = true;
        } else if (arg == "--dump") {
            settings.dump = true;
        } else {
            std::cerr << "usage: frame_bytes_bench [--binary PATH] [--check] [--dump]\n"
                         "  --check: exit 1 when a figure misses its target\n"
                         "  --dump: print the bytes sent\n";
            return false;
        }
    }
    return !settings.binary.empty();
}

// Sends `keys` and counts what comes back until the cell at `cell` shows `glyph` and the cursor
// stands at `cursor`, and the screen settles.
bool measure_keys(TerminalHarness& h, std::string_view keys, Position cell, char32_t glyph, Position cursor,
                  std::string& sent) {
    std::size_t mark = h.bytes_received();
    if (!h.send(std::string(keys))) return false;
    bool shown = h.wait_until(
        [&](const TerminalHarness& t) {
            return t.cell(cell.row, cell.col).code_point == glyph && t.cursor() == cursor;
        },
        10s);
    if (!shown || !h.wait_for_screen_stable(300ms, 10s)) return false;
    sent = h.raw_output_since(mark);
    return true;
}

bool report_keys(const char* what, const std::string& sent, std::size_t target) {
    bool met = sent.size() <= target;
    std::printf("%s: %zu bytes (target at most %zu) %s: %s\n", what, sent.size(), target,
                met ? "MET" : "MISSED", printable(sent).c_str());
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
#ifdef ZANDREL_BINARY
    settings.binary = ZANDREL_BINARY;
#endif
    if (!parse_arguments(argc, argv, settings)) return 2;

    try {
        TempDirectory dir("zandrel-frame-bench");
        LaunchOptions program;
        program.program = settings.binary;
        program.working_directory = dir.path();
        TerminalHarness h(program);
        if (!wait_for_menu(h)) {
            std::cerr << "the program did not draw its menu (or ended); the screen:\n" << h.screen_dump();
            return 2;
        }
        std::string sent = h.raw_output();
        ScreenSnapshot shot = h.snapshot();
        std::string minimal = minimal_frame(shot);
        bool minimal_ok = reproduces(minimal, shot, h.current_termios(), dir);
        double ratio = static_cast<double>(sent.size()) / static_cast<double>(minimal.size());
        bool frame_met = ratio <= TARGET_FRAME_RATIO;
        std::printf("menu frame: %zu bytes sent, minimal %zu bytes%s\n", sent.size(), minimal.size(),
                    minimal_ok ? "" : " (WARNING: the minimal frame does not redraw the screen)");
        std::printf("frame ratio: %.3f (target at most %.2f) %s\n", ratio, TARGET_FRAME_RATIO,
                    frame_met ? "MET" : "MISSED");
        if (settings.dump) {
            std::printf("sent:    %s\nminimal: %s\n", printable(sent).c_str(), printable(minimal).c_str());
        }

        const Position at = h.cursor();
        const Position after{at.row, at.col + 1};
        std::string key_sent, backspace_sent;
        if (!measure_keys(h, "7", at, U'7', after, key_sent) ||
            !measure_keys(h, "\x7f", at, U' ', at, backspace_sent)) {
            std::cerr << "the typed character did not appear or go at the prompt; the screen:\n"
                      << h.screen_dump();
            return 2;
        }
        bool key_met = report_keys("one typed character", key_sent, TARGET_KEY_BYTES);
        bool backspace_met = report_keys("its Backspace", backspace_sent, TARGET_BACKSPACE_BYTES);

        // What reaches the terminal's side of the pty: the line discipline's CR LF for each line
        // feed, so a CR of the program's own in front of it shows as CR CR LF.
        const std::size_t doubled = count_of(sent, "\r\r\n");
        const bool returns_met = doubled == 0;
        std::printf("carriage returns before the terminal's own, in the menu frame: %zu (target 0) %s\n",
                    doubled, returns_met ? "MET" : "MISSED");

        // "7" is no choice of the menu: the screen is cleared and the menu drawn again.
        std::string typed, refused;
        if (!measure_keys(h, "7", at, U'7', after, typed) || !measure_keys(h, "\r", at, U' ', at, refused)) {
            std::cerr << "the refused reply did not bring the menu back; the screen:\n" << h.screen_dump();
            return 2;
        }
        const bool refused_met = report_keys("a refused menu reply", refused, TARGET_REFUSED_REPLY_BYTES);
        return settings.check &&
                       !(frame_met && key_met && backspace_met && minimal_ok && returns_met && refused_met)
                   ? 1
                   : 0;
    } catch (const std::exception& error) {
        std::cerr << "frame_bytes_bench: " << error.what() << "\n";
        return 2;
    }
}
