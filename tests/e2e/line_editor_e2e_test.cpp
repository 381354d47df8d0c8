// The line editor through the real terminal: keys as xterm sends them, the entry and cursor as shown.
#include "e2e/support/zandrel_run.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

// The expected positions assume a terminal 80 columns wide. Every wrap calculation below divides
// by this, so a harness of another width would make the expected rows and columns wrong.
constexpr int COLUMNS = 80;

// Drops trailing blanks so that an expected row can be compared with the harness's trimmed row
// text. For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// whole text is erased.
std::string rtrim(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Where the character at `index` of an entry typed behind a prompt on row 1 is shown.
Position entry_position(std::string_view prompt, std::size_t index) {
    // Counts cells from the start of row 1, from 0. The cursor checks below put index 0 at column
    // 61, so the prompt is 60 characters long: index 19 gives 79, which is row 1, column 80, and
    // index 20 gives 80, which is row 2, column 1.
    const int linear = static_cast<int>(prompt.size() + index);
    return {1 + linear / COLUMNS, linear % COLUMNS + 1};
}

// The rows from 1 on show the prompt and the (ASCII) entry, wrapped at column 80, with the visible
// cursor on the character at `index`.
bool shows_wrapped_entry(const TerminalHarness& h, std::string_view prompt, std::string_view entry,
                         std::size_t index) {
    const std::string full = std::string(prompt) + std::string(entry);
    // Rounds up, so a partly filled last row counts: the prompt's 60 characters and an entry of 22
    // make 82, and (82 + 79) / 80 is 2 rows.
    const int rows = static_cast<int>((full.size() + COLUMNS - 1) / COLUMNS);
    for (int row = 1; row <= rows; ++row) {
        const std::string chunk = full.substr(static_cast<std::size_t>((row - 1) * COLUMNS), COLUMNS);
        // Both sides lose their trailing blanks, so blanks at the end of an entry cannot be seen
        // here. The cursor check at the end is what tells "193 " from "193".
        if (h.row_text_trimmed(row) != rtrim(chunk)) return false;
    }
    // The row below must be blank, otherwise text left over from a longer entry or output printed
    // too early would pass unnoticed.
    if (h.row_text_trimmed(rows + 1) != "") return false;
    return h.cursor_visible() && h.cursor() == entry_position(prompt, index);
}

// One burst of keys and the state expected once all of them have been handled. With several
// characters in `keys`, the states between them are not checked. The shape defaults to the
// underline of overwrite mode, so each step that should end in insert mode has to name the block
// itself.
struct EditStep {
    std::string keys;
    std::string entry;  // the whole entry after the keys
    std::size_t index;  // the cursor's place in it
    CursorShape shape = CursorShape::Underline;
};

// The steps build on each other within one data entry. The last step must leave a non-empty entry
// with the cursor on the same row as its last character, because run_case works out the result row
// from that character.
struct EditCase {
    const char* name;
    std::vector<EditStep> steps;
    const char* value;  // as the first result line shows it
};

using CS = CursorShape;

// 22 characters behind the value prompt: the last two stand on the next row. Blanks inside a
// number are ignored, so it reads as 1234567.
const std::string WRAPPING = "12345" + std::string(15, ' ') + "67";

// Typing in overwrite mode replaces what is under the cursor: "12", Left, "3" gives "13", while
// Ins before the "3" gives "132". Tab stops count from the start of the entry, not from the
// screen's edge: from index 1 it types seven blanks to reach index 8, although the prompt puts
// index 1 in column 62. Values of more than seven digits are expected in rounded exponent form, so
// 123456789 reads 1.234568E+08.
const std::vector<EditCase>& edit_cases() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // and the name pointers passed on from it stay valid.
    static const std::vector<EditCase> cases = {
        {"typing replaces in overwrite mode",
         {{"12", "12", 2}, {std::string(keys::LEFT), "12", 1}, {"3", "13", 2}}, "13"},
        {"Ins after Left inserts",
         {{"12", "12", 2}, {std::string(keys::LEFT), "12", 1},
          {std::string(keys::INSERT), "12", 1, CS::Block}, {"3", "132", 2, CS::Block}}, "132"},
        {"Left ends insert mode",
         {{std::string(keys::INSERT), "", 0, CS::Block}, {"12", "12", 2, CS::Block},
          {std::string(keys::LEFT), "12", 1, CS::Underline}, {"3", "13", 2}}, "13"},
        {"Ins twice is overwrite again",
         {{"45", "45", 2}, {std::string(keys::HOME), "45", 0},
          {std::string(keys::INSERT), "45", 0, CS::Block}, {std::string(keys::INSERT), "45", 0},
          {"6", "65", 1}}, "65"},
        {"SS3 arrows, Right at the end types a space",
         {{"123", "123", 3}, {std::string(keys::SS3_LEFT), "123", 2},
          {std::string(keys::SS3_LEFT), "123", 1}, {"9", "193", 2},
          {std::string(keys::SS3_RIGHT), "193", 3}, {std::string(keys::SS3_RIGHT), "193 ", 4},
          {"4", "193 4", 5}}, "1934"},
        {"CSI arrows, Right at the end types a space",
         {{"1", "1", 1}, {std::string(keys::RIGHT), "1 ", 2}, {std::string(keys::RIGHT), "1  ", 3},
          {std::string(keys::LEFT), "1  ", 2}, {std::string(keys::LEFT), "1  ", 1},
          {std::string(keys::LEFT), "1  ", 0}, {std::string(keys::LEFT), "1  ", 0},
          {std::string(keys::RIGHT), "1  ", 1}, {"2", "12 ", 2}}, "12"},
        {"Home and End",
         {{"123", "123", 3}, {std::string(keys::HOME), "123", 0}, {"4", "423", 1},
          {std::string(keys::END), "423", 3}, {"5", "4235", 4}}, "4235"},
        {"Home and End in SS3 form",
         {{"123", "123", 3}, {std::string(keys::SS3_HOME), "123", 0}, {"4", "423", 1},
          {std::string(keys::SS3_END), "423", 3}, {"5", "4235", 4}}, "4235"},
        {"Ctrl+Left and Ctrl+Right move by words",
         {{"12 34 56", "12 34 56", 8}, {std::string(keys::CTRL_LEFT), "12 34 56", 6},
          {std::string(keys::CTRL_LEFT), "12 34 56", 3}, {"9", "12 94 56", 4},
          {std::string(keys::CTRL_RIGHT), "12 94 56", 6}, {"7", "12 94 76", 7},
          {std::string(keys::CTRL_RIGHT), "12 94 76", 8}, {std::string(keys::CTRL_LEFT), "12 94 76", 6},
          {std::string(keys::CTRL_LEFT), "12 94 76", 3}, {std::string(keys::CTRL_LEFT), "12 94 76", 0},
          {std::string(keys::CTRL_LEFT), "12 94 76", 0}, {"8", "82 94 76", 1}}, "829476"},
        {"Backspace as DEL",
         {{"123", "123", 3}, {std::string(keys::BACKSPACE), "12", 2}}, "12"},
        {"Backspace as Ctrl+H",
         {{"123", "123", 3}, {std::string(keys::CTRL_H), "12", 2}, {std::string(keys::CTRL_H), "1", 1},
          {"7", "17", 2}}, "17"},
        {"Backspace at the start deletes the first character",
         {{"123", "123", 3}, {std::string(keys::HOME), "123", 0},
          {std::string(keys::BACKSPACE), "23", 0}}, "23"},
        {"Del deletes under the cursor, nothing at the end",
         {{"1234", "1234", 4}, {std::string(keys::LEFT), "1234", 3}, {std::string(keys::LEFT), "1234", 2},
          {std::string(keys::DELETE), "124", 2}, {std::string(keys::END), "124", 3},
          {std::string(keys::DELETE), "124", 3}, {"5", "1245", 4}}, "1245"},
        {"Esc deletes the whole entry",
         {{"123", "123", 3}, {std::string(keys::LEFT), "123", 2}, {std::string(keys::ESC), "", 0},
          {"45", "45", 2}}, "45"},
        {"Ctrl+End deletes to the end and ends insert mode",
         {{"12345", "12345", 5}, {std::string(keys::HOME), "12345", 0},
          {std::string(keys::RIGHT), "12345", 1}, {std::string(keys::RIGHT), "12345", 2},
          {std::string(keys::INSERT), "12345", 2, CS::Block},
          {std::string(keys::CTRL_END), "12", 2, CS::Underline}, {"9", "129", 3}}, "129"},
        {"Tab types spaces to the next multiple of 8",
         {{"1", "1", 1}, {std::string(keys::TAB), "1       ", 8}, {"2", "1       2", 9}}, "12"},
        {"Tab at a multiple of 8 types eight spaces",
         {{"12345678", "12345678", 8}, {std::string(keys::TAB), "12345678        ", 16},
          {"9", "12345678        9", 17}}, "1.234568E+08"},
        {"An entry runs over into the next row and the keys follow it",
         {{WRAPPING, WRAPPING, 22}, {std::string(keys::HOME), WRAPPING, 0},
          {std::string(keys::END), WRAPPING, 22}, {std::string(keys::LEFT), WRAPPING, 21},
          {std::string(keys::LEFT), WRAPPING, 20}, {std::string(keys::LEFT), WRAPPING, 19},
          {"9", "12345" + std::string(14, ' ') + "967", 20}},
         "1.234597E+07"},
    };
    return cases;
}

