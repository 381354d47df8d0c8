// Keys from a redirected standard input: one byte is one key.
#pragma once

#include <array>
#include <cstddef>

#include "console/devices.hpp"
#include "console/line_ends.hpp"

namespace zandrel {

// Each byte means what the key table gives for its character. Text files here end their lines
// with LF alone, so an LF counts as Enter, and an LF right after a CR is dropped (CR LF is one
// Enter).
//
// The input is shared with the children the program starts, which must read on from the first
// byte no key was made of. A regular file is read in blocks: lend_input() puts the file offset
// back to that byte, and take_input_back() forgets the block and reads on from where the child
// left the offset. Anything else (a pipe, a device) is read one byte at a time, so that nothing
// is taken before a key needs it (a poll only when the bytes seen waiting at the last are used up).
//
// Every byte of a redirected input counts as waiting, as a file's do, whenever it arrives: once a
// line has begun, key_waiting() on a pipe waits for its next byte (or the end), so that the typed
// characters are grouped the same from a pipe as from a file, however slowly the pipe fills.
class RedirectedInput final : public KeySource {
public:
    explicit RedirectedInput(int fd);

    InputEvent next_key(std::chrono::milliseconds timeout) override;
    bool key_waiting() override;
    void discard_type_ahead() override {}
    bool redirected() const override { return true; }
    void lend_input() override;
    void take_input_back() override;

private:
    // Makes at least one byte available; false at the end of the input (or on a read error).
    bool fill(std::chrono::milliseconds timeout);
    bool take_byte(unsigned char& byte);
    // The LF of a CR LF whose CR was the last key, if it is there already: it belongs to that key.
    void take_line_feed_after_cr();
    bool next_byte_is_line_feed();
    // Waits for the next byte of a pipe; false at its end, on a failed wait or a break.
    bool wait_for_next_byte();

    int fd_;
    bool seekable_ = false;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    LineEndFolding line_ends_;
    // Bytes a pipe held at the last look and not read yet: read without another poll.
    int bytes_known_waiting_ = 0;
    // The last key was no line end: the line's next byte counts as waiting.
    bool line_begun_ = false;
};

}  // namespace zandrel
