// Exact references for the number format and the decimal number entry.
#include "reference/number_reference.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>

#include "reference/arithmetic_reference.hpp"

namespace zandrel::reference {
namespace {

// A finite nonzero magnitude as m * 2^e2.
struct Binary {
    // Below 2^24 for a single, and nonzero wherever a `Binary` reaches `expand` or
    // `rounding_failure`, since zero is answered before both.
    std::uint32_t m;
    int e2;
};

// Drops the sign and does not recognise infinity or NaN, so callers test `std::isfinite` first.
// 1.0F has a biased exponent of 127 and an empty fraction, which gives m = 2^23 and e2 = -23.
Binary binary_magnitude(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = (bits >> 23) & 0xFFu;
    const std::uint32_t fraction = bits & 0x7F'FFFFu;
    // A subnormal has no hidden bit but keeps the weight of the smallest normals: a biased
    // exponent of 1 also gives 1 - 150 = -149.
    if (biased == 0) return {fraction, -149};
    return {fraction | 0x80'0000u, static_cast<int>(biased) - 150};
}

// ---- The format by decimal expansion -------------------------------------------------------

// All decimal digits of the magnitude, and the power of ten of the first one.
struct Expansion {
    std::string digits;
    int lead;
};

// A binary fraction always ends in decimal, because m / 2^k = m * 5^k / 10^k. With m = 3 and e2 =
// -3, n becomes 3 * 125 = 375 and point 3, so lead is 3 - 1 - 3 = -1, for 3.75 * 10^-1. Nothing is
// rounded here.
Expansion expand(Binary v) {
    mpz_class n = v.m;
    int point = 0;  // the magnitude is n / 10^point
    if (v.e2 >= 0) {
        n <<= v.e2;
    } else {
        mpz_class five;
        mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-v.e2));
        n *= five;
        point = -v.e2;
    }
    std::string digits = n.get_str();
    const int lead = static_cast<int>(digits.size()) - 1 - point;
    return {digits, lead};
}

int digit_count(std::uint32_t digits) { return static_cast<int>(std::to_string(digits).size()); }

// ---- The fixed-width check -----------------------------------------------------------------

using U128 = unsigned __int128;

// 5^27 is the largest power of five that fits in 64 bits, hence 28 entries.
constexpr std::array<std::uint64_t, 28> POW5_64 = [] {
    std::array<std::uint64_t, 28> table{};
    table[0] = 1;
    for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 5;
    return table;
}();

// An unsigned integer of 256 bits: enough for every product the check compares.
class Wide {
public:
    // The value must be nonzero: `compare` relies on the top used limb being nonzero.
    explicit Wide(std::uint64_t value) : limbs_{value, 0, 0, 0}, used_(1) {}

    void multiply(std::uint64_t factor) {
        U128 carry = 0;
        for (int i = 0; i < used_; ++i) {
            // The sum cannot overflow: (2^64 - 1)^2 plus a carry below 2^64 stays under 2^128.
            const U128 product = static_cast<U128>(limbs_[i]) * factor + carry;
            limbs_[i] = static_cast<std::uint64_t>(product);
            carry = product >> 64;
        }
        if (carry != 0) grow(static_cast<std::uint64_t>(carry));
    }

    // Splits the power into factors that fit one limb: 5^60 is applied as 5^27, 5^27 and 5^6.
    void multiply_by_power_of_five(int power) {
        for (; power >= 27; power -= 27) multiply(POW5_64[27]);
        if (power > 0) multiply(POW5_64[static_cast<std::size_t>(power)]);
    }

    void shift_left(int bits) {
        const int words = bits / 64;
        const int rest = bits % 64;
        // A multiple of 64 must skip this part, since shifting a 64-bit limb by 64 - 0 bits is
        // undefined.
        if (rest != 0) {
            // The bits leaving the top limb are saved before the loop overwrites it. The loop runs
            // downwards so that each limb still finds its lower neighbour unshifted.
            const std::uint64_t out = limbs_[used_ - 1] >> (64 - rest);
            for (int i = used_ - 1; i > 0; --i) limbs_[i] = (limbs_[i] << rest) | (limbs_[i - 1] >> (64 - rest));
            limbs_[0] <<= rest;
            if (out != 0) grow(out);
        }
        if (words == 0) return;
        if (used_ + words > 4) throw std::logic_error("256-bit shift overflowed");
        // Source and target overlap, so the limbs move from the top down; the other direction
        // would overwrite limbs not yet copied.
        for (int i = used_ - 1; i >= 0; --i) limbs_[i + words] = limbs_[i];
        for (int i = 0; i < words; ++i) limbs_[i] = 0;
        used_ += words;
    }

