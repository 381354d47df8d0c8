// The folder zandrel.exe was started from, and the program's data files there.
#pragma once

#include <string>
#include <string_view>

#include "platform/program_files.hpp"

namespace zandrel {

// The folder of zandrel.exe, with its trailing backslash; empty when it cannot be had.
std::wstring program_folder();

// Command lines and paths in the system's ANSI code page, as the interpreter's own arguments are.
std::wstring widen(std::string_view text);
bool is_regular_file(const std::wstring& path);

// The program's data files on Windows: `name` when the current directory has it (Windows matches
// names in any case), else the copy beside zandrel.exe as a command line's word of at most `room`
// characters where one fits (command_line_path); no word when the copy's path cannot be passed.
class InstalledProgramFiles final : public ProgramFiles {
public:
    ProgramFile locate(std::string_view name, std::size_t room) override;
};

}  // namespace zandrel
