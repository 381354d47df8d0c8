// The fixed key sequences of the terminals and the key each means, before any modifier.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/keys.hpp"

namespace zandrel {

// One fixed sequence and the key it means. The decoder looks sequences up here (with any modifier
// parameter taken off); the tests feed every entry.
struct KeySequence {
    std::string_view bytes;
    Key key;
};
std::span<const KeySequence> key_sequences();

// How a sequence begins, for the lookup.
enum class SequenceIntroducer : char {
    Csi = '[',            // ESC [
    Ss3 = 'O',            // ESC O
    LinuxFunction = 'L',  // ESC [ [, the Linux console's F1..F5
};

// The key of the sequence with this introducer, first parameter (0 for none) and final byte.
std::optional<Key> lookup_key_sequence(SequenceIntroducer intro, int number, std::uint8_t final_byte);

}  // namespace zandrel
