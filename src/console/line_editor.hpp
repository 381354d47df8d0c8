// The line editor of the prompts: one entry of up to 255 characters edited in place on the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/keys.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

inline constexpr std::size_t MAX_ENTRY_LENGTH = 255;
// Characters that arrive while more keys wait are placed in groups of at most this many.
inline constexpr std::size_t TYPE_AHEAD_GROUP = 16;

// The character bytes a key types into the entry: printable bytes and the control characters
// that show as glyphs (Ctrl+A, D, O, P, Q, S, V, W, X, Y, Z).
constexpr bool is_typed_byte(std::uint8_t byte) {
    constexpr std::uint32_t GLYPH_CONTROLS = 1u << 1 | 1u << 4 | 1u << 15 | 1u << 16 | 1u << 17 | 1u << 19 |
                                             1u << 22 | 1u << 23 | 1u << 24 | 1u << 25 | 1u << 26;
    return byte >= 32 || ((GLYPH_CONTROLS >> byte) & 1u) != 0;
}
// The keys that type a character into the entry: a Character key of a typed byte.
inline bool is_typed_character(const Key& key) {
    return key.code == KeyCode::Character && is_typed_byte(key.byte);
}

class LineEditor {
public:
    enum class Outcome { Editing, Accepted, Break };

    // The entry begins at the screen's cursor. With `echo` off nothing is drawn (a redirected
    // input while standard output is redirected too). `bell` is borrowed, not copied: it outlives
    // the editor, so that an entry makes no function of its own.
    LineEditor(ScreenModel& screen, const std::function<void()>& bell, bool echo = true);
    LineEditor(ScreenModel& screen, std::function<void()>&& bell, bool echo = true) = delete;

    Outcome handle_key(const Key& key);
    // Characters that arrived together; refused as a whole, with one bell, past the limit.
    bool type_group(std::string_view characters);

    std::string_view entry() const { return {entry_.data(), length_}; }
    std::size_t cursor() const { return cursor_; }
    bool insert_mode() const { return insert_; }
    // Where the screen cursor belongs, for showing it while a key is awaited.
    void place_cursor();

private:
    Outcome handle_character(std::uint8_t byte);
    Outcome handle_special(const Key& key);
    void type_spaces(std::size_t count);
    void erase_at(std::size_t index);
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
    const std::function<void()>* bell_;
    bool echo_;
    // The entry's characters, in place: an entry is never longer than this.
    std::array<char, MAX_ENTRY_LENGTH> entry_;
    std::size_t length_ = 0;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    std::size_t shown_length_ = 0;
    CursorPosition start_;
    std::uint64_t scrolls_at_start_;
};

}  // namespace zandrel