    friend int compare(const Wide& a, const Wide& b) {
        // More limbs in use means a larger number only because the top one is nonzero.
        if (a.used_ != b.used_) return a.used_ < b.used_ ? -1 : 1;
        for (int i = a.used_ - 1; i >= 0; --i) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    void grow(std::uint64_t top) {
        // Throwing keeps a lost carry from passing as a valid comparison.
        if (used_ == 4) throw std::logic_error("256-bit product overflowed");
        limbs_[used_++] = top;
    }

    std::array<std::uint64_t, 4> limbs_;
    int used_;  // limbs in use; the top one is nonzero
};

// factor * 2^pow2 * 5^pow5
struct Term {
    std::uint64_t factor;
    int pow2;
    int pow5;
};

// log2 of a term to within two: the bit length of the factor, and log2(5) as 2.321928.
long log2_estimate(const Term& t) {
    // The bit length exceeds log2 by at most one, and the division truncates by less than one. For
    // 5^10 this gives 1 + 0 + 23 = 24, against a true 23.2.
    return std::bit_width(t.factor) + t.pow2 + t.pow5 * 2'321'928L / 1'000'000;
}

// Both powers must be nonnegative, which `compare_terms` ensures by moving each surplus power to
// the side where it is positive.
Wide wide_value(const Term& t) {
    Wide w(t.factor);
    w.multiply_by_power_of_five(t.pow5);
    w.shift_left(t.pow2);
    return w;
}

// The sign of a - b. The common powers cancel first; sides that lie more than 16 times apart
// are told apart by their logarithms, the rest exactly.
int compare_terms(const Term& a, const Term& b) {
    // To compare 10^-3 with 2^-10, d2 is 7 and d5 is -3, so the left side becomes 2^7 = 128 and
    // the right side 5^3 = 125. Multiplying both sides by the same positive powers keeps the sign
    // and leaves only integers.
    const int d2 = a.pow2 - b.pow2;
    const int d5 = a.pow5 - b.pow5;
    const Term left{a.factor, std::max(d2, 0), std::max(d5, 0)};
    const Term right{b.factor, std::max(-d2, 0), std::max(-d5, 0)};
    const long gap = log2_estimate(left) - log2_estimate(right);
    // Each estimate is off by about one at most, so a gap beyond 4 settles the sign and spares
    // building very large products.
    if (gap > 4) return 1;
    if (gap < -4) return -1;
    return compare(wide_value(left), wide_value(right));
}

struct ReadBack {
    bool negative;
    std::uint64_t digits;  // D, without trailing zeros
    int exponent;          // e
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The exponent part "E+dd" or "E-dd" from position i on; nullopt if malformed.
std::optional<int> read_exponent(std::string_view text, std::size_t i) {
    if (i + 3 > text.size() || text[i] != 'E' || (text[i + 1] != '+' && text[i + 1] != '-')) return std::nullopt;
    int value = 0;
    std::size_t j = i + 2;
    // The bound on value prevents int overflow. A longer run of digits stops the loop before the
    // end of the text, and the next test then refuses it.
    for (; j < text.size() && is_digit(text[j]) && value < 1000; ++j) value = value * 10 + (text[j] - '0');
    if (j != text.size() || j - (i + 2) < 2) return std::nullopt;
    return text[i + 1] == '-' ? -value : value;
}

// Reads the sign and D * 10^e back from a formatted number; nullopt if it is no such text.
std::optional<ReadBack> read_back(std::string_view text) {
    if (text.size() < 2 || (text[0] != ' ' && text[0] != '-')) return std::nullopt;
    ReadBack r{text[0] == '-', 0, 0};
    bool point = false;
    int digits_seen = 0;
    int significant = 0;
    std::size_t i = 1;
    for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        ++digits_seen;
        // Zeros after the point count here although they are not significant: " .0125" gives D =
        // 125 and e = -4.
        if (point) --r.exponent;
        if (r.digits == 0 && text[i] == '0') continue;
        // Nine digits keep D far from overflow while still letting `format_check_failure` report
        // an eight-digit text with its own message.
        if (++significant > 9) return std::nullopt;
        r.digits = r.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (digits_seen == 0) return std::nullopt;
    if (i < text.size()) {
        const std::optional<int> exponent = read_exponent(text, i);
        if (!exponent) return std::nullopt;
        r.exponent += *exponent;
    }
    // Zero has one form, D = 0 and e = 0, however many zeros were written, so `format_body`
    // rebuilds it as "0".
    if (r.digits == 0) r.exponent = 0;
    // Trailing zeros move into the exponent, as `format_body` expects: "1500" becomes 15 and 2.
    while (r.digits != 0 && r.digits % 10 == 0) {
        r.digits /= 10;
        ++r.exponent;
    }
    return r;
}

// Whether D * 10^e is the seven-digit rounding of m * 2^e2, half up.
std::optional<std::string> rounding_failure(Binary v, std::uint32_t d, int e) {
    // Returns nullopt when the rounding is right, otherwise the reason it is not. D must be
    // nonzero with at most seven digits. For D = 125 and e = -4, lead is -2.
    const int n = digit_count(d);
    const int lead = e + n - 1;  // K: the power of ten of the leading digit
    // Besides rejecting impossible exponents, this bounds the powers that the 256-bit comparison
    // has to hold.
    if (lead < -47 || lead > 40) return "exponent out of the single-precision range";
    std::uint64_t r = d;  // R = D * 10^(7 - n), seven digits
    for (int i = n; i < 7; ++i) r *= 10;
    const int grid = lead - 6;
    // Both sides are doubled so that the bounds R - 1/2 and R + 1/2 become the integers 2R - 1 and
    // 2R + 1.
    const Term twice_value{v.m, v.e2 + 1, 0};
    if (compare_terms(Term{1, lead, lead}, Term{v.m, v.e2, 0}) <= 0) {
        // 10^K <= v: v must lie in [R - 1/2, R + 1/2) * 10^(K - 6).
        if (compare_terms(Term{2 * r - 1, grid, grid}, twice_value) > 0) return "digits too large";
        // Equality fails here but passes in the lower test: a value exactly halfway belongs to the
        // larger R.
        if (compare_terms(twice_value, Term{2 * r + 1, grid, grid}) >= 0) return "digits too small";
        return std::nullopt;
    }
    // v < 10^K: only a carry out of the leading digit gives 10^K, from v >= 9999999.5 * 10^(K - 7).
    if (d != 1) return "leading digit's power of ten above the value";
    // The seven-digit grid is ten times finer below 10^K, hence grid - 1. For the text "1" the
    // value must be at least 0.99999995.
    if (compare_terms(Term{2 * 10'000'000 - 1, grid - 1, grid - 1}, twice_value) > 0) return "carried without cause";
    return std::nullopt;
}

// ---- The decimal entry ---------------------------------------------------------------------

constexpr int USED_DIGITS = 18;
// Beyond this decimal order the value is surely zero or surely an Overflow.
constexpr int DECISIVE_ORDER = 400;

void trim_spaces(std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The digits after the eighteenth significant one become zeros.
std::string used_digits(std::string digits) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    // Digits are zeroed, not cut off, because the length of the string still carries the
    // magnitude.
    for (std::size_t i = first + USED_DIGITS; i < digits.size(); ++i) digits[i] = '0';
    return digits.substr(first);
}

// A negative zero compares equal to 0 and is replaced by +0, so "-0" and negative underflow both
// give +0.
DecimalEntryResult ok(float value) { return {DecimalEntryResult::Status::Ok, value == 0 ? 0.0F : value}; }

DecimalEntryResult overflow() { return {DecimalEntryResult::Status::Overflow, 0.0F}; }

// The sign, the used digits and the power of ten of the last one give the value.
DecimalEntryResult exact_decimal(bool negative, const std::string& digits, long power) {
    if (digits == "0") return ok(0.0F);
    // The value lies in [10^(order - 1), 10^order): "125" with power -2 has order 1. Deciding
    // extreme orders here avoids raising ten to a power in the millions.
    const long order = power + static_cast<long>(digits.size());
    if (order > DECISIVE_ORDER) return overflow();
    if (order < -DECISIVE_ORDER) return ok(0.0F);
    mpz_class ten_power;
    mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(power >= 0 ? power : -power));
    mpq_class exact{mpz_class(digits)};
    exact = power >= 0 ? mpq_class(exact * ten_power) : mpq_class(exact / ten_power);
    exact.canonicalize();
    if (negative) exact = -exact;
    // The two roundings, to double and then to single, are part of the result. A value slightly
    // above 1 + 2^-24 can become exactly that tie as a double and then go to 1, where one direct
    // rounding would go up.
    const std::optional<double> as_double = round_to_double(exact);
    if (!as_double) return overflow();
    const ExactSingle single = round_to_single(mpq_class(*as_double));
    if (single.overflow) return overflow();
    return ok(single.value);
}

long typed_exponent(const std::string& sign, const std::string& digits) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    // Leading zeros do not count towards the six digits. The cap keeps `std::stol` in range and is
    // still far beyond `DECISIVE_ORDER`. Missing digits, as in "1E", have already given 0.
    const long magnitude = digits.size() - first > 6 ? 10'000'000L : std::stol(digits.substr(first));
    return sign == "-" ? -magnitude : magnitude;
}

}  // namespace

