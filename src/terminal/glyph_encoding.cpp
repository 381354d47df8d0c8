// The two glyph encodings: UTF-8, and a one-byte set with the line-drawing set for the boxes.
#include "terminal/glyph_encoding.hpp"

#include <algorithm>
#include <string>

#include "console/cp437.hpp"

namespace zandrel {
namespace {

// U+2550 to U+256C, the double and mixed lines, by the single line of the same shape.
constexpr std::string_view DOUBLE_LINES = "qxlllkkkmmmjjjtttuuuwwwvvvnnn";

// The character draws the shape only while the line-drawing set is selected; in ASCII it is a
// plain letter or sign.
struct LookAlike {
    char32_t code_point;
    char character;
};

// The stated size must match the entries: a spare slot would be zero-filled and match code point
// 0.
constexpr std::array<LookAlike, 11> SINGLE_LINES{{
    {U'\u2500', 'q'},
    {U'\u2502', 'x'},
    {U'\u250C', 'l'},
    {U'\u2510', 'k'},
    {U'\u2514', 'm'},
    {U'\u2518', 'j'},
    {U'\u251C', 't'},
    {U'\u2524', 'u'},
    {U'\u252C', 'w'},
    {U'\u2534', 'v'},
    {U'\u253C', 'n'},
}};

// Kept apart from the lines so that narrow() can offer these glyphs to the locale's own character
// set first. Both dots share '~'.
constexpr std::array<LookAlike, 9> OTHER_GRAPHICS{{
    {U'\u2666', '`'},
    {U'\u00B0', 'f'},
    {U'\u00B1', 'g'},
    {U'\u2264', 'y'},
    {U'\u2265', 'z'},
    {U'\u03C0', '{'},
    {U'\u00A3', '}'},
    {U'\u00B7', '~'},
    {U'\u2219', '~'},
}};

std::optional<char> look_up(const auto& table, char32_t code_point) {
    const auto found = std::find_if(table.begin(), table.end(), [code_point](const LookAlike& entry) {
        return entry.code_point == code_point;
    });
    return found == table.end() ? std::nullopt : std::optional<char>(found->character);
}

bool printable_ascii(char32_t code_point) { return code_point >= 0x20 && code_point < 0x7f; }

// A terminal acts on a control character instead of showing it, and the row shifts.
bool terminal_control(char32_t code_point) {
    // Besides the C0 range this takes in DEL and the C1 controls, 0x80 to 0x9f.
    return code_point < 0x20 || (code_point >= 0x7f && code_point < 0xa0);
}

}  // namespace

std::optional<char> line_drawing_character(char32_t code_point, bool boxes_only) {
    if (const std::optional<char> line = look_up(SINGLE_LINES, code_point)) return line;
    // The string's length bounds the range, so the index stays inside it: U+2554 is offset 4,
    // which gives 'l', the same corner as U+250C.
    if (code_point >= U'\u2550' && code_point < U'\u2550' + DOUBLE_LINES.size())
        return DOUBLE_LINES[code_point - U'\u2550'];
    if (code_point >= U'\u2591' && code_point <= U'\u2593') return 'a';  // the checkerboard
    if (boxes_only) return std::nullopt;
    return look_up(OTHER_GRAPHICS, code_point);
}

// Bytes beyond the four a glyph has room for are cut off, and the stored length is the cut one.
void GlyphEncoding::set(std::uint8_t glyph, std::string_view bytes, bool line_drawing) {
    length_[glyph] = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), bytes_[glyph].size()));
    std::copy_n(bytes.begin(), length_[glyph], bytes_[glyph].begin());
    line_drawing_[glyph] = line_drawing;
}

GlyphEncoding GlyphEncoding::utf8() {
    static const GlyphEncoding encoding = [] {
        GlyphEncoding built;
        // encode_utf8 gets a bare pointer and no size, so the longest character must fit the
        // array.
        static_assert(UTF8_MAX_BYTES <= std::tuple_size_v<decltype(built.bytes_)::value_type>);
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int glyph = 0; glyph < 256; ++glyph) {
            const auto byte = static_cast<std::uint8_t>(glyph);
            const char32_t code_point = cp437_to_unicode(byte);
            built.length_[byte] = static_cast<std::uint8_t>(
                encode_utf8(terminal_control(code_point) ? U' ' : code_point, built.bytes_[byte].data()));
        }
        return built;
    }();
    return encoding;
}

// The first match wins, and each glyph becomes exactly one byte, so a cell stays one column wide.
GlyphEncoding GlyphEncoding::narrow(const NarrowByte& narrow_byte) {
    GlyphEncoding encoding;
    encoding.narrow_ = true;
    for (int glyph = 0; glyph < 256; ++glyph) {
        const auto byte = static_cast<std::uint8_t>(glyph);
        const char32_t code_point = cp437_to_unicode(byte);
        if (printable_ascii(code_point)) {
            encoding.set(byte, std::string(1, static_cast<char>(code_point)), false);
        } else if (const std::optional<char> box = line_drawing_character(code_point, true)) {
            // The flag must go with the byte: U+2550 is stored as 'q', which without the
            // line-drawing set would show as that letter.
            encoding.set(byte, std::string(1, *box), true);
        } else if (const std::optional<char> own = narrow_byte ? narrow_byte(code_point) : std::nullopt) {
            // An empty function is tested before the call, since calling it would throw.
            encoding.set(byte, std::string(1, *own), false);
        } else if (const std::optional<char> graphic = line_drawing_character(code_point, false)) {
            // Lines and shades were matched above, so only OTHER_GRAPHICS can still give a
            // character here.
            encoding.set(byte, std::string(1, *graphic), true);
        } else if (code_point == U'\u00A0') {
            encoding.set(byte, " ", false);  // the no-break space
        } else {
            encoding.set(byte, "?", false);
        }
    }
    return encoding;
}

}  // namespace zandrel
