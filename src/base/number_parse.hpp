// Turning a typed entry into the result of a prompt: a text for prompt_line, a number for
// prompt_number, and the value that returns a conversion screen to the main menu.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// The single-precision value nearest to 0.1; typed at a conversion prompt it returns to the
// main menu. Entries compare equal to it exactly when their double-precision value lies strictly
// between 0.09999999776482582 and 0.10000000521540642.
inline constexpr float RETURN_SENTINEL = 0.1f;

// Leading spaces are skipped. A text in double quotes is taken as typed up to the closing quote,
// after which only spaces may follow (without a closing quote it is the rest of the entry);
// otherwise the text is the entry with its trailing spaces removed. nullopt ("Redo from start")
// for a comma outside quotes or anything but spaces after a closing quote.
std::optional<std::string> parse_text_entry(std::string_view entry);

struct NumberEntry {
    enum class Status { Ok, RedoFromStart, Overflow, TypeMismatch };
    Status status = Status::Ok;
    float value = 0.0f;  // meaningful for Ok only; zero is always +0
};

// A decimal number ("-8 192", ".1", "1E", "2.5D-3"; at most 18 significant digits, rounded
// exactly to double precision and then to single precision, ties to even) or a whole number in
// another base ("&H7F", "&O17", "&17"; 16-bit signed while the upper 16 bits are zero, else
// 32-bit signed; a value of more than 32 bits is an Overflow), an optional type mark ! # % &
// right behind it, and nothing but spaces after that. A syntax fault is checked first, then the
// type mark (a number too large to read breaks a % or & mark), then the range.
NumberEntry parse_number_entry(std::string_view entry);

}  // namespace zandrel