// Writes digits * 10^exponent without a sign; digits should carry no trailing zeros, except for
// zero itself as 0 and 0. Both the formatter and the check use it, so they share one layout.
std::string format_body(std::uint32_t digits, int exponent) {
    const std::string d = std::to_string(digits);
    const int n = static_cast<int>(d.size());
    std::string body;
    // The last condition allows at most seven digits before the point. 15 and 2 give "1500", 125
    // and -2 give "1.25", 125 and -4 give ".0125", while 1 and 7 fall through to "1E+07".
    if (exponent >= -7 && exponent <= 7 && exponent + n <= 7) {
        const int before_point = n + exponent;
        if (exponent >= 0) return body.append(d).append(static_cast<std::size_t>(exponent), '0');
        if (before_point >= 1) return body.append(d, 0, before_point).append(".").append(d, before_point);
        return body.append(".").append(static_cast<std::size_t>(-before_point), '0').append(d);
    }
    const int x = exponent + n - 1;
    const int magnitude = x >= 0 ? x : -x;
    body.append(d, 0, 1);
    if (n > 1) body.append(".").append(d, 1);
    body.append(x >= 0 ? "E+" : "E-");
    if (magnitude < 10) body.push_back('0');
    return body.append(std::to_string(magnitude));
}

std::string format_number_reference(float value) {
    if (!std::isfinite(value)) throw std::invalid_argument("format_number_reference: not finite");
    if (value == 0) return " 0";
    const std::string sign = std::signbit(value) ? "-" : " ";
    Expansion x = expand(binary_magnitude(value));
    std::string seven = x.digits.substr(0, 7);
    // A short expansion such as "5" is padded to "5000000", so that lead - 6 is the exponent of
    // the last digit in each case.
    seven.resize(7, '0');
    auto digits = static_cast<std::uint32_t>(std::stoul(seven));
    // The eighth digit alone decides half up, because the expansion is exact: 5 or more there
    // means at least half a unit.
    if (x.digits.size() > 7 && x.digits[7] >= '5') ++digits;
    // 9999999 rounded up needs an eighth digit, so it becomes 1000000 with the next power of ten.
    if (digits == 10'000'000) {
        digits = 1'000'000;
        ++x.lead;
    }
    int exponent = x.lead - 6;
    // For 1.25 this turns 1250000 and -6 into 125 and -2. It ends because digits is nonzero.
    for (; digits % 10 == 0; digits /= 10) ++exponent;
    return sign + format_body(digits, exponent);
}

