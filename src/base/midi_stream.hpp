// Whole MIDI messages out of a raw byte stream, as a port's driver rebuilds them: running status,
// real-time bytes anywhere (between a message's bytes too), system exclusive passed over; and the
// bytes of hex text such as "B0 63 0C".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zandrel {

class MidiStream {
public:
    // Takes one byte; the message it completes, valid until the next call. A data byte without a
    // status before it (nor a running status), and the bytes of a system exclusive, give none.
    std::optional<std::span<const std::uint8_t>> feed(std::uint8_t byte);

private:
    std::array<std::uint8_t, 3> message_{};
    std::size_t have_ = 0;
    std::size_t length_ = 0;
    std::uint8_t running_ = 0;  // the status a data byte continues, or 0
    bool in_exclusive_ = false;
    std::uint8_t real_time_ = 0;
};

// The bytes of one line of hex text: words split by spaces, tabs or commas, each an optional
// 0x and one or two hex digits, or a longer even run of them ("B0630C"); "#" starts a comment.
// The first word that is none of these, when there is one, is `bad_word`.
struct HexLine {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string_view> bad_word;
};
HexLine hex_line_bytes(std::string_view line);

// Whether the stream's first bytes read as hex text (printable ASCII and line ends only) rather
// than binary MIDI.
bool looks_like_hex_text(std::string_view first_bytes);

}  // namespace zandrel
