// The programs Zandrel supplies for its command lines where the system has none of its own
// (EDIT.COM on 64-bit Windows): a folder beside zandrel.exe, appended to the PATH of the
// interpreter's environment, so that a program the system has is found first.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// The folder's name beside zandrel.exe.
inline constexpr std::wstring_view SUPPLIED_PROGRAMS_FOLDER = L"tools";

// `block` (NAME=value entries, each ended by a NUL, the block by one more) with `folder` at the
// end of its PATH entry (the name in any case, as Windows matches it), or with a PATH entry of
// `folder` alone put in its sorted place where there is none. Entries keep their order.
std::wstring environment_with_path_appended(std::wstring_view block, std::wstring_view folder);

// The supplied programs' folder beside zandrel.exe; empty when there is no such folder.
std::wstring supplied_programs_folder();

// The program's environment with the supplied programs' folder appended to PATH, for
// CreateProcessW with CREATE_UNICODE_ENVIRONMENT; empty (inherit the environment as it is) when
// there is no such folder.
std::wstring interpreter_environment();

}  // namespace zandrel
