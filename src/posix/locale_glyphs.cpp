// Reading the character set of the user's locale without making that locale the program's own.
#include "posix/locale_glyphs.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace zandrel {
namespace {

std::string folded_letters_and_digits(std::string_view text) {
    std::string folded;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// The locale name in force for the character type, as the C library chooses it.
std::string_view locale_name_from_environment() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// Owns a locale object for the character type.
class CharacterTypeLocale {
public:
    CharacterTypeLocale() : locale_(::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {}
    ~CharacterTypeLocale() {
        if (locale_ != static_cast<locale_t>(nullptr)) ::freelocale(locale_);
    }
    CharacterTypeLocale(const CharacterTypeLocale&) = delete;
    CharacterTypeLocale& operator=(const CharacterTypeLocale&) = delete;

    bool installed() const { return locale_ != static_cast<locale_t>(nullptr); }
    std::string_view codeset() const { return ::nl_langinfo_l(CODESET, locale_); }

    // The one byte that stands for the code point in this locale, if it is one printable byte.
    std::optional<char> narrow_byte(char32_t code_point) const {
        const locale_t former = ::uselocale(locale_);
        std::mbstate_t state{};
        char bytes[MB_LEN_MAX];
        const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(code_point), &state);
        ::uselocale(former);
        if (length != 1) return std::nullopt;
        const auto byte = static_cast<unsigned char>(bytes[0]);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        return bytes[0];
    }

private:
    locale_t locale_;
};

}  // namespace

bool locale_name_says_utf8(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return folded_letters_and_digits(codeset) == "utf8";
}

// A locale named for UTF-8 is taken at its word, without loading it: one that is not installed
// would be judged by its name all the same.
GlyphEncoding locale_glyph_encoding() {
    if (locale_name_says_utf8(locale_name_from_environment())) return GlyphEncoding::utf8();
    const CharacterTypeLocale locale;
    if (!locale.installed()) return GlyphEncoding::narrow({});
    if (folded_letters_and_digits(locale.codeset()) == "utf8") return GlyphEncoding::utf8();
    return GlyphEncoding::narrow([&locale](char32_t code_point) { return locale.narrow_byte(code_point); });
}

}  // namespace zandrel
