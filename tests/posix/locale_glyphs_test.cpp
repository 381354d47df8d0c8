// Tests of the locale's glyph encoding: the locale names that mean UTF-8, the locale that chooses
// the encoding, and what a real one-byte locale's character set gets.
#include "posix/locale_glyphs.hpp"

#include <langinfo.h>
#include <locale.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/command_test_support.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ZANDREL_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANDREL_LEAK_CHECKER 1
#endif
#endif
#ifdef ZANDREL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace zandrel {
namespace {

// glibc's newlocale keeps the list of folders it makes of LOCPATH (some 36 bytes a call); while
// this lives, the leak checker lets those go.
#ifdef ZANDREL_LEAK_CHECKER
using LocalePathLeaksAllowed = __lsan::ScopedDisabler;
#else
struct LocalePathLeaksAllowed {};
#endif

// The locale `name` is there (LOCPATH included) and its character set is ISO 8859-1.
bool is_latin1_locale(const std::string& name) {
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    const bool latin1 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "ISO-8859-1";
    ::freelocale(locale);
    return latin1;
}

// An ISO 8859-1 locale: one this machine has, else one that localedef makes in a scratch directory,
// found there through LOCPATH for the object's lifetime. name() is empty when neither can be had.
class Latin1Locale {
public:
    Latin1Locale() {
        for (const char* installed : {"en_US.ISO-8859-1", "de_DE.ISO-8859-1", "en_US", "de_DE"}) {
            if (is_latin1_locale(installed)) {
                name_ = installed;
                return;
            }
        }
        const std::string made = "en_US.ISO-8859-1";
        const std::string command =
            "localedef -i en_US -f ISO-8859-1 '" + directory_ / made + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());  // it may warn and still make the locale
        locale_path_.emplace("LOCPATH", directory_.path().string());
        if (is_latin1_locale(made)) name_ = made;
    }
    const std::string& name() const { return name_; }

private:
    testing::ScratchDirectory directory_;
    std::optional<testing::ScopedVariable> locale_path_;
    std::string name_;
};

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

// Under a real ISO 8859-1 locale every glyph that the set has goes out as its byte there, also the
// ones with a line-drawing look-alike; only the glyphs it lacks are "?", and the boxes stay lines.
TEST(GlyphEncoding, AnIso8859Dash1LocaleSendsTheGlyphsItHasAsTheirBytes) {
    [[maybe_unused]] const LocalePathLeaksAllowed glibc_leaks;
    const Latin1Locale latin1;
    if (latin1.name().empty()) GTEST_SKIP() << "no ISO 8859-1 locale here, and localedef could not make one";
    const testing::ScopedVariable all("LC_ALL", latin1.name());
    const GlyphEncoding encoding = locale_glyph_encoding();
    ASSERT_TRUE(encoding.narrow());
    struct Case {
        std::uint8_t glyph;
        std::string_view bytes;
        bool line_drawing;
        const char* what;
    };
    for (const Case& c : {Case{0x84, "\xE4", false, "a umlaut"},
                          Case{0x8E, "\xC4", false, "A umlaut"},
                          Case{0x94, "\xF6", false, "o umlaut"},
                          Case{0x9A, "\xDC", false, "U umlaut"},
                          Case{0x82, "\xE9", false, "e acute"},
                          Case{0x87, "\xE7", false, "c cedilla"},
                          Case{0xA5, "\xD1", false, "N tilde"},
                          Case{0xE1, "\xDF", false, "sharp s"},
                          Case{0xE6, "\xB5", false, "micro sign"},
                          Case{0xA8, "\xBF", false, "inverted question mark"},
                          Case{0xAB, "\xBD", false, "one half"},
                          Case{0xFD, "\xB2", false, "superscript two"},
                          Case{0xF6, "\xF7", false, "division sign"},
                          Case{0xFF, "\xA0", false, "no-break space"},
                          Case{0xF8, "\xB0", false, "degree sign, not its look-alike"},
                          Case{0xF1, "\xB1", false, "plus-minus, not its look-alike"},
                          Case{0x9C, "\xA3", false, "pound sign, not its look-alike"},
                          Case{0xFA, "\xB7", false, "middle dot, not its look-alike"},
                          Case{0xC4, "q", true, "the rule: a line"},
                          Case{0xE3, "{", true, "pi: not in the set"},
                          Case{0x9F, "?", false, "florin: not in the set"},
                          Case{0xE2, "?", false, "Gamma: not in the set"},
                          Case{0x01, "?", false, "a face: not in the set"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encoding.bytes(c.glyph), c.bytes);
        EXPECT_EQ(encoding.line_drawing(c.glyph), c.line_drawing);
    }
}

}  // namespace
}  // namespace zandrel
