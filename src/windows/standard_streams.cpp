// Redirected standard input and output on Windows: ReadFile and WriteFile on the standard handles.
#include "windows/standard_streams.hpp"

#include <thread>

#include "base/break_key.hpp"

namespace zandrel {
namespace {

bool is_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return is_handle(handle) && GetConsoleMode(handle, &mode);
}

HandleInput::HandleInput(HANDLE input)
    : input_(input), present_(is_handle(input)), pipe_(present_ && GetFileType(input) == FILE_TYPE_PIPE) {}

// A pipe is read only when it holds something, so the wait can give way to the break check.
bool HandleInput::wait(std::chrono::milliseconds timeout) {
    if (!pipe_) return true;
    const bool unbounded = timeout == NO_TIMEOUT;
    const auto end =
        unbounded ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr))
            return true;  // ReadFile sees the end
        if (available > 0) return true;
        if (break_requested() || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(PIPE_POLL);
    }
}

// The end of a file, a closed pipe, or a read that fails, all end the input.
std::optional<std::size_t> HandleInput::read(std::span<unsigned char> into) {
    DWORD got = 0;
    if (!present_ || !ReadFile(input_, into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) return 0;
    return got;
}

// A closed pipe has nothing left to look at; any other refusal means no look can be made.
bool HandleInput::next_byte_is(unsigned char byte) {
    if (!pipe_) return false;
    unsigned char next = 0;
    DWORD seen = 0;
    if (!PeekNamedPipe(input_, &next, 1, &seen, nullptr, nullptr)) {
        look_failed_ = GetLastError() != ERROR_BROKEN_PIPE;
        return false;
    }
    return seen == 1 && next == byte;
}

void HandleInput::move_back(std::size_t count) {
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(count);
    SetFilePointerEx(input_, back, nullptr, FILE_CURRENT);
}

std::unique_ptr<InputBytes> standard_input_bytes() {
    return std::make_unique<HandleInput>(GetStdHandle(STD_INPUT_HANDLE));
}

// A write that fails or takes nothing (a closed pipe, a full disk) is a refusal.
bool write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

StandardErrorReport standard_error_report(HANDLE error, bool screen_shown) {
    const bool enabled = is_handle(error) && !(screen_shown && is_console(error));
    return StandardErrorReport(
        enabled, [error](std::string_view line) { return write_all(error, line); }, "\r\n");
}

}  // namespace zandrel
