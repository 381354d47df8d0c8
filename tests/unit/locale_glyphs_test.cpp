// Tests of the locale's glyph encoding: the locale names that mean UTF-8, and the locale that
// chooses the encoding.
#include "posix/locale_glyphs.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "command_test_support.hpp"

namespace zandrel {
namespace {

TEST(GlyphEncoding, LocaleNamesThatMeanUtf8) {
    for (const char* name : {"C.UTF-8", "en_GB.UTF-8", "de_DE.utf8", "sr_RS.UTF-8@latin", "C.utf-8"})
        EXPECT_TRUE(locale_name_says_utf8(name)) << name;
    for (const char* name : {"C", "POSIX", "", "de_DE.ISO-8859-1", "en_US", "ru_RU.KOI8-R", "UTF-8"})
        EXPECT_FALSE(locale_name_says_utf8(name)) << name;
}

// The locale is read from LC_ALL, LC_CTYPE and LANG; one that is not installed counts by its name.
TEST(GlyphEncoding, TheLocaleChoosesTheEncoding) {
    const testing::ScopedVariable no_type("LC_CTYPE", std::nullopt);
    const testing::ScopedVariable no_lang("LANG", std::nullopt);
    struct Case {
        const char* locale;
        bool narrow;
    };
    for (const Case c : {Case{"C", true}, Case{"POSIX", true}, Case{"C.UTF-8", false},
                         Case{"xx_YY.UTF-8", false}, Case{"xx_YY.ISO-8859-1", true}}) {
        SCOPED_TRACE(c.locale);
        const testing::ScopedVariable all("LC_ALL", c.locale);
        EXPECT_EQ(locale_glyph_encoding().narrow(), c.narrow);
    }
}

}  // namespace
}  // namespace zandrel
