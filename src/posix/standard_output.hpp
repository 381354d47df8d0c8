// A redirected standard output as the console's message stream.
#pragma once

#include <string>

#include "console/devices.hpp"

namespace zandrel {

// Prompts, messages and accepted entries, in the bytes typed; a line end is LF, as text files
// here have it. Buffered, and flushed before anything waits and at the end.
class StandardOutput final : public MessageStream {
public:
    explicit StandardOutput(int fd) : fd_(fd) {}
    ~StandardOutput() override { flush(); }

    void write(std::string_view bytes) override;
    void line_end() override { write("\n"); }
    void flush() override;

private:
    int fd_;
    std::string pending_;
};

}  // namespace zandrel
