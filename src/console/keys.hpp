// Canonical keys, as the keyboards deliver them and the line editor and key wait take them
// (console/pc_keys.hpp has the rules that make them of what a keyboard reports).
#pragma once

#include <cstdint>

namespace zandrel {

enum class KeyCode : std::uint8_t {
    // A character byte of code page 437, printable or control. Enter is 13, Backspace 8 (the
    // terminal's DEL 127 arrives as 8), Tab 9, a lone Esc 27, Ctrl+letter 1..26.
    Character,
    // clang-format off
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    CtrlLeft, CtrlRight, CtrlHome, CtrlEnd, CtrlPageUp, CtrlPageDown,
    // clang-format on
    ShiftTab,
    Function,      // F1..F12 in `number`, modifiers in `modifiers`
    AltCharacter,  // Alt with a letter or digit in `byte`
    Unmappable,    // a typed character with no code page 437 glyph: the bell
    Unrecognised,  // a sequence the console does not know: taken and ignored
    ModifierOnly,  // Shift, Ctrl, Alt or a lock key alone (where the terminal reports them)
    CtrlNumLock,   // pause until the next key
};

namespace modifier {
inline constexpr std::uint8_t SHIFT = 1;
inline constexpr std::uint8_t ALT = 2;
inline constexpr std::uint8_t CTRL = 4;
}  // namespace modifier

struct Key {
    KeyCode code = KeyCode::Unrecognised;
    std::uint8_t byte = 0;       // Character, AltCharacter
    std::uint8_t number = 0;     // Function: 1..12
    std::uint8_t modifiers = 0;  // Function and the cursor keys, where the terminal reports them
    friend bool operator==(const Key&, const Key&) = default;

    static Key character(std::uint8_t b) { return Key{KeyCode::Character, b, 0, 0}; }
    static Key of(KeyCode code, std::uint8_t mods = 0) { return Key{code, 0, 0, mods}; }
    static Key function(std::uint8_t n, std::uint8_t mods = 0) { return Key{KeyCode::Function, 0, n, mods}; }
    static Key alt(std::uint8_t b) { return Key{KeyCode::AltCharacter, b, 0, modifier::ALT}; }
};

}  // namespace zandrel
