// An entry that must become bytes a device can take: read by the screens' own number rules (the
// &H, &O and & forms included) or as 0x hex, and refused, never guessed at, unless it is a whole
// number within its range.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/seven_bit.hpp"

namespace zandrel {

enum class Refusal { NotANumber, NotWhole, OutOfRange };

struct WholeRange {
    int lowest;
    int highest;
};
inline constexpr WholeRange VALUE_RANGE{LOWEST_VALUE, HIGHEST_VALUE};
inline constexpr WholeRange DATA_BYTE_RANGE{0, HIGHEST_DATA_BYTE};
inline constexpr WholeRange PARAMETER_RANGE{0, HIGHEST_PARAMETER};

struct WholeEntry {
    int number = 0;  // meaningful when there is no refusal
    std::optional<Refusal> refusal;
};

// Spaces and tabs around the entry are passed over. "0x" or "0X" after an optional sign starts
// hex digits; anything else is read as a screen's prompt reads it, except that an entry without a
// digit (empty, ".", "-", "E5", "&H"), which a prompt reads as 0, is not a number. A number the
// prompt would refuse (a syntax fault, a broken type mark) is not a number; beyond the range
// (Overflow included) it is out of range, checked before a fraction.
WholeEntry read_whole_entry(std::string_view entry, WholeRange range);

// "not a number", "not a whole number", "out of range (-8192 to 8191)".
std::string refusal_text(Refusal refusal, WholeRange range);

struct PairEntry {
    BytePair pair;                   // meaningful when there is no refusal
    std::optional<Refusal> refusal;  // of the first half refused: the MSB unless lsb_refused
    bool lsb_refused = false;
};

// Whether an entry is of the pair form "MSB:LSB" or "MSB LSB" (spaces or tabs between two words)
// rather than one number.
bool is_pair_entry(std::string_view entry);

// "MSB:LSB", or "MSB LSB" split at its first spaces or tabs; each half one word, a whole number
// 0..127 read by read_whole_entry ("64 0 1" has the LSB "0 1", which is not a number).
PairEntry read_pair_entry(std::string_view entry);

// The pair's refusal named by its half: "MSB not a number", "LSB out of range (0 to 127)".
std::string refusal_text(const PairEntry& entry);

}  // namespace zandrel
