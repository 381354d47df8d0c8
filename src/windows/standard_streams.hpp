// A redirected standard input and standard output on Windows, in binary: the same bytes as on Linux.
#pragma once

#include <windows.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "console/devices.hpp"
#include "console/line_ends.hpp"

namespace zandrel {

// A standard handle that is no console (a file, a pipe, the NUL device).
bool is_console(HANDLE handle);

// Keys from a redirected standard input, one byte one key, read with ReadFile (no text-mode
// translation): an LF counts as Enter, and an LF right after a CR is dropped (CR LF is one Enter).
// A pipe is looked at with PeekNamedPipe, so a wait never passes its timeout, and is read a byte at
// a time; a file is read in blocks, and lend_input() moves its position back over what was read
// ahead. Either way a command started meanwhile reads exactly the input the program has not.
// Every byte counts as waiting, as a file's do: once a line has begun, key_waiting() on a pipe
// waits for the line's next byte, so a pipe's characters are grouped as a file's.
class RedirectedHandleInput final : public KeySource {
public:
    explicit RedirectedHandleInput(HANDLE input);

    InputEvent next_key(std::chrono::milliseconds timeout) override;
    bool key_waiting() override;
    void discard_type_ahead() override {}
    bool redirected() const override { return true; }

    // Before a child starts on the same standard input: the LF of a CR LF is taken, and what was
    // read ahead of the program goes back to the file, so the child reads on from the first byte
    // no key was made of.
    void lend_input() override;
    // After the child: reading goes on from wherever the child stopped.
    void take_input_back() override;

private:
    static constexpr std::chrono::milliseconds PIPE_POLL{10};
    // Makes at least one byte available; false at the end of the input (or on a read error).
    bool fill(std::chrono::milliseconds timeout);
    bool bytes_ready(std::chrono::milliseconds timeout);
    bool take_byte(unsigned char& byte);
    void take_line_feed_after_cr();

    HANDLE input_;
    bool pipe_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    LineEndFolding line_ends_;
    // The last key was no line end: the line's next byte counts as waiting.
    bool line_begun_ = false;
};

// Prompts, messages and accepted entries, in the bytes typed; a line end is LF, as the Linux build
// writes it, so a script reads the same output on both systems. Buffered, and flushed before
// anything waits and at the end.
class RedirectedHandleOutput final : public MessageStream {
public:
    explicit RedirectedHandleOutput(HANDLE output) : output_(output) {}
    ~RedirectedHandleOutput() override { flush(); }

    void write(std::string_view bytes) override;
    void line_end() override { write("\n"); }
    void flush() override;

private:
    HANDLE output_;
    std::string pending_;
};

// One line per failure on standard error, "zandrel: " and what went wrong, for whoever runs the
// program from a script; silent when standard error is the console the screen is drawn on.
class StandardErrorReport {
public:
    StandardErrorReport(HANDLE error, bool screen_shown)
        : error_(error), enabled_(!(screen_shown && is_console(error))) {}
    void line(std::string_view what) const;

private:
    HANDLE error_;
    bool enabled_;
};

}  // namespace zandrel
