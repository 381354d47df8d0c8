// Code page 437: every glyph and back, known glyphs, UTF-8 encoding.
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zandrel {
namespace {

// Checks the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8
// encoding of the results. Loops over the bytes prove that the glyphs are distinct and lead back
// to their bytes, while tables pin down particular glyphs that such loops could not tell from a
// consistent mix-up. The last tests join the parts, from single code points to whole strings. This
// helper gives each encoding check a fresh string, since append_utf8 adds to the one it is given.
std::string utf8_of(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

// Starts at 1 because byte 0 shares the blank with byte 0x20, and the way back can give only one
// of them.
TEST(Cp437, EveryByteButZeroComesBackFromItsGlyph) {
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(unicode_to_cp437(glyph), std::optional<std::uint8_t>(byte)) << "byte " << byte;
    }
}

TEST(Cp437, ByteZeroShowsAsABlank) {
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(unicode_to_cp437(U' '), std::optional<std::uint8_t>(0x20));
}

TEST(Cp437, NoTwoBytesShareAGlyphAndNoneIsAControlCode) {
    std::set<char32_t> glyphs;
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
        // Leaves out the control codes below 0x20, 0x7F, and 0x80 to 0x9F. Bytes in those
        // positions must therefore show a printable glyph, as 0x01 and 0x7F do in the table below.
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << "byte " << byte;
        glyphs.insert(glyph);
    }
    // 255 bytes went in, so a smaller set would mean that two of them share a glyph.
    EXPECT_EQ(glyphs.size(), 255u);
}

struct GlyphCase {
    std::uint8_t byte;
    char32_t glyph;
};

TEST(Cp437, KnownGlyphs) {
    const GlyphCase cases[] = {
        {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'},
        {0x14, U'\u00B6'}, {0x15, U'\u00A7'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},
        {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9E, U'\u20A7'},
        {0x9F, U'\u0192'}, {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
        {0xC5, U'\u253C'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE0, U'\u03B1'},
        {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xEA, U'\u03A9'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
        {0xFC, U'\u207F'}, {0xFD, U'\u00B2'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const GlyphCase& c : cases) {
        // The byte is turned into an int for the message, as a stream would print a std::uint8_t
        // as a character.
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
    }
}

// The way back accepts more than the glyphs themselves: look-alike characters lead to the byte
// with the nearest shape. Beta gives 0xE1, yet 0xE1 shows as sharp s, so a round trip from Unicode
// need not return the same character.
TEST(Cp437, ReverseLookupOfOtherCodePoints) {
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);  // euro sign: not in the code page
    EXPECT_EQ(unicode_to_cp437(U'\u00C0'), std::nullopt);  // A grave
    EXPECT_EQ(unicode_to_cp437(U'\U0001F600'), std::nullopt);
    EXPECT_EQ(unicode_to_cp437(U'\u0001'), std::optional<std::uint8_t>(1));  // controls are themselves
    EXPECT_EQ(unicode_to_cp437(U'\u03B2'), std::optional<std::uint8_t>(0xE1));  // beta, typed for sharp s
    EXPECT_EQ(unicode_to_cp437(U'\u03BC'), std::optional<std::uint8_t>(0xE6));  // Greek mu for micro
    EXPECT_EQ(unicode_to_cp437(U'\u2126'), std::optional<std::uint8_t>(0xEA));  // ohm sign for Omega
}

// The cases sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
// 0x10000. For 0xE9, the upper bits 00011 give 0xC3 and the lower six, 101001, give 0xA9.
TEST(Cp437, Utf8Encoding) {
    EXPECT_EQ(utf8_of(U'A'), "A");
    EXPECT_EQ(utf8_of(U'\u007F'), "\x7F");
    EXPECT_EQ(utf8_of(U'\u0080'), "\xC2\x80");
    EXPECT_EQ(utf8_of(U'\u00E9'), "\xC3\xA9");
    EXPECT_EQ(utf8_of(U'\u07FF'), "\xDF\xBF");
    EXPECT_EQ(utf8_of(U'\u0800'), "\xE0\xA0\x80");
    EXPECT_EQ(utf8_of(U'\u2500'), "\xE2\x94\x80");
    EXPECT_EQ(utf8_of(U'\uFFFF'), "\xEF\xBF\xBF");
    EXPECT_EQ(utf8_of(U'\U00010000'), "\xF0\x90\x80\x80");
    EXPECT_EQ(utf8_of(U'\U0010FFFF'), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(utf8_of(char32_t{0xD800}), "\xEF\xBF\xBD");  // a surrogate is not a character
    // Code points end at 0x10FFFF; anything beyond becomes U+FFFD, the replacement character, as a
    // surrogate does.
    EXPECT_EQ(utf8_of(char32_t{0x110000}), "\xEF\xBF\xBD");
}

TEST(Cp437, TextToUtf8) {
    EXPECT_EQ(cp437_to_utf8("\xC4\xC4 x\x01\xFF"), "\u2500\u2500 x\u263A\u00A0");
    // The length is given explicitly, because a plain string literal would end at the zero byte
    // and yield an empty view.
    EXPECT_EQ(cp437_to_utf8(std::string_view("\0", 1)), " ");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

}  // namespace
}  // namespace zandrel
