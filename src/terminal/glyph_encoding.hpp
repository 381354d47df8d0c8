// How code page 437 glyphs reach the terminal: as UTF-8, or in a one-byte character set with the
// boxes drawn through the terminal's line-drawing set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zandrel {

class GlyphEncoding {
public:
    // The glyph's character in the locale's one-byte character set, if it has one there.
    using NarrowByte = std::function<std::optional<char>(char32_t code_point)>;

    // Every glyph as its UTF-8 character; controls, which a terminal would act on, as blanks. Built
    // once.
    static GlyphEncoding utf8();
    // For a terminal whose character set is not UTF-8: printable ASCII as itself; the box-drawing
    // and shade glyphs through the line-drawing set (double lines as single ones, the shades as its
    // checkerboard), as curses draws its ACS characters; any other glyph as `narrow_byte` gives
    // it, else as the line-drawing set's look-alike (◆ ° ± ≤ ≥ π £ ·), else as "?".
    static GlyphEncoding narrow(const NarrowByte& narrow_byte);

    // The bytes of a glyph; in the line-drawing set's range for a line-drawing glyph.
    std::string_view bytes(std::uint8_t glyph) const { return {bytes_[glyph].data(), length_[glyph]}; }
    // The glyph is sent in the line-drawing set.
    bool line_drawing(std::uint8_t glyph) const { return line_drawing_[glyph]; }
    // Whether the line-drawing set is ever used: the character set of the terminal is not UTF-8.
    bool narrow() const { return narrow_; }

private:
    GlyphEncoding() = default;
    void set(std::uint8_t glyph, std::string_view bytes, bool line_drawing);

    std::array<std::array<char, 4>, 256> bytes_{};
    std::array<std::uint8_t, 256> length_{};
    std::array<bool, 256> line_drawing_{};
    bool narrow_ = false;
};

// The character in the DEC special graphics set that draws `code_point`, if there is one. With
// `boxes_only`, only the box-drawing and shade characters.
std::optional<char> line_drawing_character(char32_t code_point, bool boxes_only);

}  // namespace zandrel
