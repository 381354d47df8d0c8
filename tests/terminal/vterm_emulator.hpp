// The renderer tests' terminal: libvterm in memory, read back cell by cell.
#pragma once

#include <vterm.h>

#include <string_view>

#include "console/screen_model.hpp"

namespace zandrel::testing {

// Plays bytes into a libvterm instance and reads the resulting screen back, so a test can compare
// what a terminal would show. Input goes in through feed(); cells and the cursor position are
// asked of libvterm when needed, while cursor visibility and shape arrive through a callback and
// are kept in public fields. This table turns ANSI colour numbers into PC ones by swapping the red
// and blue bits: ANSI 1, red, becomes 4.
inline constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An 80x25 terminal in memory; with `utf8` false, one whose character set is not UTF-8.
class Emulator {
public:
    explicit Emulator(bool utf8 = true) : vt_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &Emulator::on_property;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // The reset comes after the callbacks are registered, so property changes it reports
        // already reach the fields.
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    char32_t code_point(int row, int column) const {
        const char32_t c = cell(row, column).chars[0];
        // An empty cell holds 0; giving it back as a blank makes it equal to a written space.
        return c == 0 ? U' ' : c;
    }
    // PC palette index, or -1 for the terminal's default colour.
    static int pc_color(const VTermColor& color, bool background) {
        if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) return -1;
        if (!VTERM_COLOR_IS_INDEXED(&color)) return -2;
        // Bit 3 is brightness and passes through: index 9 gives 4 + 8 = 12.
        return ANSI_TO_PC[color.indexed.idx & 7] + (color.indexed.idx & 8);
    }
    CursorPosition cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return {pos.row, pos.col};
    }
    bool cursor_visible = true;
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

private:
    static int on_property(VTermProp property, VTermValue* value, void* user) {
        auto* self = static_cast<Emulator*>(user);
        if (property == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
        if (property == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

}  // namespace zandrel::testing
