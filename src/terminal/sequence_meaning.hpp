// What a complete escape sequence means: a key, folded from the terminals' variants into the
// canonical keys, or one of the terminal's replies. The byte machine (terminal/input_parser.hpp)
// finds where sequences begin and end; this reads them.
//
// It understands, with CSI for ESC [ and SS3 for ESC O:
//   - the cursor and editing keys and F1..F12 in their xterm, VT220, rxvt and Linux console forms
//     (terminal/key_sequences.hpp lists them), with xterm's modifier parameter (CSI 1 ; 5 D) and
//     rxvt's $ ^ @ finals;
//   - the kitty keyboard protocol (CSI code[:shifted] ; mods[:event] ; text u), with lock and
//     modifier keys alone as ModifierOnly, Ctrl+Num Lock as CtrlNumLock, and releases dropped;
//     xterm's modifyOtherKeys form (CSI 27 ; mods ; code ~) the same way;
//   - the bracketed paste markers (CSI 200 ~, CSI 201 ~) and the X10 mouse report's start (CSI M);
//   - the terminal's replies: the cursor position report (CSI row ; col R, also CSI ? row ; col ;
//     page R) and the keyboard flags report (CSI ? flags u).
// Any other sequence is one Unrecognised key.
#pragma once

#include <cstdint>
#include <span>

#include "console/keys.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

struct SequenceMeaning {
    enum class Kind : std::uint8_t {
        Key,
        Nothing,
        CursorReport,
        FlagsReport,
        PasteStart,
        PasteEnd,
        Break,  // Ctrl+Pause, where the terminal reports it
        Mouse,  // three raw bytes follow
    };
    Kind kind = Kind::Nothing;
    Key key{};
    CursorPosition position{};  // 0-based
    unsigned flags = 0;
};

// CSI `parameters` `final_byte`. With `report_expected`, CSI 1 ; n R is a cursor report rather than
// Shift/Ctrl/Alt+F3 in xterm's form.
SequenceMeaning csi_meaning(std::span<const std::uint8_t> parameters, std::uint8_t final_byte,
                            bool report_expected);
// SS3 `parameters` `final_byte`.
SequenceMeaning ss3_meaning(std::span<const std::uint8_t> parameters, std::uint8_t final_byte);
// The Linux console's CSI [ `final_byte`.
Key linux_function_key(std::uint8_t final_byte);

}  // namespace zandrel
