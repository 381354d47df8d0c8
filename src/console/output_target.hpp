// Where one write goes: the screen (the default) or a text file open for writing.
#pragma once

#include <string_view>

namespace zandrel {

// A text file the output operations can write to; it receives the bytes unchanged, with CR LF as
// line end. Buffering and failures (as run-time errors) are the file's business.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write_bytes(std::string_view bytes) = 0;
};

struct OutputTarget {
    OutputFile* file = nullptr;  // nullptr: the screen
    bool is_screen() const { return file == nullptr; }
};

inline OutputTarget to_file(OutputFile& file) { return OutputTarget{&file}; }

}  // namespace zandrel
