// The entry parsers of prompt_line and prompt_number.
#include "base/number_parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace zandrel {
namespace {

constexpr int MAX_SIGNIFICANT_DIGITS = 18;
// Typed exponents saturate here: with at most 18 digits and 255 characters of entry, any
// exponent this large already decides between zero and Overflow.
constexpr std::int64_t EXPONENT_LIMIT = 1'000'000;
// Doubles from this magnitude on round to infinity in single precision (ties to even).
constexpr double SINGLE_OVERFLOW_THRESHOLD = 0x1.ffffffp+127;

using Status = NumberEntry::Status;

// The characters of an entry, read one at a time.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    bool at_end() const { return pos_ >= text_.size(); }
    // The next character, or -1 at the end.
    int peek() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }
    void advance() { ++pos_; }
    std::size_t position() const { return pos_; }
    void skip_spaces() {
        while (peek() == ' ') advance();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// What a number entry holds, before its value is worked out.
struct ScannedNumber {
    bool other_base = false;  // &H, &O or &
    bool negative = false;
    bool has_point = false;
    bool has_exponent = false;
    std::uint64_t significand = 0;  // decimal: the significant digits used; other base: the value
    int digits_used = 0;
    std::int64_t scale = 0;  // decimal: power of ten of the last digit used
    bool exponent_negative = false;
    std::int64_t exponent = 0;  // the typed exponent, saturated
    bool too_wide = false;      // other base: more than 32 bits
    int mark = 0;               // '!', '#', '%', '&' or 0
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exponent_letter(int c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool is_type_mark(int c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

int digit_value(int c, int base) {
    int value = 99;
    if (is_digit(c)) value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

// One mantissa digit: the first 18 significant ones are kept; beyond them a digit before the
// point multiplies by ten and one after it is dropped. Leading zeros only place the point.
void add_mantissa_digit(ScannedNumber& n, int digit) {
    if (n.digits_used == 0 && digit == 0) {
        if (n.has_point) --n.scale;
        return;
    }
    if (n.digits_used < MAX_SIGNIFICANT_DIGITS) {
        n.significand = n.significand * 10 + static_cast<std::uint64_t>(digit);
        ++n.digits_used;
        if (n.has_point) --n.scale;
    } else if (!n.has_point) {
        ++n.scale;
    }
}

void add_exponent_digit(ScannedNumber& n, int digit) {
    n.exponent = std::min(n.exponent * 10 + digit, EXPONENT_LIMIT);
}

enum class DecimalPart { Start, Mantissa, ExponentStart, ExponentDigits };

// Takes one character of a decimal number if it fits there; spaces are taken anywhere.
bool take_decimal_char(ScannedNumber& n, DecimalPart& part, int c) {
    const bool in_mantissa = part == DecimalPart::Start || part == DecimalPart::Mantissa;
    if (part == DecimalPart::Start && is_sign(c)) {
        n.negative = c == '-';
    } else if (in_mantissa && is_digit(c)) {
        add_mantissa_digit(n, c - '0');
    } else if (in_mantissa && c == '.' && !n.has_point) {
        n.has_point = true;
    } else if (in_mantissa && is_exponent_letter(c)) {
        n.has_exponent = true;
        part = DecimalPart::ExponentStart;
        return true;
    } else if (part == DecimalPart::ExponentStart && is_sign(c)) {
        n.exponent_negative = c == '-';
    } else if (!in_mantissa && is_digit(c)) {
        add_exponent_digit(n, c - '0');
    } else {
        return false;
    }
    part = in_mantissa ? DecimalPart::Mantissa : DecimalPart::ExponentDigits;
    return true;
}

// Reads a decimal number; returns the position right behind its last character other than a space.
std::size_t scan_decimal(Scanner& s, ScannedNumber& n) {
    DecimalPart part = DecimalPart::Start;
    std::size_t end = s.position();
    while (!s.at_end()) {
        if (s.peek() != ' ' && !take_decimal_char(n, part, s.peek())) break;
        const bool space = s.peek() == ' ';
        s.advance();
        if (!space) end = s.position();
    }
    return end;
}

// Reads "&H" with hexadecimal digits or "&O" / "&" with octal ones; no spaces inside.
std::size_t scan_other_base(Scanner& s, ScannedNumber& n) {
    n.other_base = true;
    s.advance();  // '&'
    int base = 8;
    if (s.peek() == 'H' || s.peek() == 'h') base = 16;
    if (base == 16 || s.peek() == 'O' || s.peek() == 'o') s.advance();
    for (int digit = digit_value(s.peek(), base); digit >= 0; digit = digit_value(s.peek(), base)) {
        n.significand = n.significand * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (n.significand > 0xFFFF'FFFFu) {
            n.too_wide = true;
            n.significand &= 0xFFFF'FFFFu;  // keeps the accumulator bounded; the value is unusable
        }
        s.advance();
    }
    return s.position();
}

// The whole entry; false for a syntax fault ("Redo from start").
bool scan_entry(std::string_view entry, ScannedNumber& n) {
    Scanner s(entry);
    s.skip_spaces();
    const std::size_t end = s.peek() == '&' ? scan_other_base(s, n) : scan_decimal(s, n);
    if (s.position() == end && is_type_mark(s.peek())) {
        n.mark = s.peek();
        s.advance();
    }
    s.skip_spaces();
    return s.at_end();
}

// 16-bit signed while the upper 16 bits are zero, else 32-bit signed.
std::int64_t other_base_value(std::uint64_t bits) {
    const auto value = static_cast<std::int64_t>(bits);
    if (bits <= 0xFFFF) return bits >= 0x8000 ? value - 0x1'0000 : value;
    return bits >= 0x8000'0000u ? value - 0x1'0000'0000 : value;
}

// Whether the number is a whole number written without point or exponent in [low, high].
bool whole_number_within(const ScannedNumber& n, std::int64_t low, std::int64_t high) {
    if (n.other_base) {
        if (n.too_wide) return false;
        const std::int64_t value = other_base_value(n.significand);
        return value >= low && value <= high;
    }
    if (n.has_point || n.has_exponent) return false;
    if (n.scale > 0) return false;  // more than 18 digits: far beyond either range
    const auto magnitude = static_cast<std::int64_t>(n.significand);
    return n.negative ? -magnitude >= low : magnitude <= high;
}

bool satisfies_mark(const ScannedNumber& n) {
    if (n.mark == '%') return whole_number_within(n, -32768, 32767);
    if (n.mark == '&') return whole_number_within(n, -2147483648LL, 2147483647LL);
    return true;
}

int decimal_digit_count(std::uint64_t value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// The powers of ten that are doubles exactly.
constexpr std::array<double, 23> EXACT_POWERS_OF_TEN = [] {
    std::array<double, 23> powers{};
    double power = 1.0;
    for (double& p : powers) {
        p = power;
        power *= 10.0;
    }
    return powers;
}();

// The significands that are doubles exactly.
constexpr std::uint64_t EXACT_SIGNIFICAND_LIMIT = std::uint64_t{1} << 53;

// The used digits times ten to the power, rounded exactly to double; nullopt when too large.
std::optional<double> decimal_to_double(std::uint64_t significand, std::int64_t power) {
    // Where both factors are doubles exactly, the one rounding of their product or quotient is
    // the exact value rounded.
    constexpr auto exact_powers = static_cast<std::int64_t>(EXACT_POWERS_OF_TEN.size());
    if (significand <= EXACT_SIGNIFICAND_LIMIT && power > -exact_powers && power < exact_powers) {
        const auto digits = static_cast<double>(significand);
        if (power >= 0) return digits * EXACT_POWERS_OF_TEN[static_cast<std::size_t>(power)];
        return digits / EXACT_POWERS_OF_TEN[static_cast<std::size_t>(-power)];
    }
    char text[48];  // "<up to 20 digits>e<up to 20 characters>"
    char* end = std::to_chars(text, text + 21, significand).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, power).ptr;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(text, end, value);
    if (error == std::errc()) return value;
    // Out of range: overflow when the value is at least 1, else it is below the double range.
    if (power + decimal_digit_count(significand) > 0) return std::nullopt;
    return 0.0;
}

// Rounds a double to single precision, ties to even; nullopt when that passes the largest float.
std::optional<float> double_to_single(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude >= SINGLE_OVERFLOW_THRESHOLD) return std::nullopt;
    constexpr float largest = std::numeric_limits<float>::max();
    if (magnitude > largest) return value < 0 ? -largest : largest;  // rounds down to the largest
    return static_cast<float>(value);
}

NumberEntry ok(float value) { return {Status::Ok, value == 0.0f ? 0.0f : value}; }

NumberEntry evaluate_decimal(const ScannedNumber& n) {
    if (n.significand == 0) return ok(0.0f);
    const std::int64_t power = n.scale + (n.exponent_negative ? -n.exponent : n.exponent);
    const std::optional<double> magnitude = decimal_to_double(n.significand, power);
    if (!magnitude) return {Status::Overflow, 0.0f};
    const std::optional<float> single = double_to_single(n.negative ? -*magnitude : *magnitude);
    if (!single) return {Status::Overflow, 0.0f};
    return ok(*single);
}

// The entry most often typed, a whole number of at most 18 significant digits with or without a
// sign between spaces, read in one pass; nullopt for any other entry, which the scanner reads.
// Its value is the one the scanner gives it: the digits rounded to double, then to single.
std::optional<NumberEntry> parse_plain_whole_number(std::string_view entry) {
    std::size_t i = entry.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    const bool negative = entry[i] == '-';
    if (negative || entry[i] == '+') ++i;
    const std::size_t first_digit = i;
    while (i < entry.size() && entry[i] == '0') ++i;  // leading zeros are no significant digits
    const std::size_t first_significant = i;
    std::uint64_t digits = 0;
    for (; i < entry.size() && is_digit(entry[i]); ++i) {
        if (i - first_significant == MAX_SIGNIFICANT_DIGITS) return std::nullopt;
        digits = digits * 10 + static_cast<std::uint64_t>(entry[i] - '0');
    }
    if (i == first_digit) return std::nullopt;
    while (i < entry.size() && entry[i] == ' ') ++i;
    if (i != entry.size()) return std::nullopt;
    const auto magnitude = static_cast<double>(digits);
    return ok(static_cast<float>(negative ? -magnitude : magnitude));
}

NumberEntry evaluate(const ScannedNumber& n) {
    if (!satisfies_mark(n)) return {Status::TypeMismatch, 0.0f};
    if (!n.other_base) return evaluate_decimal(n);
    if (n.too_wide) return {Status::Overflow, 0.0f};
    return ok(static_cast<float>(other_base_value(n.significand)));
}

}  // namespace

std::optional<std::string> parse_text_entry(std::string_view entry) {
    const std::size_t start = entry.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string{};
    if (entry[start] == '"') {
        const std::size_t close = entry.find('"', start + 1);
        if (close == std::string_view::npos) return std::string(entry.substr(start + 1));
        if (entry.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
        return std::string(entry.substr(start + 1, close - start - 1));
    }
    if (entry.find(',', start) != std::string_view::npos) return std::nullopt;
    const std::size_t last = entry.find_last_not_of(' ');
    return std::string(entry.substr(start, last - start + 1));
}

NumberEntry parse_number_entry(std::string_view entry) {
    if (const std::optional<NumberEntry> plain = parse_plain_whole_number(entry)) return *plain;
    ScannedNumber n;
    if (!scan_entry(entry, n)) return {Status::RedoFromStart, 0.0f};
    return evaluate(n);
}

}  // namespace zandrel