// Returns the row of the first result line, or nothing (after a failure is recorded).
std::optional<int> run_case(TerminalHarness& h, const EditCase& c) {
    // Each step waits for its result on the screen before the next keys go out. A failure can then
    // be pinned to one step, and a lone Esc is not run together with the characters typed after
    // it.
    for (const EditStep& step : c.steps) {
        if (!h.send(step.keys)) {
            ADD_FAILURE() << "could not type " << printable(step.keys);
            return std::nullopt;
        }
        // Entry, cursor and shape must all match in the same look at the screen, so a
        // half-finished redraw does not count as the expected state.
        const bool shown = h.wait_until([&](const TerminalHarness& t) {
            return shows_wrapped_entry(t, VALUE_PROMPT, step.entry, step.index) &&
                   t.cursor_shape() == step.shape;
        });
        if (!shown) {
            // A non-fatal failure: the caller gets nothing back, clears the entry and goes on with
            // the next case.
            ADD_FAILURE() << "after " << printable(step.keys) << " expected entry \"" << step.entry
                          << "\" with the cursor at index " << step.index << " ("
                          << (step.shape == CS::Block ? "block" : "underline") << "), shape now "
                          << static_cast<int>(h.cursor_shape()) << "\n" << h.screen_dump();
            return std::nullopt;
        }
    }
    const std::string& last = c.steps.back().entry;
    // Uses the last character, not the position behind it, because an entry that exactly fills a
    // row would put that position one row too low. One blank row lies between the entry and the
    // results: "13" ends on row 1, so the result is on row 3, and an entry of 22 characters ends
    // on row 2, so it is on row 4.
    return entry_position(VALUE_PROMPT, last.size() - 1).row + 2;
}

