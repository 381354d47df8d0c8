// A redirected standard input and standard output on Windows, in binary: the same bytes as on Linux.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "platform/redirected_keys.hpp"
#include "platform/standard_streams.hpp"

namespace zandrel {

// A standard handle that is no console (a file, a pipe, the NUL device).
bool is_console(HANDLE handle);

// A redirected standard input read with ReadFile (no text-mode translation). A pipe is looked at
// with PeekNamedPipe, so that a wait never passes its timeout, and is read a byte at a time (where
// PeekNamedPipe fails, as on some pipes under wine, reads wait as long as they take); a
// file is read in blocks, and its position moved back with SetFilePointerEx. No standard input at
// all reads as an empty one.
class HandleInput final : public InputBytes {
public:
    explicit HandleInput(HANDLE input);

    bool read_in_blocks() const override { return !pipe_; }
    bool wait(std::chrono::milliseconds timeout) override;
    bool wait_for_next_byte() override { return wait(NO_TIMEOUT); }
    std::optional<std::size_t> read(std::span<unsigned char> into) override;
    bool next_byte_is(unsigned char byte) override;
    bool look_failed() const override { return look_failed_; }
    void move_back(std::size_t count) override;

private:
    static constexpr std::chrono::milliseconds PIPE_POLL{10};

    HANDLE input_;
    bool present_;
    bool pipe_;
    bool look_failed_ = false;
};

// Writes all the bytes to `handle` with WriteFile; false when it refuses them.
bool write_all(HANDLE handle, std::string_view bytes);

// Standard error's report, its lines ended in CR LF as the console's text mode ends the usage
// text's; silent when standard error is the console the screen is drawn on (`screen_shown`) or
// there is no standard error.
StandardErrorReport standard_error_report(HANDLE error, bool screen_shown);

}  // namespace zandrel
