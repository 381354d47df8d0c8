// The screens' fixed texts that the end-to-end tests look for, one constant each for every test
// (also the Windows console driver's): no system headers here.
#pragma once

#include <string_view>

namespace zandrel::e2e {

// The prompts as they stand on the screen, the "? " behind the question included.
inline constexpr std::string_view MENU_PROMPT = "Select option [D,A,R,H,Q]? ";
inline constexpr std::string_view VALUE_PROMPT = "Enter actual NRPN value (or .1 to return to the main menu)? ";
inline constexpr std::string_view MSB_PROMPT = "Enter Data Entry MSB # (or .1 to return to the main menu)? ";
inline constexpr std::string_view LSB_PROMPT = "Enter Data Entry LSB # (or .1 to return to the main menu)? ";
inline constexpr std::string_view VIEWER_PROMPT = "Select option [M,W,R]? ";

inline constexpr std::string_view PRESS_ANY_KEY = "Press any key to continue...";
// The end-of-program notice after a fatal error or a break.
inline constexpr std::string_view END_NOTICE = "Hit any key to return to system";

// A prompt without the "? " behind its question.
constexpr std::string_view question_of(std::string_view prompt) { return prompt.substr(0, prompt.size() - 2); }

}  // namespace zandrel::e2e
