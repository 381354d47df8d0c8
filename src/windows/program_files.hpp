// The folder zandrel.exe was started from.
#pragma once

#include <string>

namespace zandrel {

// The folder of zandrel.exe, with its trailing backslash; empty when it cannot be had.
std::wstring program_folder();

}  // namespace zandrel
