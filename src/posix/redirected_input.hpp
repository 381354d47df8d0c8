// Keys from a redirected standard input: one byte is one key.
#pragma once

#include <array>
#include <cstddef>

#include "console/devices.hpp"

namespace zandrel {

// Each byte means what the key table gives for its character. Text files here end their lines
// with LF alone, so an LF counts as Enter, and an LF right after a CR is dropped (CR LF is one
// Enter).
class RedirectedInput final : public KeySource {
public:
    explicit RedirectedInput(int fd) : fd_(fd) {}

    InputEvent next_key(std::chrono::milliseconds timeout) override;
    bool key_waiting() override;
    void discard_type_ahead() override {}
    bool redirected() const override { return true; }

private:
    // Makes at least one byte available; false at the end of the input (or on a read error).
    bool fill(std::chrono::milliseconds timeout);
    bool take_byte(unsigned char& byte);

    int fd_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    bool after_cr_ = false;
};

}  // namespace zandrel
