// Tests of the glyph encodings: what a one-byte character set gets for each kind of glyph, and the
// locale names that mean UTF-8.
#include "posix/glyph_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.hpp"
#include "posix/frame_renderer.hpp"
#include "posix/locale_glyphs.hpp"
#include "command_test_support.hpp"

namespace zandrel {
namespace {

// ISO 8859-1: U+00A0 to U+00FF are the bytes 0xA0 to 0xFF.
std::optional<char> latin1(char32_t code_point) {
    // The range test has to come first: it keeps the cast within one byte, so U+00E9 becomes 0xE9
    // and nothing larger is cut down to a wrong byte. Code points below 0xA0 get no answer, ASCII
    // included, so the "A" expected further down cannot come from this function.
    if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<char>(code_point);
    return std::nullopt;
}

// KOI8-R has box lines of its own (0x80 is U+2500); the line-drawing set is used all the same.
std::optional<char> with_own_lines(char32_t code_point) {
    // U+2500 is what glyph 0xC4 stands for, so this one answer competes directly with the
    // line-drawing "q". The rest is left to latin1().
    if (code_point == U'\u2500') return '\x80';
    return latin1(code_point);
}

TEST(GlyphEncoding, Utf8IsTheGlyphAsUtf8) {
    const GlyphEncoding encoding = GlyphEncoding::utf8();
    EXPECT_FALSE(encoding.narrow());
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int glyph = 0; glyph < 256; ++glyph) {
        const auto byte = static_cast<std::uint8_t>(glyph);
        EXPECT_EQ(encoding.bytes(byte), glyph_utf8(byte));
        EXPECT_FALSE(encoding.line_drawing(byte));
    }
}

TEST(GlyphEncoding, OneByteSetGivesEachKindOfGlyphItsBestCharacter) {
    struct Case {
        std::uint8_t glyph;
        std::string bytes;
        bool line_drawing;
        const char* what;
    };
    // The encoding asks the function by Unicode code point, not by glyph number. Glyph 0x82 is
    // U+00E9 and so goes out as 0xE9. Glyph 0xC4 is U+2500, which latin1() lacks, so it goes out
    // as "q" with line drawing on, although the byte 0xC4 exists in the set.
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

    // With no character function only ASCII and the look-alikes are left: e acute falls to "?",
    // while the degree sign, which the set's own 0xB0 served above, now comes from the
    // line-drawing set as "f". The no-break space becomes a plain blank instead of "?".
    const GlyphEncoding ascii = GlyphEncoding::narrow({});
    EXPECT_EQ(ascii.bytes(0x82), "?");
    EXPECT_EQ(ascii.bytes(0xF8), "f") << "degree sign from the line-drawing set";
    EXPECT_TRUE(ascii.line_drawing(0xF8));
    EXPECT_EQ(ascii.bytes(0xFF), " ");

    const GlyphEncoding koi8 = GlyphEncoding::narrow(with_own_lines);
    // The function offers 0x80 for this glyph, yet "q" is expected: for box lines the line-drawing
    // set goes before the character set, the reverse of the degree sign's order.
    EXPECT_EQ(koi8.bytes(0xC4), "q");
    EXPECT_TRUE(koi8.line_drawing(0xC4));
}

TEST(GlyphEncoding, LocaleNamesThatMeanUtf8) {
    for (const char* name : {"C.UTF-8", "en_GB.UTF-8", "de_DE.utf8", "sr_RS.UTF-8@latin", "C.utf-8"})
        EXPECT_TRUE(locale_name_says_utf8(name)) << name;
    // The bare "UTF-8" is the telling one: the character set counts only as the part of a locale
    // name after the dot. "en_US" names no set at all, so it is refused too.
    for (const char* name : {"C", "POSIX", "", "de_DE.ISO-8859-1", "en_US", "ru_RU.KOI8-R", "UTF-8"})
        EXPECT_FALSE(locale_name_says_utf8(name)) << name;
}

// The locale is read from LC_ALL, LC_CTYPE and LANG; one that is not installed counts by its name.
TEST(GlyphEncoding, TheLocaleChoosesTheEncoding) {
    // Both lower-ranking variables are taken out of play, so that the LC_ALL of each case alone
    // decides and the tester's own settings have no say.
    const testing::ScopedVariable no_type("LC_CTYPE", std::nullopt);
    const testing::ScopedVariable no_lang("LANG", std::nullopt);
    struct Case {
        const char* locale;
        bool narrow;
    };
    // No locale is called xx_YY, so those two cases can only be settled by the name: ".UTF-8"
    // gives the wide encoding, ".ISO-8859-1" the narrow one.
    for (const Case c : {Case{"C", true}, Case{"POSIX", true}, Case{"C.UTF-8", false},
                         Case{"xx_YY.UTF-8", false}, Case{"xx_YY.ISO-8859-1", true}}) {
        SCOPED_TRACE(c.locale);
        // This must stand before the call below, which reads the environment. It lives for one
        // round only, so each case sets its own value.
        const testing::ScopedVariable all("LC_ALL", c.locale);
        EXPECT_EQ(locale_glyph_encoding().narrow(), c.narrow);
    }
}

}  // namespace
}  // namespace zandrel