// GoogleTest makes a new fixture for each test, so every test has its own program run. A fatal
// failure in SetUp skips the test body, which can therefore rely on the main menu being up.
class LineEditor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump(); }

    // Must be declared before `h`, since members are initialised in this order and `h` refers into
    // it.
    ZandrelRun run;
    TerminalHarness& h = run.term;
};

// Each case starts a fresh data entry screen, edits, presses Enter and reads the value back from the
// first result line.
TEST_F(LineEditor, KeysEditTheEntryAndEnterTakesAllOfIt) {
    // All cases share one program run, so each must end back at the main menu, where
    // open_data_entry for the next one starts.
    for (const EditCase& c : edit_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
        const std::optional<int> result_row = run_case(h, c);
        if (!result_row) {
            // Recovery after a failed step: Esc empties whatever the entry holds, and the wait
            // makes sure it is gone, so that ".1" is not added to leftover text. Then ".1" leaves
            // data entry, and the remaining cases still run.
            ASSERT_TRUE(h.send(std::string(keys::ESC)));
            ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
                return shows_wrapped_entry(t, VALUE_PROMPT, "", 0);
            })) << h.screen_dump();
            ASSERT_TRUE(h.send(".1\r"));
            ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
            continue;
        }
        ASSERT_TRUE(h.send(keys::ENTER));
        const int row = *result_row;
        // The blank at the end makes the prefix test exact: "13 " does not match a line that shows
        // 132.
        const std::string value_line = std::string("Actual NRPN Value = ") + c.value + " ";
        // The three result lines take `row` to `row` + 2 and a blank row follows, so the next
        // prompt is on `row` + 4, with the cursor just behind it.
        const Position behind{row + 4, static_cast<int>(VALUE_PROMPT.size()) + 1};
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return shows_entry(t, row + 4, VALUE_PROMPT, "", behind) && t.row_text_trimmed(row - 1).empty() &&
                   t.row_text(row).starts_with(value_line) && t.row_text(row + 1).starts_with("Data Entry MSB # =");
        })) << "expected " << value_line << " on row " << row << "\n" << h.screen_dump();
        // Entering .1 at the value prompt returns to the main menu.
        ASSERT_TRUE(h.send(".1\r"));
        ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    }
}

