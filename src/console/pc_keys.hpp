// The PC's key rules, which both systems apply to what their keyboards report: a typed character
// in code page 437, Ctrl and Alt with a character, and the cursor keys with Shift, Ctrl and Alt.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keys.hpp"

namespace zandrel {

// A typed character: ASCII as it is, DEL (what terminals send for Backspace) as Backspace (8), the
// rest in code page 437. A glyph that is a control byte (♪ is 13, § is 21) would act as an editing
// key, so it counts as Unmappable, as does a character the code page lacks.
Key pc_character_key(char32_t code_point);

// Ctrl with the key of a character, as the legacy terminals send it: a letter as 1..26; Space, 2
// and @ as 0; 3 and [ as Esc; 4 and \ as 28; 5 and ] as 29; 6, ^ and ~ as 30; 7, /, _ and - as 31;
// 8 and ? as Backspace. Any other is Unrecognised.
Key pc_ctrl_key(char32_t character);

// Alt with a letter or digit; with any other character Unrecognised.
Key pc_alt_key(char32_t character);
bool is_ascii_alnum(char32_t character);

// The key Ctrl makes of a cursor key, where it has one of its own (Ctrl+Left, Ctrl+Home, ...).
std::optional<KeyCode> ctrl_variant(KeyCode code);

// A cursor key (Up .. Delete) with modifiers: Shift with every one; Ctrl with Left, Right, Home,
// End, PgUp and PgDn as their Ctrl forms. Alt with any, and Ctrl with the others, are Unrecognised.
Key pc_cursor_key(KeyCode code, std::uint8_t modifiers);

}  // namespace zandrel
