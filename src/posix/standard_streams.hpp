// The standard streams on POSIX: a redirected standard input on a file descriptor (the system's
// side of its keys), and whether standard error is the terminal the screen is drawn on.
#pragma once

#include <memory>

#include "platform/redirected_keys.hpp"

namespace zandrel {

// A regular file is read in blocks and its offset moved back with lseek. Anything else (a pipe, a
// device) is read one byte at a time, so that a child started meanwhile reads exactly the bytes no
// key was made of; a poll only when the bytes seen waiting at the last are used up. The waits end
// on the wake-up descriptor too, so that a break is seen while the input is silent.
class DescriptorInput final : public InputBytes {
public:
    explicit DescriptorInput(int fd);

    bool read_in_blocks() const override { return seekable_; }
    bool wait(std::chrono::milliseconds timeout) override;
    bool wait_for_next_byte() override;
    std::optional<std::size_t> read(std::span<unsigned char> into) override;
    bool next_byte_is(unsigned char byte) override;
    void move_back(std::size_t count) override;
    void forget_waiting() override { bytes_known_waiting_ = 0; }

private:
    int fd_;
    bool seekable_;
    // Bytes a pipe held at the last look and not read yet: read without another poll.
    int bytes_known_waiting_ = 0;
};

// Standard error is the terminal the screen is drawn on (so that a line there would break the
// screen): `screen_shown` says whether a screen is drawn at all, on standard output when that is a
// terminal, else on the controlling terminal.
bool standard_error_shows_the_screen(bool screen_shown);

}  // namespace zandrel