// Control characters become part of the entry and show as their code page 437 pictures; keys with
// no meaning ring the bell and change nothing.
TEST_F(LineEditor, ControlCharactersShowAsGlyphsAndUnknownKeysRing) {
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    // Among these bytes are Ctrl+Q, Ctrl+S and Ctrl+Z, which a terminal in its usual cooked mode
    // would keep for flow control and for stopping the job. They can show up as pictures only if
    // the program has those functions switched off.
    ASSERT_TRUE(h.send("1\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"));
    const std::string glyphs =
        "1\u263A\u2666\u263C\u25BA\u25C4\u203C\u25AC\u21A8\u2191\u2193\u2192";
    // The "1" and eleven pictures make 12 characters, so the cursor stands at 60 + 12 + 1 = column
    // 73: each control character takes exactly one cell.
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return t.row_text_trimmed(1) == std::string(VALUE_PROMPT) + glyphs && t.cursor() == Position{1, 73};
    })) << h.screen_dump();
    EXPECT_EQ(h.cell(1, 62).code_point, U'\u263A') << "Ctrl+A shows the smiling face";

    // Taken after the pictures have appeared, so the count that follows covers the Up key alone.
    const int bells = h.bell_count();
    ASSERT_TRUE(h.send(keys::UP));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.bell_count() == bells + 1; }))
        << "Up arrow rings the bell";
    // The bell may arrive before a redraw, so the screen has to settle before the entry and cursor
    // can be called unchanged.
    ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{50}));
    EXPECT_EQ(h.row_text_trimmed(1), std::string(VALUE_PROMPT) + glyphs);
    EXPECT_EQ(h.cursor(), (Position{1, 73}));

    // Not a number: refused at Enter.
    ASSERT_TRUE(h.send(keys::ENTER));
    ASSERT_TRUE(wait_for_prompt_with(h, 3, VALUE_PROMPT,
                                     {{1, std::string(VALUE_PROMPT) + glyphs}, {2, "Redo from start"}}))
        << h.screen_dump();
}

// 255 characters over four rows; the 256th is refused with the bell in either mode, while typing
// over an existing character is still taken.
TEST_F(LineEditor, TheEntryHoldsAtMost255Characters) {
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    // 1 + 253 + 1 = 255 characters, and with the blanks ignored the value is 15.
    const std::string entry = "1" + std::string(253, ' ') + "5";  // blanks inside a number are ignored
    ASSERT_TRUE(h.send(entry));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        // 60 + 255 = 315 cells fill three rows and 75 cells of the fourth, so the "5" is in column
        // 75 and the cursor behind it in column 76.
        return shows_wrapped_entry(t, VALUE_PROMPT, entry, 255) && t.cursor() == Position{4, 76} &&
               t.cell(4, 75).code_point == U'5';
    })) << h.screen_dump();

    int bells = h.bell_count();
    ASSERT_TRUE(h.send("7"));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.bell_count() == bells + 1; }))
        << "the 256th character rings the bell";
    ASSERT_TRUE(h.send(keys::INSERT));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return t.cursor_shape() == CS::Block; }));
    // Counted before Home and Ins, so the single extra bell expected below also shows that neither
    // of them rings.
    bells = h.bell_count();
    ASSERT_TRUE(h.send(keys::HOME));  // Home ends insert mode: Ins again at the start
    ASSERT_TRUE(h.send(keys::INSERT));
    // Waiting for position and shape together skips the moment after Home when the cursor is
    // already at column 61 but still an underline.
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return t.cursor() == Position{1, 61} && t.cursor_shape() == CS::Block;
    })) << h.screen_dump();
    ASSERT_TRUE(h.send("8"));
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return t.bell_count() == bells + 1; }))
        << "inserting a 256th character rings the bell too";
    // A refused character must leave no trace, so the check waits for any late redraw first.
    ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{50}));
    EXPECT_TRUE(shows_wrapped_entry(h, VALUE_PROMPT, entry, 0)) << h.screen_dump();

    ASSERT_TRUE(h.send(keys::INSERT));  // overwrite: replacing the first character is taken
    ASSERT_TRUE(h.send("2"));
    const std::string replaced = "2" + entry.substr(1);
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return shows_wrapped_entry(t, VALUE_PROMPT, replaced, 1);
    })) << h.screen_dump();
    // Still only the bell of the refused "8": replacing a character does not lengthen the entry,
    // so the limit does not apply.
    EXPECT_EQ(h.bell_count(), bells + 1);

    // Output starts below the cursor's row, so End is needed to bring it to row 4, the entry's
    // last. Row 5 is then blank and the results begin on row 6; from row 1 they would land on top
    // of the entry.
    ASSERT_TRUE(h.send(keys::END));
    ASSERT_TRUE(h.send(keys::ENTER));
    // The first character is now "2", so the value reads 25. The MSB line shows 64 plus the whole
    // 128s in the value and the LSB line the remainder, here 64 and 25.
    ASSERT_TRUE(wait_for_prompt_with(h, 10, VALUE_PROMPT,
                                     {{6, "Actual NRPN Value = 25"}, {7, "Data Entry MSB # = 64"},
                                      {8, "Data Entry LSB # = 25"}}))
        << h.screen_dump();
}

