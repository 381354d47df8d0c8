// The line editor of the prompts: one entry of up to 255 characters edited in place on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/keys.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

inline constexpr std::size_t MAX_ENTRY_LENGTH = 255;
// Characters that arrive while more keys wait are placed in groups of at most this many.
inline constexpr std::size_t TYPE_AHEAD_GROUP = 16;

// Characters a key types into the entry: printable bytes and the control characters that show
// as glyphs (Ctrl+A, D, O, P, Q, S, V, W, X, Y, Z).
bool is_typed_character(const Key& key);

class LineEditor {
public:
    enum class Outcome { Editing, Accepted, Break };

    // The entry begins at the screen's cursor. With `echo` off nothing is drawn (a redirected
    // input while standard output is redirected too).
    LineEditor(ScreenModel& screen, std::function<void()> bell, bool echo = true);

    Outcome handle_key(const Key& key);
    // Characters that arrived together; refused as a whole, with one bell, past the limit.
    bool type_group(std::string_view characters);

    const std::string& entry() const { return entry_; }
    std::size_t cursor() const { return cursor_; }
    bool insert_mode() const { return insert_; }
    // Where the screen cursor belongs, for showing it while a key is awaited.
    void place_cursor();

private:
    Outcome handle_character(std::uint8_t byte);
    Outcome handle_special(const Key& key);
    void type_spaces(std::size_t count);
    void delete_left();
    void delete_under();
    void move_to(std::size_t index);
    void word_left();
    void word_right();
    void truncate_from_cursor();
    void clear_entry();
    void redraw_from(std::size_t index);
    void set_screen_cursor(std::size_t index);
    CursorPosition position_of(std::size_t index) const;

    ScreenModel& screen_;
    std::function<void()> bell_;
    bool echo_;
    std::string entry_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    std::size_t shown_length_ = 0;
    CursorPosition start_;
    std::uint64_t scrolls_at_start_;
};

}  // namespace zandrel
