// Standard output and standard error for whoever runs the program from a script, whatever system
// writes their bytes: the messages, buffered, and one line per failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/devices.hpp"

namespace zandrel {

// Writes bytes to a standard stream, as much as the system takes: a closed pipe or a full disk
// there is not ours to report.
using StreamWrite = std::function<void(std::string_view bytes)>;

// Prompts, messages and accepted entries on a redirected standard output, in the bytes typed; a
// line end is LF on every system, so a script reads the same output from both. Buffered, and
// flushed before anything waits and at the end.
class RedirectedOutput final : public MessageStream {
public:
    explicit RedirectedOutput(StreamWrite write_out);
    ~RedirectedOutput() override { flush(); }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

    void write(std::string_view bytes) override;
    void line_end() override { write("\n"); }
    void flush() override;

private:
    StreamWrite write_out_;
    std::string pending_;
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