std::optional<std::string> format_check_failure(float value, std::string_view text) {
    if (!std::isfinite(value)) return "not a finite value";
    const std::optional<ReadBack> read = read_back(text);
    if (!read) return "not a number text";
    if (read->digits > 9'999'999) return "more than seven digits";
    const auto digits = static_cast<std::uint32_t>(read->digits);
    // Writing the digits again and comparing catches a right value in a wrong layout, such as "
    // 0.5" for " .5". The first character is left out and checked next.
    if (text.substr(1) != format_body(digits, read->exponent)) return "not written by the text rules";
    // -0 is not below zero, so it needs the leading space just like +0.
    if (read->negative != (value < 0)) return "wrong sign position";
    if (value == 0) return digits == 0 ? std::nullopt : std::optional<std::string>("zero written as nonzero");
    if (digits == 0) return "nonzero written as zero";
    return rounding_failure(binary_magnitude(value), digits, read->exponent);
}

std::optional<double> round_to_double(const mpq_class& exact) {
    const mpq_class magnitude = abs(exact);
    mpq_class limit(1);  // 2^1024: rounding this far or beyond is an overflow
    mpq_mul_2exp(limit.get_mpq_t(), limit.get_mpq_t(), 1024);
    if (magnitude >= limit) return std::nullopt;
    const double below = magnitude.get_d();  // truncated: below <= magnitude < above
    const bool at_top = below == std::numeric_limits<double>::max();
    // Above the largest double, `std::nextafter` would give infinity, which no rational can hold,
    // so 2^1024 stands in as the upper neighbour.
    const mpq_class above = at_top ? limit : mpq_class(std::nextafter(below, INFINITY));
    // The midpoint test only works if the value lies between these neighbours, so the truncation
    // of `get_d` is verified on each call.
    if (mpq_class(below) > magnitude || magnitude >= above) throw std::logic_error("mpq_get_d did not truncate");
    const mpq_class midpoint = (mpq_class(below) + above) / 2;
    bool up = magnitude > midpoint;
    // Neighbouring doubles have consecutive bit patterns, so an odd lower one means the upper one
    // is even. The largest double is odd, and a tie there therefore overflows.
    if (magnitude == midpoint) up = (std::bit_cast<std::uint64_t>(below) & 1) != 0;  // ties to even
    if (up && at_top) return std::nullopt;
    const double rounded = up ? std::nextafter(below, INFINITY) : below;
    return sgn(exact) < 0 ? -rounded : rounded;
}

