// A model of a redirected run through the menu and the two conversion screens, built on the exact
// references alone: what RESULTS.TXT and standard output must hold after a script of entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/screen_texts.hpp"
#include "reference/arithmetic_reference.hpp"
#include "reference/number_reference.hpp"

namespace zandrel::e2e::model {

inline constexpr std::string_view FATAL_END_OF_INPUT = "Input past end of file in line ";

// What a number entry reads as.
enum class Reading { Number, RedoFromStart, Overflow, TypeMismatch };

struct EntryReading {
    Reading kind = Reading::Number;
    float value = 0.0F;
};

namespace detail {

inline std::string_view trim_leading_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

inline std::string_view trim_trailing_spaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

inline bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

inline int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

inline float exact_integer_single(std::int64_t n) {
    return reference::round_to_single(mpq_class(mpz_class(std::to_string(n)))).value;
}

// "&H..", "&O.." or "&.." with an optional mark; `body` starts behind the "&".
inline EntryReading read_other_base(std::string_view body) {
    int base = 8;
    if (!body.empty() && (body.front() == 'H' || body.front() == 'h')) {
        base = 16;
        body.remove_prefix(1);
    } else if (!body.empty() && (body.front() == 'O' || body.front() == 'o')) {
        body.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    std::size_t used = 0;
    while (used < body.size() && digit_value(body[used]) < base) {
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(body[used]));
        if (magnitude > 0xFFFF'FFFFu) return {Reading::Overflow};
        ++used;
    }
    std::string_view rest = body.substr(used);
    char mark = 0;
    if (!rest.empty() && (rest.front() == '%' || rest.front() == '&' || rest.front() == '!' || rest.front() == '#')) {
        mark = rest.front();
        rest.remove_prefix(1);
    }
    if (!trim_leading_spaces(rest).empty()) return {Reading::RedoFromStart};
    const std::int64_t n = magnitude <= 0xFFFFu ? static_cast<std::int16_t>(magnitude)
                                                : static_cast<std::int32_t>(magnitude);
    if (mark == '%' && (n < -32768 || n > 32767)) return {Reading::TypeMismatch};
    return {Reading::Number, exact_integer_single(n)};
}

// A decimal entry that ends in "%" or "&": a whole number without point or exponent in range.
inline EntryReading read_integer_marked(std::string_view number, char mark) {
    if (number.empty() || number.back() == ' ') return {Reading::RedoFromStart};  // the mark stands apart
    const bool negative = !number.empty() && number.front() == '-';
    std::string_view digits = number;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (!all_digits(digits)) {
        // Otherwise a number in decimal form with a point or an exponent breaks the mark.
        const auto as_decimal = reference::parse_decimal_entry_reference(number);
        if (as_decimal.status == reference::DecimalEntryResult::Status::Ok) return {Reading::TypeMismatch};
        return {Reading::RedoFromStart};
    }
    const mpz_class magnitude{std::string(digits)};
    const mpz_class n = negative ? mpz_class(-magnitude) : magnitude;
    const long low = mark == '%' ? -32768L : -2147483648L;
    const long high = mark == '%' ? 32767L : 2147483647L;
    if (n < low || n > high) return {Reading::TypeMismatch};
    return {Reading::Number, exact_integer_single(n.get_si())};
}

}  // namespace detail

// The number that prompt_number gives for `entry`, or why it asks again.
inline EntryReading read_number_entry(std::string_view entry) {
    using detail::trim_leading_spaces;
    using detail::trim_trailing_spaces;
    const std::string_view text = trim_trailing_spaces(trim_leading_spaces(entry));
    if (text.empty()) return {Reading::Number, 0.0F};
    if (text.front() == '&') return detail::read_other_base(text.substr(1));
    if (text.back() == '%' || text.back() == '&') {
        return detail::read_integer_marked(text.substr(0, text.size() - 1), text.back());
    }
    const auto decimal = reference::parse_decimal_entry_reference(text);
    switch (decimal.status) {
    case reference::DecimalEntryResult::Status::Ok: return {Reading::Number, decimal.value};
    case reference::DecimalEntryResult::Status::Overflow: return {Reading::Overflow};
    default: return {Reading::RedoFromStart};
    }
}

// The text that prompt_line gives for `entry`; nullopt when it asks again.
inline std::optional<std::string> read_text_entry(std::string_view entry) {
    std::string_view text = detail::trim_leading_spaces(entry);
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        const std::size_t close = text.find('"');
        if (close == std::string_view::npos) return std::string(text);
        if (!detail::trim_leading_spaces(text.substr(close + 1)).empty()) return std::nullopt;
        return std::string(text.substr(0, close));
    }
    if (text.find(',') != std::string_view::npos) return std::nullopt;
    return std::string(detail::trim_trailing_spaces(text));
}

inline bool is_return_sentinel(float value) { return reference::bits_of(value) == reference::bits_of(0.1F); }

// One record as the results log writes it: three labelled lines and an empty one, CR LF each.
inline std::string record_text(float value, float msb, float lsb) {
    std::string text;
    text += "Actual NRPN Value =" + reference::format_number_reference(value) + " \r\n";
    text += "Data Entry MSB # =" + reference::format_number_reference(msb) + " \r\n";
    text += "Data Entry LSB # =" + reference::format_number_reference(lsb) + " \r\n";
    text += "\r\n";
    return text;
}

// Where the run stands: which prompt waits for the next entry.
enum class Place { Menu, Value, Msb, Lsb };

// The run as the entries of a redirected standard input drive it, one entry (line) at a time.
class Session {
public:
    Session() { ask(); }

