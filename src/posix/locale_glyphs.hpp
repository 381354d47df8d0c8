// The glyph encoding that the user's locale (LC_ALL, else LC_CTYPE, else LANG) asks for.
#pragma once

#include <string_view>

#include "terminal/glyph_encoding.hpp"

namespace zandrel {

// UTF-8 when the locale's character set is UTF-8; otherwise the one-byte encoding with that
// character set's own characters. A locale that is not installed counts as UTF-8 when its name
// says so, else as plain ASCII. The program's own locale is left as it is.
GlyphEncoding locale_glyph_encoding();

// A locale name such as "en_GB.UTF-8" or "de_DE.utf8" names the UTF-8 character set.
bool locale_name_says_utf8(std::string_view name);

}  // namespace zandrel
