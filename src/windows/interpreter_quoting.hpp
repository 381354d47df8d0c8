// Command lines as cmd.exe reads them: the tail after /C, and a path as one word of a line, quoted
// by the interpreter's own rules and carried in the code page the command lines are in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// "/C ", then the line in double quotes: the interpreter takes off the first and the last double
// quote after /C and carries out what is between them as typed, quotes inside included.
std::wstring interpreter_tail(std::wstring_view command_line);

// A path as one word of a command line that cmd.exe carries out and whose program reads its
// arguments as the C runtime does: as it is when it holds nothing the interpreter treats
// specially (a blank or one of &()[]{}^=;!'+,`~), else in double quotes, inside which those have
// no meaning, with the backslashes before the closing quote doubled. Nothing when it cannot be
// passed: a double quote or a control character (a tab included), or two percent signs (cmd.exe expands
// %NAME% between them, inside quotes too).
std::optional<std::wstring> interpreter_word(std::wstring_view path);

// The path as the program's command lines carry it (they are in the system's ANSI code page):
// its word when that fits in `room` characters; else the word of its short (8.3) form when the
// full one is too long or cannot be passed (the code page lacks one of its characters) and the
// short one is shorter or the only one; else the full path's word, too long as it is; nothing when
// neither can be passed.
std::optional<std::string> command_line_path(const std::wstring& path, std::size_t room);

}  // namespace zandrel
