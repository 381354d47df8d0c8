// Code page 437: the glyph of every byte as a Unicode code point, UTF-8 encoding, and the way back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// The glyph the PC shows for a byte. Bytes 1..31 and 127 are their pictures (☺ … ▼, ⌂), not
// control codes; byte 0 shows as a blank (U+0020), as on the PC.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte whose glyph is `code_point`. ASCII and the C0 controls map to themselves; a few look-alike
// letters map to the glyph they resemble (Greek small beta to ß, Greek mu to µ, the ohm sign to Ω).
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// Appends the UTF-8 form of `code_point`; surrogates and values past U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t cp);
// The same written to `out`, which has room for UTF8_MAX_BYTES; returns how many were written.
inline constexpr std::size_t UTF8_MAX_BYTES = 4;
std::size_t encode_utf8(char32_t cp, char* out);

// A whole code page 437 text as UTF-8, glyph by glyph.
std::string cp437_to_utf8(std::string_view cp437_text);

}  // namespace zandrel
