// Seeded scripts of mixed entries for redirected runs through the menu and both conversion screens,
// with what the model says they must leave behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/conversion_model.hpp"

namespace zandrel::e2e {

// How the lines of a script end.
enum class LineEnds { Lf, CrLf, Mixed };

// The entries of a script and the model run over them.
struct EntryScript {
    std::vector<std::string> lines;
    model::Session session;

    // The script as bytes: every line ends, the last one too.
    std::string bytes(LineEnds ends, std::uint64_t seed = 1) const {
        std::mt19937_64 rng(seed);
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out += lines[i];
            out += line_end(ends, rng, i + 1 < lines.size() ? lines[i + 1] : std::string_view("x"));
        }
        return out;
    }

private:
    // A lone CR is an Enter too, but CR before an empty line that ends in LF would read as one
    // CR LF: a lone CR is used only before a line that has text.
    static std::string_view line_end(LineEnds ends, std::mt19937_64& rng, std::string_view next) {
        if (ends == LineEnds::Lf) return "\n";
        if (ends == LineEnds::CrLf) return "\r\n";
        switch (rng() % 3) {
        case 0: return "\n";
        case 1: return "\r\n";
        default: return next.empty() ? "\r\n" : "\r";
        }
    }
};

// Writes mixed entries: decimal, exponent, other bases, type marks, spaces inside numbers,
// values out of range, refused entries, empty entries, returns to the menu and menu replies.
class EntryScriptGenerator {
public:
    explicit EntryScriptGenerator(std::uint64_t seed) : rng_(seed) {}

    // About `count` entries, then whatever it takes to leave the run waiting at `ending`.
    EntryScript generate(std::size_t count, model::Place ending) {
        using model::Place;
        while (script_.lines.size() < count) next_entry();
        if (ending == Place::Menu) {
            if (at() != Place::Menu) put(".1");
        } else if (ending == Place::Value) {
            if (at() == Place::Msb || at() == Place::Lsb) put("0.1");
            if (at() == Place::Menu) put("d");
        } else {
            if (at() == Place::Value) put("1E-1");
            if (at() == Place::Menu) put("a");
            if (at() != ending) put("64");  // an MSB leads to the LSB prompt, an LSB back to the MSB
        }
        return script_;
    }

private:
    using Place = model::Place;

    Place at() const { return script_.session.place(); }

    void put(std::string entry) {
        script_.session.enter(entry);
        script_.lines.push_back(std::move(entry));
    }

    void next_entry() {
        if (script_.session.place() == Place::Menu) return put(menu_reply());
        // About forty entries on a screen before going back to the menu.
        if (chance(1, 40)) return put(pick(SENTINELS));
        put(number_entry(script_.session.place()));
    }

    // Mostly a screen's letter, sometimes a reply that only draws the menu again.
    std::string menu_reply() {
        static const std::vector<std::string> valid = {"d", "D", "a", "A", "  d", "a  ", "\"D\"", " \"a\" "};
        static const std::vector<std::string> other = {"x", "", "dd", "D,A", " , ", "z", "\"d\"x"};
        return chance(6, 7) ? pick(valid) : pick(other);
    }

    std::string number_entry(Place place) {
        const int roll = uniform(0, 99);
        if (roll < 30) return plain_integer(place);
        if (roll < 40) return fraction();
        if (roll < 48) return exponent();
        if (roll < 53) return hexadecimal();
        if (roll < 57) return octal();
        if (roll < 64) return marked();
        if (roll < 71) return with_spaces(chance(1, 2) ? plain_integer(place) : fraction());
        if (roll < 76) return out_of_range(place);
        if (roll < 83) return pick(REFUSED);
        if (roll < 86) return pick(EMPTY);
        if (roll < 89) return pick(TINY);
        if (roll < 92) return pick(NEAR_SENTINEL);
        if (roll < 95) return long_digits();
        return wide_integer();
    }

    std::string plain_integer(Place place) {
        const long n = place == Place::Value ? uniform(-8192, 8191) : uniform(0, 127);
        const std::string sign = n >= 0 && chance(1, 8) ? "+" : "";
        return sign + std::to_string(n);
    }
    std::string wide_integer() { return std::to_string(uniform(-3'000'000, 3'000'000)); }

