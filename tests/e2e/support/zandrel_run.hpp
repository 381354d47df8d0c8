// Starts the real zandrel binary in a fresh working directory and drives it as a user at the keyboard.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/screen_texts.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {

inline constexpr int MENU_PROMPT_ROW = 15;

// Rows 1 to 14 of the main menu as the screen shows them (row 3, the copyright line, is checked
// apart); trailing blanks left out.
inline const std::array<std::string, 14> MENU_ROWS = {
    "Zandrel v1.0",
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500",
    "",  // the copyright line
    "",
    "Calculate [D]ata Entry MSB # and [D]ata Entry LSB # (using Actual NRPN Value)",
    "Calculate [A]ctual NRPN Value (using Data Entry MSB # and Data Entry LSB #)",
    "",
    "View [R]esults File from Previous Calculations (Results.txt)",
    "Delete Results [F]ile from Previous Calculations (Results.txt)",
    "",
    "View [H]elp and Readme File (Zandrel.txt)",
    "",
    "[Q]uit",
    "",
};
inline constexpr int COPYRIGHT_ROW = 3;

// Keys as an xterm sends them.
namespace keys {
inline constexpr std::string_view LEFT = "\x1b[D";
inline constexpr std::string_view RIGHT = "\x1b[C";
inline constexpr std::string_view HOME = "\x1b[H";
inline constexpr std::string_view END = "\x1b[F";
inline constexpr std::string_view SS3_LEFT = "\x1bOD";
inline constexpr std::string_view SS3_RIGHT = "\x1bOC";
inline constexpr std::string_view SS3_HOME = "\x1bOH";
inline constexpr std::string_view SS3_END = "\x1bOF";
inline constexpr std::string_view CTRL_LEFT = "\x1b[1;5D";
inline constexpr std::string_view CTRL_RIGHT = "\x1b[1;5C";
inline constexpr std::string_view CTRL_END = "\x1b[1;5F";
inline constexpr std::string_view INSERT = "\x1b[2~";
inline constexpr std::string_view DELETE = "\x1b[3~";
inline constexpr std::string_view UP = "\x1b[A";
inline constexpr std::string_view BACKSPACE = "\x7f";
inline constexpr std::string_view CTRL_H = "\x08";
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view TAB = "\t";
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view CTRL_C = "\x03";
}  // namespace keys

// The program, its terminal and its working directory (removed at the end, after the program).
class ZandrelRun {
public:
    using Adjust = std::function<void(LaunchOptions&, const TempDirectory&)>;

    explicit ZandrelRun(const Adjust& adjust = {}) : term(launch_options(dir, adjust)) {}

    static LaunchOptions launch_options(const TempDirectory& directory, const Adjust& adjust) {
        LaunchOptions options;
        options.program = ZANDREL_BINARY;
        options.working_directory = directory.path();
        if (adjust) adjust(options, directory);
        return options;
    }

    TempDirectory dir;
    TerminalHarness term;
};

// Row `row` holds `prompt` followed by `entry` and nothing else, and the visible cursor stands at
// `cursor`.
inline bool shows_entry(const TerminalHarness& h, int row, std::string_view prompt,
                        std::string_view entry, Position cursor) {
    std::string expected(prompt);
    expected += entry;
    const std::string trimmed = h.row_text_trimmed(row);
    const std::string wanted = expected.substr(0, expected.find_last_not_of(' ') + 1);
    return trimmed == wanted && h.cursor_visible() && h.cursor() == cursor;
}

// Waits until `prompt` stands alone on row `row` with the visible cursor right behind it (the
// prompt is ASCII, so its length is its width).
inline bool wait_for_prompt(TerminalHarness& h, int row, std::string_view prompt,
                            Milliseconds timeout = DEFAULT_TIMEOUT) {
    const Position behind{row, static_cast<int>(prompt.size()) + 1};
    return h.wait_until(
        [&](const TerminalHarness& t) { return shows_entry(t, row, prompt, "", behind); },
        timeout);
}

// One row's text, trailing blanks left out.
struct RowText {
    int row;
    std::string text;
};

// Every row named reads its text, all at the same moment.
inline bool rows_read(const TerminalHarness& h, const std::vector<RowText>& rows) {
    for (const RowText& r : rows) {
        if (h.row_text_trimmed(r.row) != r.text) return false;
    }
    return true;
}

// Nothing on the rows from `row` down.
inline bool blank_from(const TerminalHarness& h, int row) {
    for (int r = row; r <= h.rows(); ++r) {
        if (!h.row_text_trimmed(r).empty()) return false;
    }
    return true;
}

// The whole menu stands drawn: its fourteen rows (the copyright line not empty), the prompt alone
// on row 15 with the visible cursor behind it, and nothing below.
inline bool menu_drawn(const TerminalHarness& h) {
    if (h.rows() < MENU_PROMPT_ROW) return false;
    for (int row = 1; row <= 14; ++row) {
        const std::string text = h.row_text_trimmed(row);
        if (row == COPYRIGHT_ROW ? text.empty() : text != MENU_ROWS[static_cast<std::size_t>(row - 1)]) return false;
    }
    const Position behind{MENU_PROMPT_ROW, static_cast<int>(MENU_PROMPT.size()) + 1};
    return shows_entry(h, MENU_PROMPT_ROW, MENU_PROMPT, "", behind) && blank_from(h, MENU_PROMPT_ROW + 1);
}

// Waits until `prompt` stands alone on row `row` with the visible cursor behind it and every row
// of `rows` reads its text, all at once.
inline bool wait_for_prompt_with(TerminalHarness& h, int row, std::string_view prompt, const std::vector<RowText>& rows,
                                 Milliseconds timeout = DEFAULT_TIMEOUT) {
    const Position behind{row, static_cast<int>(prompt.size()) + 1};
    return h.wait_until([&](const TerminalHarness& t) { return shows_entry(t, row, prompt, "", behind) && rows_read(t, rows); },
                        timeout);
}

// The menu stands drawn and its prompt waits on row 15.
inline bool wait_for_menu(TerminalHarness& h, Milliseconds timeout = DEFAULT_TIMEOUT) {
    return h.wait_until(menu_drawn, timeout);
}

// A screen just started: `prompt` alone on row 1 with the visible cursor behind it, nothing else.
inline bool screen_starts(const TerminalHarness& h, std::string_view prompt) {
    return shows_entry(h, 1, prompt, "", Position{1, static_cast<int>(prompt.size()) + 1}) && blank_from(h, 2);
}

inline bool wait_for_screen_start(TerminalHarness& h, std::string_view prompt,
                                  Milliseconds timeout = DEFAULT_TIMEOUT) {
    return h.wait_until([&](const TerminalHarness& t) { return screen_starts(t, prompt); }, timeout);
}

// From the menu's prompt to the data entry screen, just started.
inline bool open_data_entry(TerminalHarness& h) {
    return h.send("d\r") && wait_for_screen_start(h, VALUE_PROMPT);
}

// After the end-of-program notice the program empties the type-ahead and then waits for a key:
// keep pressing one until it ends.
inline std::optional<ExitStatus> press_keys_until_exit(TerminalHarness& h,
                                                       Milliseconds timeout = DEFAULT_TIMEOUT) {
    const auto deadline = std::chrono::steady_clock::now() + scaled_timeout(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!h.send("x")) break;
        if (auto status = h.wait_exit(Milliseconds{100})) return status;
    }
    return h.wait_exit(Milliseconds{0});
}

}  // namespace zandrel::e2e