// Enter takes the whole entry wherever the cursor stands, and the screen's next output starts on
// the row below the cursor, not below the entry.
TEST_F(LineEditor, EnterInTheMiddleOfAWrappedEntry) {
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    ASSERT_TRUE(h.send(WRAPPING));
    ASSERT_TRUE(h.send(keys::HOME));
    // Enter must not be sent before the cursor is seen back on row 1, since the rows expected
    // below depend on it.
    ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return shows_wrapped_entry(t, VALUE_PROMPT, WRAPPING, 0);
    })) << h.screen_dump();
    ASSERT_TRUE(h.send(keys::ENTER));
    // With the cursor on row 1, row 2 is the one passed over before the results, and its "67" is
    // not erased. The value still includes those two digits: 1234567 is 9645 * 128 + 7, which
    // gives 64 + 9645 = 9709 and 7.
    ASSERT_TRUE(wait_for_prompt_with(h, 7, VALUE_PROMPT,
                                     {{1, std::string(VALUE_PROMPT) + "12345"},
                                      {2, "67"},  // the entry's second row stays
                                      {3, "Actual NRPN Value = 1234567"},
                                      {4, "Data Entry MSB # = 9709"},
                                      {5, "Data Entry LSB # = 7"}}))
        << h.screen_dump();
}

// A null message means that "Redo from start" comes directly below the entry, with no line before
// it.
struct RefusedEntry {
    const char* entry;
    const char* message;  // shown before "Redo from start", if any
};

// Entries the value prompt cannot use are refused with their message and asked for again below;
// the prompt then takes a good entry as usual.
TEST_F(LineEditor, UnusableNumbersAreAskedForAgain) {
    // 1E39 is beyond the largest single-precision number, about 3.4E+38, hence the overflow.
    for (const RefusedEntry& refused : {RefusedEntry{"abc", nullptr}, RefusedEntry{"100,5", nullptr},
                                        RefusedEntry{"1.5%", "Type mismatch"},
                                        RefusedEntry{"1E39", "Overflow"}}) {
        SCOPED_TRACE(refused.entry);
        ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
        ASSERT_TRUE(h.send(std::string(refused.entry) + "\r"));
        // Entry on row 1, the message if there is one, "Redo from start", then the new prompt: row
        // 4 with a message, row 3 without.
        const int prompt_row = refused.message ? 4 : 3;
        std::vector<RowText> rows = {{1, std::string(VALUE_PROMPT) + refused.entry},
                                     {prompt_row - 1, "Redo from start"},
                                     {prompt_row + 1, ""}};
        if (refused.message) rows.push_back({2, refused.message});
        ASSERT_TRUE(wait_for_prompt_with(h, prompt_row, VALUE_PROMPT, rows)) << h.screen_dump();

        ASSERT_TRUE(h.send("100\r"));
        // The good entry is laid out as on a fresh screen, only lower: a blank row, three result
        // lines and another blank row put the next prompt six rows down.
        ASSERT_TRUE(wait_for_prompt_with(h, prompt_row + 6, VALUE_PROMPT,
                                         {{prompt_row + 2, "Actual NRPN Value = 100"},
                                          {prompt_row + 3, "Data Entry MSB # = 64"},
                                          {prompt_row + 4, "Data Entry LSB # = 100"}}))
            << h.screen_dump();
        ASSERT_TRUE(h.send(".1\r"));
        ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    }
}

}  // namespace
}  // namespace zandrel::e2e
