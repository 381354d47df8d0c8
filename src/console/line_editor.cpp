// The line editor: the key table, the length limit, type-ahead groups and redrawing in place.
#include "console/line_editor.hpp"

#include <algorithm>

#include "base/to_index.hpp"

namespace zandrel {
namespace {

// Turns keys into edits of one fixed buffer and repaints the part of the screen that changed.
// handle_key sends typed characters to type_group and the other keys to two switches, whose
// helpers keep cursor_ <= length_ <= MAX_ENTRY_LENGTH. An edit changes the buffer first and then
// calls redraw_from, while a plain move only places the cursor. Screen positions are not stored
// per character: they are worked out from where the entry began and how far the text window has
// scrolled since.
constexpr std::uint8_t CTRL_B = 2, CTRL_C = 3, CTRL_E = 5, CTRL_F = 6, CTRL_G = 7, BACKSPACE = 8, TAB = 9,
                       LINE_FEED = 10, CTRL_K = 11, CTRL_L = 12, ENTER = 13, CTRL_N = 14, CTRL_R = 18,
                       CTRL_T = 20, CTRL_U = 21, ESCAPE = 27, CTRL_BACKSLASH = 28, CTRL_RIGHT_BRACKET = 29,
                       CTRL_6 = 30, CTRL_MINUS = 31;

// ASCII letters and digits only, so code page 437 bytes from 128 up separate words, as punctuation
// does.
bool is_word_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

LineEditor::LineEditor(ScreenModel& screen, const std::function<void()>& bell, bool echo)
    : screen_(screen),
      bell_(&bell),
      echo_(echo),
      start_(screen.cursor()),
      scrolls_at_start_(screen.scroll_count()) {
    // An entry that begins on a full row begins on the next one.
    if (screen.row_full()) {
        // Column 80 lies outside the screen, but position_of turns it into column 0 of the next
        // row.
        start_.column = SCREEN_COLUMNS;
    }
}

LineEditor::Outcome LineEditor::handle_key(const Key& key) {
    if (is_typed_character(key)) {
        const char c = static_cast<char>(key.byte);
        type_group(std::string_view(&c, 1));
        return Outcome::Editing;
    }
    if (key.code == KeyCode::Character) return handle_character(key.byte);
    return handle_special(key);
}

LineEditor::Outcome LineEditor::handle_character(std::uint8_t byte) {
    switch (byte) {
    case ENTER: return Outcome::Accepted;
    case CTRL_C:
        // The cursor goes behind the last character, so output after the break does not start
        // inside the entry.
        cursor_ = length_;
        place_cursor();
        return Outcome::Break;
    case BACKSPACE: delete_left(); break;
    // Stops are counted from the start of the entry, not the screen row: at index 5 this types 3
    // spaces, at index 8 a full 8.
    case TAB: type_spaces(8 - cursor_ % 8); break;
    case ESCAPE:
    case CTRL_U: clear_entry(); break;
    case CTRL_K: move_to(0); break;
    case CTRL_N: move_to(length_); break;
    case CTRL_B: word_left(); break;
    case CTRL_F: word_right(); break;
    case CTRL_E: truncate_from_cursor(); break;
    case CTRL_R: insert_ = !insert_; break;
    case CTRL_RIGHT_BRACKET: return handle_special(Key::of(KeyCode::Left));
    case CTRL_BACKSLASH: return handle_special(Key::of(KeyCode::Right));
    case LINE_FEED: insert_ = false; break;
    case CTRL_T: break;
    case CTRL_G:
    case CTRL_L:
    case CTRL_6:
    case CTRL_MINUS:
    default: (*bell_)(); break;
    }
    return Outcome::Editing;
}

LineEditor::Outcome LineEditor::handle_special(const Key& key) {
    switch (key.code) {
    case KeyCode::Left: move_to(cursor_ == 0 ? 0 : cursor_ - 1); break;
    case KeyCode::Right:
        if (cursor_ == length_) {
            // Insert mode ends even when the entry is full and the space is refused with a bell.
            insert_ = false;
            type_spaces(1);
        } else {
            move_to(cursor_ + 1);
        }
        break;
    case KeyCode::Home: move_to(0); break;
    case KeyCode::End: move_to(length_); break;
    case KeyCode::CtrlLeft: word_left(); break;
    case KeyCode::CtrlRight: word_right(); break;
    case KeyCode::CtrlEnd: truncate_from_cursor(); break;
    case KeyCode::Insert: insert_ = !insert_; break;
    case KeyCode::Delete: delete_under(); break;
    case KeyCode::Function:
        if (key.modifiers != 0) (*bell_)();
        break;
    case KeyCode::Unrecognised:
    case KeyCode::ModifierOnly:
    case KeyCode::CtrlNumLock: break;
    default: (*bell_)(); break;  // Up, Down, PgUp, PgDn, Ctrl+Home/PgUp/PgDn, Shift+Tab, Alt+key, unmappable
    }
    return Outcome::Editing;
}

bool LineEditor::type_group(std::string_view characters) {
    const std::size_t end = cursor_ + characters.size();
    // Overwriting lengthens the entry only past its end: with 255 characters and the cursor at
    // 250, five more fit when overwriting, but none when inserting.
    const std::size_t new_length = insert_ ? length_ + characters.size() : std::max(length_, end);
    if (new_length > MAX_ENTRY_LENGTH) {
        (*bell_)();
        return false;
    }
    char* const at = entry_.data() + cursor_;
    // The tail moves right within the same buffer, so it is copied from its end to avoid
    // overwriting characters not yet moved.
    if (insert_) std::copy_backward(at, entry_.data() + length_, entry_.data() + new_length);
    std::copy(characters.begin(), characters.end(), at);
    length_ = new_length;
    const std::size_t from = cursor_;
    cursor_ = end;
    redraw_from(from);
    return true;
}

// Tab and Right arrow at the end type spaces one by one, so those that fit are taken.
void LineEditor::type_spaces(std::size_t count) {
    for (std::size_t i = 0; i < count && type_group(" "); ++i) {}
}

// Needs index < length_. It leaves the cursor and the screen alone; the callers redraw.
void LineEditor::erase_at(std::size_t index) {
    std::copy(entry_.data() + index + 1, entry_.data() + length_, entry_.data() + index);
    --length_;
}

void LineEditor::delete_left() {
    if (cursor_ > 0) {
        erase_at(--cursor_);
        redraw_from(cursor_);
    } else if (length_ > 0) {
        // At the start of the entry there is nothing to the left, so the first character goes
        // instead.
        erase_at(0);
        redraw_from(0);
    }
}

void LineEditor::delete_under() {
    if (cursor_ >= length_) return;
    erase_at(cursor_);
    redraw_from(cursor_);
}

void LineEditor::move_to(std::size_t index) {
    // Any move ends insert mode, even one that leaves the cursor where it was.
    insert_ = false;
    cursor_ = std::min(index, length_);
    place_cursor();
}

// Skips separators, then the word before them: in "ab, cd" the cursor goes from 6 to 4, then to 0.
void LineEditor::word_left() {
    std::size_t i = cursor_;
    while (i > 0 && !is_word_character(entry_[i - 1])) --i;
    while (i > 0 && is_word_character(entry_[i - 1])) --i;
    move_to(i);
}

// Stops at the start of the next word or at the end: in "ab, cd" from 0 to 4, then to 6.
void LineEditor::word_right() {
    std::size_t i = cursor_;
    while (i < length_ && is_word_character(entry_[i])) ++i;
    while (i < length_ && !is_word_character(entry_[i])) ++i;
    move_to(i);
}

void LineEditor::truncate_from_cursor() {
    insert_ = false;
    length_ = cursor_;
    // length_ is already shorter than shown_length_, so the redraw blanks the cells cut off.
    redraw_from(cursor_);
}

void LineEditor::clear_entry() {
    insert_ = false;
    length_ = 0;
    cursor_ = 0;
    redraw_from(0);
}

// With a start at row 10, column 70, index 15 gives 85, which is row 11, column 5; one scroll
// since then makes it row 10. The row can be negative once the start has left the top.
CursorPosition LineEditor::position_of(std::size_t index) const {
    const auto scrolled = static_cast<int>(screen_.scroll_count() - scrolls_at_start_);
    const int linear = start_.column + static_cast<int>(index);
    return {start_.row + linear / SCREEN_COLUMNS - scrolled, linear % SCREEN_COLUMNS};
}

void LineEditor::set_screen_cursor(std::size_t index) {
    const CursorPosition at = position_of(index);
    if (at.row >= TEXT_WINDOW_ROWS) {
        // Just past the last cell of the window: the row is full, the next character scrolls.
        screen_.set_cursor({TEXT_WINDOW_ROWS - 1, SCREEN_COLUMNS - 1}, true);
    } else if (at.column == 0 && at.row > 0 && index == length_ && to_index(start_.column) + index > 0) {
        // The entry ends exactly at column 80: the cursor waits there, as after any full row.
        screen_.set_cursor({at.row - 1, SCREEN_COLUMNS - 1}, true);
    } else {
        // A position above the window is shown in the top row, at its own column.
        screen_.set_cursor({std::max(at.row, 0), at.column});
    }
}

void LineEditor::place_cursor() {
    if (echo_) set_screen_cursor(cursor_);
}

void LineEditor::redraw_from(std::size_t index) {
    if (!echo_) return;
    while (index < length_ && position_of(index).row < 0) ++index;  // scrolled off the top
    set_screen_cursor(index);
    for (std::size_t i = index; i < length_; ++i) screen_.write_char(static_cast<std::uint8_t>(entry_[i]));
    // Blanks cover what the previous, longer entry left behind: 12 shown and 10 now means two
    // blanks.
    for (std::size_t i = length_; i < shown_length_; ++i) screen_.write_char(' ');
    shown_length_ = length_;
    // Must come after the writing, which may have scrolled the window and so moved the cursor's
    // row.
    set_screen_cursor(cursor_);
}

}  // namespace zandrel