    std::string fraction() {
        const double x = static_cast<double>(uniform(-900'000, 900'000)) / 100.0 + unit();
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(uniform(1, 6)), x);
        std::string s = text;
        if (chance(1, 2)) {
            if (s.starts_with("0.")) s.erase(0, 1);
            if (s.starts_with("-0.")) s.erase(1, 1);
        }
        return s;
    }

    std::string exponent() {
        std::string mantissa = std::to_string(uniform(1, 9999));
        if (chance(1, 2)) mantissa.insert(static_cast<std::size_t>(uniform(0, static_cast<long>(mantissa.size()))), ".");
        if (chance(1, 4)) mantissa.insert(0, "-");
        const std::string letter(1, "EeDd"[uniform(0, 3)]);
        const long power = uniform(-6, 9);
        std::string sign = power < 0 ? "-" : (chance(1, 3) ? "+" : "");
        std::string digits = std::to_string(power < 0 ? -power : power);
        if (chance(1, 10)) {  // an exponent without digits counts as 0
            sign.clear();
            digits.clear();
        }
        return mantissa + letter + sign + digits;
    }

    std::string hexadecimal() {
        const std::uint32_t value = chance(2, 3) ? static_cast<std::uint32_t>(uniform(0, 0xFFFF))
                                                 : static_cast<std::uint32_t>(rng_());
        char digits[16];
        std::snprintf(digits, sizeof digits, chance(1, 2) ? "%X" : "%x", value);
        return std::string(chance(1, 2) ? "&H" : "&h") + digits + mark();
    }

    std::string octal() {
        const std::uint32_t value = chance(2, 3) ? static_cast<std::uint32_t>(uniform(0, 0xFFFF))
                                                 : static_cast<std::uint32_t>(rng_());
        char digits[16];
        std::snprintf(digits, sizeof digits, "%o", value);
        static const std::vector<std::string> prefixes = {"&O", "&o", "&"};
        return pick(prefixes) + digits + mark();
    }

    std::string mark() {
        static const std::vector<std::string> marks = {"", "", "", "%", "&", "!", "#"};
        return pick(marks);
    }

    // Type marks on decimal numbers: most satisfy their mark, some break it.
    std::string marked() {
        switch (uniform(0, 5)) {
        case 0: return std::to_string(uniform(-40'000, 40'000)) + "%";
        case 1: return std::to_string(uniform(-3'000'000'000L, 3'000'000'000L)) + "&";
        case 2: return fraction() + "!";
        case 3: return plain_integer(Place::Value) + "#";
        case 4: return exponent() + (chance(1, 2) ? "!" : "#");
        default: return fraction() + (chance(1, 2) ? "%" : "&");
        }
    }

    // Spaces between the characters of a number, and around it.
    std::string with_spaces(std::string number) {
        std::string out = chance(1, 2) ? " " : "";
        for (std::size_t i = 0; i < number.size(); ++i) {
            out += number[i];
            if (i + 1 < number.size() && chance(1, 3)) out += std::string(static_cast<std::size_t>(uniform(1, 2)), ' ');
        }
        if (chance(1, 2)) out += "  ";
        return out;
    }

    std::string out_of_range(Place place) {
        static const std::vector<std::string> values = {"3E9", "-3E9", "2147475456", "-2147492096",
                                                        "1E10", "&H7FFFFFFF", "4294967296", "-1.5E12"};
        static const std::vector<std::string> bytes = {"1E37", "3E36", "-1E37", "2.7E36", "3.4E38"};
        return place == Place::Value ? pick(values) : pick(bytes);
    }

    // More than eighteen significant digits, with a point somewhere.
    std::string long_digits() {
        std::string digits = std::to_string(uniform(1, 9));
        const long length = uniform(19, 26);
        while (static_cast<long>(digits.size()) < length) digits += static_cast<char>('0' + uniform(0, 9));
        digits.insert(static_cast<std::size_t>(uniform(0, 8)), ".");
        return chance(1, 3) ? "-" + digits : digits;
    }

    bool chance(int in, int of) { return uniform(0, of - 1) < in; }
    long uniform(long low, long high) { return std::uniform_int_distribution<long>(low, high)(rng_); }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
    const std::string& pick(const std::vector<std::string>& from) {
        return from[static_cast<std::size_t>(uniform(0, static_cast<long>(from.size()) - 1))];
    }

    // Entries that read as the single nearest to 0.1.
    inline static const std::vector<std::string> SENTINELS = {
        ".1", "0.1", "0.10", "+.1", " .1 ", "0 . 1", "1E-1", "1e-1", "1D-1", "100E-3", ".1!", ".1#",
        "0.1000000", "0.100000005", "0.0999999978"};
    // Entries that prompt_number refuses and asks for again.
    inline static const std::vector<std::string> REFUSED = {
        "abc", "1.2.3", "1.5%", "1E39", "100,5", "64x", "&H1G", "40000%", "2.5&", "-4E38", "1E400",
        "&O8", "1e+-2", "1 .2 .3", "--1", "12 %", "&H 10", ".1,"};
    inline static const std::vector<std::string> EMPTY = {"", "   ", " ", "."};
    inline static const std::vector<std::string> TINY = {"1E-50", "-1E-60", "1D-99", "E5", "D", "-"};
    inline static const std::vector<std::string> NEAR_SENTINEL = {"-.1", "0.10000001", "0.1000000053",
                                                                  "0.0999999977"};

    std::mt19937_64 rng_;
    EntryScript script_;
};

}  // namespace zandrel::e2e
