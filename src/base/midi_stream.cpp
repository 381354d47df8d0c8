// The MIDI byte stream's messages, and hex text's bytes.
#include "base/midi_stream.hpp"

namespace zandrel {
namespace {

// Rebuilds whole MIDI messages from single bytes, and reads hex text into bytes. A status byte
// opens a message and fixes its length; data bytes then fill the buffer until that length is
// reached. The message handed out is a view into the object's own buffer, so later calls overwrite
// it. The hex functions keep no state between lines.
constexpr std::uint8_t STATUS_BIT = 0x80;
constexpr std::uint8_t EXCLUSIVE_START = 0xF0;
constexpr std::uint8_t EXCLUSIVE_END = 0xF7;
constexpr std::uint8_t FIRST_REAL_TIME = 0xF8;

// The length of a message, status byte included.
std::size_t message_length(std::uint8_t status) {
    switch (status & 0xF0U) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0: break;
    default: return 3;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool add_hex_word(std::string_view word, std::vector<std::uint8_t>& bytes) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.remove_prefix(2);
    // A lone "0x" keeps its prefix, and its x then fails the digit check.
    if (word.empty() || (word.size() > 2 && word.size() % 2 != 0)) return false;
    // All digits are checked before the first push, so a refused word adds no bytes.
    for (const char c : word) {
        if (hex_digit(c) < 0) return false;
    }
    if (word.size() == 1) {
        bytes.push_back(static_cast<std::uint8_t>(hex_digit(word[0])));
        return true;
    }
    for (std::size_t i = 0; i < word.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hex_digit(word[i]) * 16 + hex_digit(word[i + 1])));
    }
    return true;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> MidiStream::feed(std::uint8_t byte) {
    // Kept in a field of its own, so a half-built message survives: 90 3C F8 40 gives F8, then 90
    // 3C 40.
    if (byte >= FIRST_REAL_TIME) {  // a message of its own, wherever it comes
        real_time_ = byte;
        return std::span<const std::uint8_t>(&real_time_, 1);
    }
    if (byte & STATUS_BIT) {
        in_exclusive_ = byte == EXCLUSIVE_START;
        running_ = byte < EXCLUSIVE_START ? byte : 0;  // a system message cancels the running status
        // A new status byte drops whatever unfinished message came before it.
        have_ = 0;
        if (byte == EXCLUSIVE_START || byte == EXCLUSIVE_END) return std::nullopt;
        message_[have_++] = byte;
        length_ = message_length(byte);
    } else {
        if (in_exclusive_) return std::nullopt;
        // Running status: after 90 3C 40, the bytes 3E 40 alone give 90 3E 40.
        if (have_ == 0) {
            if (running_ == 0) return std::nullopt;
            message_[have_++] = running_;
            length_ = message_length(running_);
        }
        message_[have_++] = byte;
    }
    if (have_ < length_) return std::nullopt;
    const std::size_t length = have_;
    have_ = 0;
    return std::span<const std::uint8_t>(message_.data(), length);
}

HexLine hex_line_bytes(std::string_view line) {
    HexLine result;
    line = line.substr(0, line.find('#'));
    constexpr std::string_view SEPARATORS = " \t,\r";
    std::size_t at = 0;
    while ((at = line.find_first_not_of(SEPARATORS, at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(SEPARATORS, at), line.size());
        const std::string_view word = line.substr(at, end - at);
        // Reading goes on after a bad word, so later good words still add their bytes.
        if (!add_hex_word(word, result.bytes) && !result.bad_word) result.bad_word = word;
        at = end;
    }
    return result;
}

bool looks_like_hex_text(std::string_view first_bytes) {
    for (const char c : first_bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // An empty start counts as text.
        if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte >= 0x7F) return false;
    }
    return true;
}

}  // namespace zandrel
