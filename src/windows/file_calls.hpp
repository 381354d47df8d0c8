// The names the results file's calls use that Windows lacks: open flags it ignores and error
// numbers the Windows calls report. The calls themselves are in windows/file_calls.cpp.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

// The Windows file_calls open every file alike (read and write, shared, never inherited), so
// these flags only have to exist. O_DIRECTORY asks for a directory, which is never opened.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0x100000
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x200000
#endif

// Error numbers for Windows failures that the C library has no name for.
#ifndef EDQUOT
#define EDQUOT 1122
#endif
#ifndef ENOMEDIUM
#define ENOMEDIUM 1123
#endif
#ifndef EMEDIUMTYPE
#define EMEDIUMTYPE 1124
#endif

namespace zandrel {

// The errno value for a Win32 error code (GetLastError), as the results file's table expects it.
int errno_for_windows_error(unsigned long error);

}  // namespace zandrel
