// The line editor: every key of the key table, the length limit, groups, wrapping and redraws.
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zandrel {
namespace {

// The cast goes through an unsigned byte, so a char above 127 gives a code of 128 to 255 even
// where char is signed.
Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
// Subtracting '@' (64) turns a letter into its control code: 'H' (72) gives 8, ']' (93) gives 29.
// Pass capitals, since 'h' (104) would give 40, a plain '('.
Key ctrl(char letter) { return Key::character(static_cast<std::uint8_t>(letter - '@')); }
Key special(KeyCode code) { return Key::of(code); }

struct Script {
    std::vector<Key> keys;
};

// Makes one key per byte. Keys without a character, such as Home, are added afterwards with
// operator+.
Script text(std::string_view typed) {
    Script script;
    for (char c : typed) script.keys.push_back(ch(c));
    return script;
}

// Takes the script by value and returns it, so a chain such as text("abc") + key + key builds up a
// copy and leaves a named script as it was.
Script operator+(Script a, Key key) {
    a.keys.push_back(key);
    return a;
}

// Member order matters: members are built in the order declared, so the screen and the bell exist
// before the editor that is given them. The bell lambda holds this object's address, so a copied
// EditorRun would still count its bells in the original.
struct EditorRun {
    ScreenModel screen;
    int bells = 0;
    std::function<void()> bell = [this] { ++bells; };
    LineEditor editor;
    LineEditor::Outcome last = LineEditor::Outcome::Editing;

    explicit EditorRun(std::string_view prompt = "? ") : editor(prepare(screen, prompt), bell) {}
    // Called from the constructor's initialiser, so the prompt is on the screen before the editor
    // is built and the entry starts right behind it. With the default prompt, entry position n is
    // screen column n + 2.
    static ScreenModel& prepare(ScreenModel& screen, std::string_view prompt) {
        screen.write_chars(prompt);
        return screen;
    }
    // Feeds every key, even after one that accepts or breaks, and keeps only the outcome of the
    // last. A script that tests an outcome must therefore end with the key that causes it.
    void run(const Script& script) {
        for (const Key& key : script.keys) last = editor.handle_key(key);
    }
    // Trailing blanks are cut, so spaces typed at the end of an entry cannot be seen here. On a
    // blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
    std::string row(int index) const {
        std::array<char, SCREEN_COLUMNS> buffer{};
        std::string line(screen.row_glyphs(index, buffer));
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
};

// The cursor is counted from the start of the entry, not from the screen's edge, and bells is the
// exact number of rings for the whole script.
struct EditCase {
    const char* name;
    Script script;
    std::string entry;
    std::size_t cursor;
    bool insert;
    int bells;
};

// The case's name and what it expects: test names stay the same from build to build.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name << ": " << c.script.keys.size() << " keys, entry " << ::testing::PrintToString(c.entry)
         << ", cursor " << c.cursor << (c.insert ? ", insert" : ", overwrite") << ", " << c.bells << " bells";
}

class LineEditorKeys : public ::testing::TestWithParam<EditCase> {};

// Each case gets a fresh editor in overwrite mode, so an expected insert flag of true means that
// the script turned it on and that no later key ended it.
TEST_P(LineEditorKeys, EntryCursorModeAndBell) {
    const EditCase& c = GetParam();
    EditorRun run;
    run.run(c.script);
    EXPECT_EQ(run.editor.entry(), c.entry);
    EXPECT_EQ(run.editor.cursor(), c.cursor);
    EXPECT_EQ(run.editor.insert_mode(), c.insert);
    EXPECT_EQ(run.bells, c.bells);
    // The screen always shows the entry as it now stands, behind the prompt.
    EXPECT_EQ(run.row(0), ("? " + c.entry).substr(0, ("? " + c.entry).find_last_not_of(' ') + 1));
}

// Some expected values need working out. Tab after "abc" adds 5 spaces to reach 8, but at 8 it
// adds a full 8 to reach 16. In "ab, cd" the word keys stop at 4, the 'c', having passed both the
// comma and the space. Backspace after two Lefts in "abcd" stands at 2, removes the 'b' and ends
// at 1. The bell case has 13 keys and expects 13 rings, one for each. The case names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    KeyTable, LineEditorKeys,
    ::testing::Values(
        EditCase{"typing", text("100"), "100", 3, false, 0},
        EditCase{"overwrite_by_default", text("abc") + special(KeyCode::Home) + ch('X'), "Xbc", 1, false, 0},
        EditCase{"insert_mode", text("abc") + special(KeyCode::Home) + special(KeyCode::Insert) + ch('X'), "Xabc", 1, true, 0},
        EditCase{"ctrl_r_is_insert", text("abc") + ctrl('K') + ctrl('R') + ch('X'), "Xabc", 1, true, 0},
        EditCase{"cursor_keys_end_insert_mode", text("ab") + special(KeyCode::Insert) + special(KeyCode::Left), "ab", 1, false, 0},
        EditCase{"backspace", text("abc") + ctrl('H'), "ab", 2, false, 0},
        EditCase{"backspace_at_start_deletes_first", text("abc") + special(KeyCode::Home) + ctrl('H'), "bc", 0, false, 0},
        EditCase{"backspace_in_middle", text("abcd") + special(KeyCode::Left) + special(KeyCode::Left) + ctrl('H'), "acd", 1, false, 0},
        EditCase{"del_under_cursor", text("abc") + special(KeyCode::Home) + special(KeyCode::Delete), "bc", 0, false, 0},
        EditCase{"del_at_end_does_nothing", text("abc") + special(KeyCode::Delete), "abc", 3, false, 0},
        EditCase{"left_at_start_stays", text("a") + special(KeyCode::Home) + special(KeyCode::Left), "a", 0, false, 0},
        EditCase{"ctrl_right_bracket_is_left", text("ab") + ctrl(']'), "ab", 1, false, 0},
        EditCase{"right_at_end_types_space", text("ab") + special(KeyCode::Right), "ab ", 3, false, 0},
        EditCase{"ctrl_backslash_is_right", text("ab") + special(KeyCode::Home) + ctrl('\\'), "ab", 1, false, 0},
        EditCase{"end_and_ctrl_n", text("abc") + special(KeyCode::Home) + ctrl('N'), "abc", 3, false, 0},
        EditCase{"esc_clears", text("abc") + ch('\x1b'), "", 0, false, 0},
        EditCase{"ctrl_u_clears", text("abc") + special(KeyCode::Insert) + ctrl('U'), "", 0, false, 0},
        EditCase{"ctrl_end_truncates", text("abcdef") + special(KeyCode::Home) + special(KeyCode::Right) + special(KeyCode::CtrlEnd), "a", 1, false, 0},
        EditCase{"ctrl_e_truncates", text("abcdef") + ctrl('K') + ctrl('E'), "", 0, false, 0},
        EditCase{"tab_to_multiple_of_8", text("abc") + ctrl('I'), "abc     ", 8, false, 0},
        EditCase{"tab_at_multiple_types_eight", text("abcdefgh") + ctrl('I'), "abcdefgh        ", 16, false, 0},
        EditCase{"ctrl_right_word", text("ab, cd") + special(KeyCode::Home) + special(KeyCode::CtrlRight), "ab, cd", 4, false, 0},
        EditCase{"ctrl_f_to_end", text("ab, cd") + ctrl('K') + ctrl('F') + ctrl('F'), "ab, cd", 6, false, 0},
        EditCase{"ctrl_left_word", text("ab, cd") + special(KeyCode::CtrlLeft), "ab, cd", 4, false, 0},
        EditCase{"ctrl_left_over_9_and_Z", text("ab, 9Zz") + special(KeyCode::CtrlLeft), "ab, 9Zz", 4, false, 0},
        EditCase{"ctrl_right_over_z", text("za, ab") + special(KeyCode::Home) + special(KeyCode::CtrlRight), "za, ab", 4, false, 0},
        EditCase{"ctrl_b_over_separators", text("ab, cd") + ctrl('B') + ctrl('B'), "ab, cd", 0, false, 0},
        EditCase{"control_glyphs_typed", Script{{ctrl('A'), ctrl('D'), ctrl('Z')}}, "\x01\x04\x1a", 3, false, 0},
        EditCase{"ctrl_j_and_ctrl_t_do_nothing", text("a") + special(KeyCode::Insert) + ctrl('T') + ctrl('J'), "a", 1, false, 0},
        EditCase{"bell_keys", Script{{ctrl('G'), ctrl('L'), ch('\x1e'), ch('\x1f'), special(KeyCode::Up),
                                      special(KeyCode::Down), special(KeyCode::PageUp), special(KeyCode::PageDown),
                                      special(KeyCode::CtrlHome), special(KeyCode::ShiftTab), Key::alt('x'),
                                      Key::function(1, modifier::SHIFT), special(KeyCode::Unmappable)}},
                 "", 0, false, 13},
        EditCase{"function_keys_do_nothing", Script{{Key::function(1), Key::function(12)}}, "", 0, false, 0}),
    [](const ::testing::TestParamInfo<EditCase>& param_info) { return std::string(param_info.param.name); });

// Enter takes the text on both sides of the cursor. The cursor was at column 2 + 5 = 7, and two
// Lefts bring it to 5, where Enter must leave it.
TEST(LineEditor, EnterAcceptsWholeEntryAndLeavesCursorWhereItStood) {
    EditorRun run;
    run.run(text("12345") + special(KeyCode::Left) + special(KeyCode::Left) + ch('\r'));
    EXPECT_EQ(run.last, LineEditor::Outcome::Accepted);
    EXPECT_EQ(run.editor.entry(), "12345");
    EXPECT_EQ(run.screen.cursor(), (CursorPosition{0, 5}));
}

// Home puts the cursor at column 2, so finding it at 2 + 3 = 5 afterwards shows that Ctrl-C itself
// moved it behind the entry.
TEST(LineEditor, CtrlCMovesCursorToEndThenBreaks) {
    EditorRun run;
    run.run(text("abc") + special(KeyCode::Home) + ctrl('C'));
    EXPECT_EQ(run.last, LineEditor::Outcome::Break);
    EXPECT_EQ(run.screen.cursor(), (CursorPosition{0, 5}));
}

TEST(LineEditor, LimitRefusesThe256thInEitherModeButOverwriteStillWorks) {
    // A fresh run for each mode starts the bell count at 0, so a count of 1 also shows that the
    // first 255 characters rang nothing.
    for (bool insert : {false, true}) {
        EditorRun run;
        run.run(text(std::string(255, 'a')));
        if (insert) run.run(Script{{special(KeyCode::Insert)}});
        run.run(text("b"));
        EXPECT_EQ(run.editor.entry().size(), 255u);
        EXPECT_EQ(run.bells, 1);
    }
    // With the cursor on an existing character, overwriting replaces it and the length stays at
    // 255, so the limit does not apply and no bell rings.
    EditorRun run;
    run.run(text(std::string(255, 'a')) + special(KeyCode::Home) + ch('b'));
    EXPECT_EQ(run.editor.entry(), "b" + std::string(254, 'a'));
    EXPECT_EQ(run.bells, 0);
}

// From 250 the next multiple of 8 is 256, one past the limit. Tab keeps the spaces that fit and
// rings once for the one that does not. Right at the end of the entry types a space too, so it is
// refused with a second ring.
TEST(LineEditor, TabAndRightArrowSpacesCountTowardsTheLimit) {
    EditorRun run;
    run.run(text(std::string(250, 'a')) + ctrl('I'));  // 6 spaces wanted, 5 fit
    EXPECT_EQ(run.editor.entry(), std::string(250, 'a') + std::string(5, ' '));
    EXPECT_EQ(run.bells, 1);
    run.run(Script{{special(KeyCode::Right)}});
    EXPECT_EQ(run.editor.entry().size(), 255u);
    EXPECT_EQ(run.bells, 2);
}

// Unlike Tab, a group goes in completely or not at all: 240 + 16 is refused with a single bell and
// the entry unchanged, while 240 + 15 lands exactly on 255 and is taken.
TEST(LineEditor, GroupPastTheLimitIsRefusedWhole) {
    EditorRun run;
    EXPECT_TRUE(run.editor.type_group(std::string(240, 'a')));
    EXPECT_FALSE(run.editor.type_group(std::string(16, 'b')));  // would make 256
    EXPECT_EQ(run.editor.entry(), std::string(240, 'a'));
    EXPECT_EQ(run.bells, 1);
    EXPECT_TRUE(run.editor.type_group(std::string(15, 'c')));
    EXPECT_EQ(run.editor.entry().size(), 255u);
}

TEST(LineEditor, ShorterEntryBlanksLeftoverCells) {
    EditorRun run;
    run.run(text("abcdef") + special(KeyCode::Home) + special(KeyCode::CtrlEnd));
    EXPECT_EQ(run.row(0), "?");
    // Typing a shorter entry over the old one would show "? xycdef" if the cells behind it had not
    // been blanked.
    run.run(text("xy"));
    EXPECT_EQ(run.row(0), "? xy");
}

TEST(LineEditor, EntryWrapsOverRowsAndCursorKeysCrossThem) {
    // The prompt takes 72 columns, so 8 of the 20 characters fit on the first row and 12 go to the
    // next. Home then has to cross back to row 0, column 72.
    EditorRun run(std::string(70, 'p') + "? ");
    run.run(text(std::string(20, 'e')));
    EXPECT_EQ(run.row(0), std::string(70, 'p') + "? " + std::string(8, 'e'));
    EXPECT_EQ(run.row(1), std::string(12, 'e'));
    EXPECT_EQ(run.screen.cursor(), (CursorPosition{1, 12}));
    run.run(Script{{special(KeyCode::Home)}});
    EXPECT_EQ(run.screen.cursor(), (CursorPosition{0, 72}));
}

TEST(LineEditor, EntryEndingAtColumn80LeavesRowFullSoOneLineEndFollows) {
    // 72 columns of prompt and 8 digits fill the row exactly. The cursor must not move to the next
    // row yet, or the line end that follows would leave a blank row.
    EditorRun run(std::string(70, 'p') + "? ");
    run.run(text("12345678") + ch('\r'));
    EXPECT_TRUE(run.screen.row_full());
    run.screen.line_end();
    EXPECT_EQ(run.screen.cursor(), (CursorPosition{1, 0}));
}

TEST(LineEditor, EntryOnBottomRowScrollsAndKeepsEditingInPlace) {
    ScreenModel screen;
    // Puts the cursor on the last row of the text window without scrolling it.
    for (int i = 0; i < TEXT_WINDOW_ROWS - 1; ++i) screen.line_end();
    screen.write_chars(std::string(75, 'p') + "? ");
    int bells = 0;
    const std::function<void()> bell = [&] { ++bells; };
    LineEditor editor(screen, bell);
    // The prompt ends at column 77, so "abc" fills the row and 'd' scrolls the window. The start
    // of the entry is then one row higher, and the editor has to follow it for later redraws to
    // land in the right place.
    for (char c : std::string("abcdefgh")) editor.handle_key(ch(c));
    EXPECT_EQ(screen.scroll_count(), 1u);
    std::array<char, SCREEN_COLUMNS> buffer{};
    EXPECT_EQ(std::string(screen.row_glyphs(22, buffer)).substr(75), "? abc");
    EXPECT_EQ(std::string(screen.row_glyphs(23, buffer)).substr(0, 5), "defgh");
    editor.handle_key(special(KeyCode::Home));
    EXPECT_EQ(screen.cursor(), (CursorPosition{22, 77}));
    editor.handle_key(special(KeyCode::Delete));
    // Deleting the 'a' pulls one character back over the row boundary: 'd' moves up to row 22, and
    // the cell that held 'h' must be blanked.
    EXPECT_EQ(std::string(screen.row_glyphs(23, buffer)).substr(0, 5), "efgh ");
}

TEST(LineEditor, NoEchoLeavesScreenUntouched) {
    ScreenModel screen;
    const std::function<void()> no_bell = [] {};
    // The last argument turns echo off: keys still build the entry, but nothing is drawn.
    LineEditor editor(screen, no_bell, false);
    for (char c : std::string("42")) editor.handle_key(ch(c));
    EXPECT_EQ(editor.entry(), "42");
    EXPECT_EQ(screen.cell(0, 0).glyph, ' ');
}

}  // namespace
}  // namespace zandrel
