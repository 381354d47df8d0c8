// The code page 437 glyph table and its inverse, both built at compile time.
#include "console/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/to_index.hpp"

namespace zandrel {
namespace {

// clang-format off
constexpr std::array<char32_t, 32> LOW_GLYPHS{
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
// clang-format on

constexpr char32_t HOUSE = U'\u2302';  // byte 127

// clang-format off
constexpr std::array<char32_t, 128> HIGH_GLYPHS{
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

constexpr std::array<char32_t, 256> build_glyphs() {
    std::array<char32_t, 256> glyphs{};
    for (int byte = 0; byte < 256; ++byte) {
        // Bytes 0 to 31 get their pictures here, not control codes; byte 0 is a blank like byte
        // 32.
        if (byte < 32) glyphs[to_index(byte)] = LOW_GLYPHS[to_index(byte)];
        else if (byte < 127)
            glyphs[to_index(byte)] = static_cast<char32_t>(byte);
        else if (byte == 127)
            glyphs[to_index(byte)] = HOUSE;
        else
            glyphs[to_index(byte)] = HIGH_GLYPHS[to_index(byte - 128)];
    }
    return glyphs;
}

constexpr std::array<char32_t, 256> GLYPHS = build_glyphs();

using Reverse = std::pair<char32_t, std::uint8_t>;

// Code points that are not any byte's glyph but are typed for one.
constexpr std::array<Reverse, 6> LOOK_ALIKES{{
    {U'\u03B2', 0xE1},  // Greek small beta: sharp s
    {U'\u03BC', 0xE6},  // Greek small mu: micro sign
    {U'\u2126', 0xEA},  // ohm sign: Omega
    {U'\u2211', 0xE4},  // n-ary summation: Sigma
    {U'\u2208', 0xEE},  // element of: epsilon
    {U'\u03D5', 0xED},  // phi symbol: phi
}};

// Every glyph outside ASCII (the 32 low pictures but the blank, the house, the upper half) and the
// look-alikes, sorted by code point for a binary search.
constexpr std::size_t REVERSE_SIZE = 31 + 1 + 128 + LOOK_ALIKES.size();

// Fills the table in byte order, adds the look-alikes and sorts last. n must end at REVERSE_SIZE,
// 31 + 1 + 128 + 6 = 166: an entry too many would be written out of bounds, which constant
// evaluation refuses to compile. A new look-alike is counted through LOOK_ALIKES.size().
constexpr std::array<Reverse, REVERSE_SIZE> build_reverse() {
    std::array<Reverse, REVERSE_SIZE> table{};
    std::size_t n = 0;
    // Starts at 1 because byte 0 shares its blank with byte 32, and a blank should come back as
    // 32.
    for (int byte = 1; byte < 256; ++byte) {
        // ASCII glyphs need no entry, as unicode_to_cp437 answers them before it searches.
        if (byte >= 32 && byte < 127) continue;
        table[n++] = {GLYPHS[to_index(byte)], static_cast<std::uint8_t>(byte)};
    }
    for (const Reverse& alike : LOOK_ALIKES) table[n++] = alike;
    // Pairs compare by code point first, which is the order std::lower_bound needs in
    // unicode_to_cp437.
    std::sort(table.begin(), table.end());
    return table;
}

constexpr std::array<Reverse, REVERSE_SIZE> REVERSE = build_reverse();

// Comparing neighbours is enough because REVERSE is sorted: equal code points lie side by side.
constexpr bool distinct_code_points() {
    for (std::size_t i = 1; i < REVERSE.size(); ++i) {
        if (REVERSE[i - 1].first == REVERSE[i].first) return false;
    }
    return true;
}
// Also fails when a look-alike repeats a code point that is already some byte's glyph; the search
// would then find only one of the two entries.
static_assert(distinct_code_points(), "two bytes share a glyph");

}  // namespace

// A byte cannot exceed 255, so each value has an entry and no range check is needed.
char32_t cp437_to_unicode(std::uint8_t byte) { return GLYPHS[byte]; }

// Not a strict inverse of cp437_to_unicode: code points below 0x80 keep their number, control
// codes included. So both U+0003 and the heart U+2665 give byte 3, while byte 3 gives only the
// heart.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    const auto at = std::lower_bound(REVERSE.begin(), REVERSE.end(), code_point,
                                     [](const Reverse& entry, char32_t cp) { return entry.first < cp; });
    // std::lower_bound stops at the first entry not below the code point, which may be a different
    // one, hence the comparison. The test for the end comes first, since nothing may be read
    // there.
    if (at == REVERSE.end() || at->first != code_point) return std::nullopt;
    return at->second;
}

std::size_t encode_utf8(char32_t cp, char* out) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = U'\uFFFD';
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t cp) {
    char bytes[UTF8_MAX_BYTES];
    out.append(bytes, encode_utf8(cp, bytes));
}

std::string cp437_to_utf8(std::string_view cp437_text) {
    std::string out;
    // A lower bound only: each input byte becomes one to three bytes of UTF-8, so the string may
    // still grow.
    out.reserve(cp437_text.size());
    // Control bytes turn into pictures as well: a line feed, byte 10, comes out as U+25D9 and
    // breaks no line. Line ends therefore have to be added outside this function.
    for (char c : cp437_text) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace zandrel
