// Standard output and standard error for whoever runs the program from a script, whatever system
// writes their bytes: the messages, buffered, and one line per failure.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/devices.hpp"

namespace zandrel {

// Writes every byte to a standard stream, waiting while it is full for now; false when the
// system refuses the bytes for good (a full disk, a pipe whose reader is gone, an I/O error).
using StreamWrite = std::function<bool(std::string_view bytes)>;

// A redirected standard output refused its bytes: what the run shows is lost, so the run ends
// (the records already written stay as they are) and says so.
class StandardOutputRefused : public std::runtime_error {
public:
    StandardOutputRefused() : std::runtime_error("standard output could not be written") {}
};

// Prompts, messages and accepted entries on a redirected standard output, in the bytes typed; a
// line end is LF on every system, so a script reads the same output from both. Buffered, and
// flushed before anything waits, at the end, and once FLUSH_AT bytes or more are held: each flush
// writes everything held in one piece. The first refused flush raises StandardOutputRefused;
// nothing is written after it.
class RedirectedOutput final : public MessageStream {
public:
    static constexpr std::size_t FLUSH_AT = 4096;

    explicit RedirectedOutput(StreamWrite write_out);
    // What is still held is written, but a refusal is not raised: a destructor never throws.
    ~RedirectedOutput() override;
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

    void write(std::string_view bytes) override;
    void line_end() override { write("\n"); }
    void flush() override;

private:
    void write_joined(std::string_view bytes);
    void write_out(std::string_view bytes);

    StreamWrite write_out_;
    // What is held, in place: a write of up to FLUSH_AT + 1 bytes always fits behind the less than
    // FLUSH_AT bytes held between writes, so that no write allocates.
    std::array<char, 2 * FLUSH_AT> held_;
    std::size_t held_size_ = 0;
    bool refused_ = false;
};

// One line per failure on standard error, "zandrel: " and what went wrong, ended by the system's
// `line_end`; silent (`enabled` false) when standard error is where the screen is drawn, so that a
// line there would break it.
class StandardErrorReport {
public:
    StandardErrorReport(bool enabled, StreamWrite write_out, std::string_view line_end = "\n");
    void line(std::string_view what) const;

private:
    bool enabled_;
    StreamWrite write_out_;
    std::string_view line_end_;
};

}  // namespace zandrel
