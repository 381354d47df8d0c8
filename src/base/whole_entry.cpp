// Entries read as whole numbers within a range, for the bytes a device takes.
#include "base/whole_entry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/number_parse.hpp"

namespace zandrel {
namespace {

constexpr std::string_view BLANKS = " \t";
// Hex digits beyond this value are out of every range; the accumulator stops growing there.
constexpr std::uint64_t HEX_SATURATION = 0xFFFF'FFFFu;

// Gives a view into the caller's text, empty when there are only blanks. Tabs are removed here
// because parse_number_entry skips spaces only.
std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(BLANKS);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(BLANKS) - start + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// Whether a prompt's entry has a digit where its value comes from: after the "&H", "&O" or "&"
// of another base, before the exponent of a decimal number.
bool has_value_digit(std::string_view entry) {
    // front() needs a non-empty entry, which read_whole_entry ensures before calling.
    if (entry.front() == '&') {
        std::size_t digits = 1;
        if (digits < entry.size() && std::string_view("HhOo").find(entry[digits]) != std::string_view::npos) {
            ++digits;
        }
        // Rejects a bare "&H", which the parser would read as zero. Any hex digit passes, whatever
        // the base: "&9" gets through here and the parser then refuses it.
        return digits < entry.size() && hex_digit(entry[digits]) >= 0;
    }
    for (const char c : entry) {
        if (is_digit(c)) return true;
        // Stops "E5", which the parser would accept as zero, while "1E" has already passed on its
        // 1.
        if (is_exponent_letter(c)) return false;
    }
    return false;
}

WholeEntry refused(Refusal refusal) { return {0, refusal}; }

WholeEntry within(double number, WholeRange range) {
    // The range is tested before wholeness: for 0 to 127, 127.5 is out of range but 5.5 is not
    // whole. Writing the test negated refuses a NaN too, and the cast below sees only whole
    // numbers within the range.
    if (!(number >= range.lowest && number <= range.highest)) return refused(Refusal::OutOfRange);
    if (number != std::trunc(number)) return refused(Refusal::NotWhole);
    return {static_cast<int>(number), std::nullopt};
}

// "0x" hex after an optional sign; nullopt when the entry is not of that form.
std::optional<WholeEntry> read_hex(std::string_view entry, WholeRange range) {
    // Works on its own copy of the view, so after a nullopt the caller still has the sign for the
    // decimal reading.
    const bool negative = entry.front() == '-';
    if (negative || entry.front() == '+') entry.remove_prefix(1);
    if (entry.size() < 2 || entry[0] != '0' || (entry[1] != 'x' && entry[1] != 'X')) return std::nullopt;
    entry.remove_prefix(2);
    if (entry.empty()) return refused(Refusal::NotANumber);
    std::uint64_t magnitude = 0;
    for (const char c : entry) {
        const int digit = hex_digit(c);
        if (digit < 0) return refused(Refusal::NotANumber);
        // Capping at each digit keeps a long entry from wrapping round to a small number: 0x1,
        // fifteen zeros and a 5 would otherwise end as 5.
        magnitude = std::min(magnitude * 16 + static_cast<std::uint64_t>(digit), HEX_SATURATION);
    }
    const auto number = static_cast<double>(magnitude);
    return within(negative ? -number : number, range);
}

// A half of a pair is one word: the spaces a prompt allows inside a number would join two halves.
WholeEntry read_half(std::string_view half, PairEntry& pair, bool lsb) {
    half = trimmed(half);
    // With "1 2:3" the MSB half is "1 2", which the parser would read as 12; here it is refused.
    const bool one_word = half.find_first_of(BLANKS) == std::string_view::npos;
    WholeEntry entry = one_word ? read_whole_entry(half, DATA_BYTE_RANGE) : refused(Refusal::NotANumber);
    // Keeps the first refusal only, so the MSB has to be read before the LSB for its fault to be
    // the one reported.
    if (entry.refusal && !pair.refusal) {
        pair.refusal = entry.refusal;
        pair.lsb_refused = lsb;
    }
    return entry;
}

}  // namespace

WholeEntry read_whole_entry(std::string_view entry, WholeRange range) {
    entry = trimmed(entry);
    if (entry.empty()) return refused(Refusal::NotANumber);
    // Hex is tried first because the prompt's parser does not know "0x" and would stop at the x.
    if (const std::optional<WholeEntry> hex = read_hex(entry, range)) return *hex;
    if (!has_value_digit(entry)) return refused(Refusal::NotANumber);
    const NumberEntry number = parse_number_entry(entry);
    switch (number.status) {
    case NumberEntry::Status::Ok: return within(number.value, range);
    // A number too large for single precision, such as 1E39, is still a number, so it counts as
    // out of range; a broken type mark, as in "1.5%", counts as not a number.
    case NumberEntry::Status::Overflow: return refused(Refusal::OutOfRange);
    case NumberEntry::Status::RedoFromStart:
    case NumberEntry::Status::TypeMismatch: break;
    }
    return refused(Refusal::NotANumber);
}

std::string refusal_text(Refusal refusal, WholeRange range) {
    switch (refusal) {
    case Refusal::NotANumber: return "not a number";
    case Refusal::NotWhole: return "not a whole number";
    case Refusal::OutOfRange: break;
    }
    return "out of range (" + std::to_string(range.lowest) + " to " + std::to_string(range.highest) + ")";
}

// Trimming first means blanks around a single number do not make it a pair.
bool is_pair_entry(std::string_view entry) {
    entry = trimmed(entry);
    return entry.find(':') != std::string_view::npos || entry.find_first_of(BLANKS) != std::string_view::npos;
}

PairEntry read_pair_entry(std::string_view entry) {
    entry = trimmed(entry);
    // A colon takes precedence over blanks, so "1 : 2" splits at the colon and each half is
    // trimmed later.
    std::size_t split = entry.find(':');
    std::size_t rest = split + 1;
    if (split == std::string_view::npos) {
        split = entry.find_first_of(BLANKS);
        // With no separator the LSB half is left empty and is refused as not a number: "64" alone
        // gives an LSB refusal.
        rest = split == std::string_view::npos ? entry.size() : entry.find_first_not_of(BLANKS, split);
    }
    PairEntry pair;
    const WholeEntry msb = read_half(entry.substr(0, split), pair, false);
    const WholeEntry lsb =
        read_half(rest < entry.size() ? entry.substr(rest) : std::string_view{}, pair, true);
    // The bytes are stored only when both halves were accepted, so check the refusal before using
    // them.
    if (!pair.refusal)
        pair.pair = {static_cast<std::uint8_t>(msb.number), static_cast<std::uint8_t>(lsb.number)};
    return pair;
}

std::string refusal_text(const PairEntry& entry) {
    if (!entry.refusal) return {};
    return std::string(entry.lsb_refused ? "LSB " : "MSB ") + refusal_text(*entry.refusal, DATA_BYTE_RANGE);
}

}  // namespace zandrel
