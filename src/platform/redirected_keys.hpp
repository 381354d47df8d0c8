// Keys from a redirected standard input, whatever system's calls read it: one byte is one key.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

#include "console/devices.hpp"
#include "console/line_ends.hpp"

namespace zandrel {

// A redirected standard input (a file, a pipe, a device) as one system reads it.
class InputBytes {
public:
    virtual ~InputBytes() = default;

    // A file: read in blocks, and the read position can be moved back over what was read ahead.
    // Anything else is read one byte at a time, so that nothing is taken before a key needs it.
    virtual bool read_in_blocks() const = 0;
    // Waits up to `timeout` (NO_TIMEOUT: without a limit) until a read will not block: a byte or
    // the end is there. False when the time ran out first, or a signal, a wake-up or a break came.
    virtual bool wait(std::chrono::milliseconds timeout) = 0;
    // Waits for the next byte or the end however long it takes: only a break, or a wait that
    // fails, ends it early (false).
    virtual bool wait_for_next_byte() = 0;
    // Reads at most `into.size()` bytes: how many were read; 0 at the end of the input (or on a
    // read error); nothing when the read was interrupted and the input goes on.
    virtual std::optional<std::size_t> read(std::span<unsigned char> into) = 0;
    // The next byte is there already and is `byte`: looked at without taking it. False where
    // bytes cannot be looked at so (anything that is not read in blocks and not a pipe).
    virtual bool next_byte_is(unsigned char byte) = 0;
    // A pipe whose next byte could not be looked at without taking it (the system refused the
    // look): the LF of a CR LF is then read as part of the line end instead.
    virtual bool look_failed() const { return false; }
    // Moves the read position back by `count` bytes (only what is read in blocks).
    virtual void move_back(std::size_t count) = 0;
    // The input was lent to a child or taken back: what was known of the bytes waiting is stale.
    virtual void forget_waiting() {}
};

// Standard input holds text that is not read as keys (UTF-16, which a PowerShell redirection
// writes): the run ends with its message on standard error.
class UnreadableInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each byte means what the key table gives for its character. Text files end their lines with
// LF alone on one system and CR LF on the other, so an LF counts as Enter, and an LF right after a
// CR is dropped (CR LF is one Enter).
//
// The input is shared with the children the program starts, which must read on from the first
// byte no key was made of. A file is read in blocks: lend_input() moves its position back to that
// byte, and take_input_back() forgets the block and reads on from where the child left the
// position. Anything else is read one byte at a time.
//
// Replies files made with the editors of either system read the same: a leading UTF-8 byte order
// mark is passed over, and a last line without a line end is taken as entered (an Enter follows
// it at the end of the input). A leading UTF-16 byte order mark raises UnreadableInput.
//
// Every byte of a redirected input counts as waiting, as a file's do, whenever it arrives: once a
// line has begun, key_waiting() on a pipe waits for its next byte (or the end), so that the typed
// characters are grouped the same from a pipe as from a file, however slowly the pipe fills.
class RedirectedKeys final : public KeySource {
public:
    explicit RedirectedKeys(std::unique_ptr<InputBytes> bytes);

    InputEvent next_key(std::chrono::milliseconds timeout) override;
    bool key_waiting() override;
    // The typed characters in a row among the bytes read already.
    std::size_t take_typed_characters(std::span<char> into) override;
    void discard_type_ahead() override {}
    bool redirected() const override { return true; }

    // Before a child starts on the same standard input: the LF of a CR LF that ended the last key
    // is taken if it is there already (or read, from a pipe that cannot be looked at), and what
    // was read ahead goes back to the file.
    void lend_input() override;
    // After the child: reading goes on from wherever the child stopped, even before the end.
    void take_input_back() override;

private:
    // Makes at least one byte available; false at the end of the input (or on a read error).
    bool fill(std::chrono::milliseconds timeout) { return begin_ < end_ || refill(timeout); }
    bool refill(std::chrono::milliseconds timeout);
    bool take_byte(unsigned char& byte);
    // The LF of a CR LF whose CR was the last key, if it is there already: it belongs to that key.
    void take_line_feed_after_cr();
    bool next_byte_is_line_feed();
    void forget_buffer();
    void look_at_start();
    bool read_one_more();

    std::unique_ptr<InputBytes> bytes_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    LineEndFolding line_ends_;
    // The last key was no line end: the line's next byte counts as waiting.
    bool line_begun_ = false;
    bool started_ = false;
};

// The bytes of this program's standard input, redirected: each system's layer defines it, as it
// defines open_platform().
std::unique_ptr<InputBytes> standard_input_bytes();

}  // namespace zandrel
