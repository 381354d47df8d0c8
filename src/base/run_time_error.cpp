// Messages of the run-time errors.
#include "base/run_time_error.hpp"

namespace zandrel {

// RunTimeError::what() hands out data() of this view as a C string, so each result must be a
// null-terminated literal, not a slice or a temporary.
std::string_view error_message(ErrorCode code) noexcept {
    switch (code) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::OutOfMemory: return "Out of memory";
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::DeviceIoError: return "Device I/O error";
    case ErrorCode::DiskFull: return "Disk full";
    case ErrorCode::InputPastEndOfFile: return "Input past end of file";
    case ErrorCode::TooManyFiles: return "Too many files";
    case ErrorCode::PermissionDenied: return "Permission denied";
    case ErrorCode::DiskNotReady: return "Disk not ready";
    case ErrorCode::DiskMediaError: return "Disk-media error";
    case ErrorCode::PathFileAccessError: return "Path/File access error";
    case ErrorCode::PathNotFound: return "Path not found";
    }
    // Reached only when code holds a number without an enumerator, such as 99 cast to ErrorCode;
    // leaving out a default lets compilers warn about an unhandled one.
    return "Unprintable error";
}

}  // namespace zandrel
