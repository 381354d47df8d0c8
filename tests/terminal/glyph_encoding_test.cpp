// Tests of the glyph encodings: what a one-byte character set gets for each kind of glyph.
#include "terminal/glyph_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zandrel {
namespace {

// ISO 8859-1: U+00A0 to U+00FF are the bytes 0xA0 to 0xFF.
std::optional<char> latin1(char32_t code_point) {
    if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<char>(code_point);
    return std::nullopt;
}

// KOI8-R has box lines of its own (0x80 is U+2500); the line-drawing set is used all the same.
std::optional<char> with_own_lines(char32_t code_point) {
    if (code_point == U'\u2500') return '\x80';
    return latin1(code_point);
}

TEST(GlyphEncoding, OneByteSetGivesEachKindOfGlyphItsBestCharacter) {
    struct Case {
        std::uint8_t glyph;
        std::string bytes;
        bool line_drawing;
        const char* what;
    };
    const GlyphEncoding latin = GlyphEncoding::narrow(latin1);
    for (const Case& c : {Case{'A', "A", false, "ASCII"}, Case{' ', " ", false, "blank"},
                          Case{0, " ", false, "byte 0 shows blank"}, Case{0xC4, "q", true, "the rule"},
                          Case{0xB3, "x", true, "vertical"}, Case{0xDA, "l", true, "corner"},
                          Case{0xCD, "q", true, "double rule as single"}, Case{0xCE, "n", true, "double cross"},
                          Case{0xB1, "a", true, "shade"}, Case{0x82, "\xE9", false, "e acute, the set's own"},
                          Case{0xF8, "\xB0", false, "degree sign, the set's own"},
                          Case{0xF3, "y", true, "less-or-equal, a look-alike"},
                          Case{0xE3, "{", true, "pi, a look-alike"}, Case{0x01, "?", false, "a face: no character"},
                          Case{0xDB, "?", false, "full block: no character"},
                          Case{0xFF, "\xA0", false, "no-break space, the set's own"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(latin.bytes(c.glyph), c.bytes);
        EXPECT_EQ(latin.line_drawing(c.glyph), c.line_drawing);
    }
    EXPECT_TRUE(latin.narrow());

    const GlyphEncoding ascii = GlyphEncoding::narrow({});
    EXPECT_EQ(ascii.bytes(0x82), "?");
    EXPECT_EQ(ascii.bytes(0xF8), "f") << "degree sign from the line-drawing set";
    EXPECT_TRUE(ascii.line_drawing(0xF8));
    EXPECT_EQ(ascii.bytes(0xFF), " ");

    const GlyphEncoding koi8 = GlyphEncoding::narrow(with_own_lines);
    EXPECT_EQ(koi8.bytes(0xC4), "q");
    EXPECT_TRUE(koi8.line_drawing(0xC4));
}

}  // namespace
}  // namespace zandrel