    // Takes one entry at the prompt that waits.
    void enter(std::string_view entry) {
        standard_output_ += entry;
        ++entries_;
        switch (place_) {
        case Place::Menu: menu_reply(entry); break;
        case Place::Value: value_reply(entry); break;
        case Place::Msb: msb_reply(entry); break;
        case Place::Lsb: lsb_reply(entry); break;
        }
    }

    Place place() const { return place_; }
    const std::vector<std::string>& records() const { return records_; }
    std::string results_file() const {
        std::string all;
        for (const auto& r : records_) all += r;
        return all;
    }
    // Standard output up to the prompt that meets the end of the input.
    const std::string& standard_output() const { return standard_output_; }
    // The line number the fatal report quotes when the input ends at the waiting prompt.
    int end_of_input_line() const {
        switch (place_) {
        case Place::Menu: return 10;
        case Place::Value: return 25;
        default: return 35;
        }
    }
    int restarts() const { return restarts_; }
    int refusals() const { return refusals_; }
    int returns_to_menu() const { return returns_; }
    int entries() const { return entries_; }
    // The reading of the last number entry (for the generator's bookkeeping).
    const EntryReading& last_reading() const { return last_; }

private:
    std::string_view prompt() const {
        switch (place_) {
        case Place::Menu: return MENU_PROMPT;
        case Place::Value: return VALUE_PROMPT;
        case Place::Msb: return MSB_PROMPT;
        case Place::Lsb: return LSB_PROMPT;
        }
        return {};
    }
    void ask() { standard_output_ += prompt(); }
    void go(Place place) {
        place_ = place;
        ask();
    }

    void menu_reply(std::string_view entry) {
        const auto text = read_text_entry(entry);
        if (!text) return refuse("");
        if (*text == "d" || *text == "D") return go(Place::Value);
        if (*text == "a" || *text == "A") return go(Place::Msb);
        go(Place::Menu);  // any other reply draws the menu again
    }

    // Reads a number; false when the prompt asks again.
    bool read(std::string_view entry) {
        last_ = read_number_entry(entry);
        switch (last_.kind) {
        case Reading::Number: return true;
        case Reading::RedoFromStart: refuse(""); return false;
        case Reading::Overflow: refuse("Overflow"); return false;
        case Reading::TypeMismatch: refuse("Type mismatch"); return false;
        }
        return false;
    }
    void refuse(std::string_view message) {
        ++refusals_;
        standard_output_ += "\n";
        if (!message.empty()) {
            standard_output_ += message;
            standard_output_ += "\n";
        }
        standard_output_ += "Redo from start\n";
        ask();
    }

    void value_reply(std::string_view entry) {
        if (!read(entry)) return;
        const float value = last_.value;
        if (is_return_sentinel(value)) return leave();
        const auto data = reference::value_to_data_entry(value);
        if (data.overflow) return restart(Place::Value);
        log(value, data.msb, data.lsb, Place::Value);
    }
    void msb_reply(std::string_view entry) {
        if (!read(entry)) return;
        if (is_return_sentinel(last_.value)) return leave();
        msb_ = last_.value;
        go(Place::Lsb);
    }
    void lsb_reply(std::string_view entry) {
        if (!read(entry)) return;
        const float lsb = last_.value;
        if (is_return_sentinel(lsb)) return leave();
        const auto value = reference::data_entry_to_value(msb_, lsb);
        if (value.overflow) return restart(Place::Msb);
        log(value.value, msb_, lsb, Place::Msb);
    }

    void leave() {
        ++returns_;
        go(Place::Menu);
    }
    void restart(Place first_prompt) {
        ++restarts_;
        go(first_prompt);
    }
    void log(float value, float msb, float lsb, Place next) {
        records_.push_back(record_text(value, msb, lsb));
        go(next);
    }

    Place place_ = Place::Menu;
    float msb_ = 0.0F;
    EntryReading last_;
    std::vector<std::string> records_;
    std::string standard_output_;
    int restarts_ = 0;
    int refusals_ = 0;
    int returns_ = 0;
    int entries_ = 0;
};

}  // namespace zandrel::e2e::model
