// Run-time errors: the numbered failures a step of the program can raise.
#pragma once

#include <exception>
#include <string_view>

namespace zandrel {

enum class ErrorCode : int {
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    TypeMismatch = 13,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    TooManyFiles = 67,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The message the fatal error report shows for a code, e.g. "Overflow".
std::string_view error_message(ErrorCode code) noexcept;

// Raising one abandons the current operation; where it lands decides what follows.
class RunTimeError : public std::exception {
public:
    explicit RunTimeError(ErrorCode code) noexcept : code_(code) {}
    ErrorCode code() const noexcept { return code_; }
    int number() const noexcept { return static_cast<int>(code_); }
    const char* what() const noexcept override { return error_message(code_).data(); }

private:
    ErrorCode code_;
};

}  // namespace zandrel