DecimalEntryResult parse_decimal_entry_reference(std::string_view entry) {
    using Status = DecimalEntryResult::Status;
    std::string text(entry);
    trim_spaces(text);
    if (text.empty()) return ok(0.0F);
    // These forms are left to the caller as NotChecked, before any decimal rule can reject them.
    if (text.front() == '&' || text.back() == '%' || text.back() == '&') return {Status::NotChecked, 0.0F};
    if (text.back() == '!' || text.back() == '#') {
        text.pop_back();
        // "12!" goes on as "12", but "12 !" is refused. This must come before inner spaces are
        // removed, which would hide the gap.
        if (!text.empty() && text.back() == ' ') return {Status::RedoFromStart, 0.0F};  // mark apart
    }
    std::string packed;
    std::copy_if(text.begin(), text.end(), std::back_inserter(packed), [](char c) { return c != ' '; });
    // Each part may be empty, so "+", "." and "E5" match and read as zero. Spaces are already
    // gone, so "1 2" is read as 12.
    static const std::regex DECIMAL(R"(([+-]?)([0-9]*)(?:\.([0-9]*))?(?:[EeDd]([+-]?)([0-9]*))?)");
    std::smatch part;
    if (!std::regex_match(packed, part, DECIMAL)) return {Status::RedoFromStart, 0.0F};
    const std::string whole = part[2].str();
    const std::string fraction = part[3].str();
    const std::string digits = used_digits(whole + fraction);
    // Joining whole and fraction moves the point right by the fraction's length: "1.25E3" gives
    // digits "125" and power 3 - 2 = 1, which is 1250.
    const long power = typed_exponent(part[4].str(), part[5].str()) - static_cast<long>(fraction.size());
    return exact_decimal(part[1].str() == "-", digits, power);
}

}  // namespace zandrel::reference
