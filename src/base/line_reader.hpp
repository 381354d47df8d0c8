// The lines of a byte stream in a buffer of fixed size, whatever the stream's length: LF or CR LF
// line ends, a last line without one, a leading UTF-8 byte order mark passed over, UTF-16 told.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zandrel {

// What a stream starts with, before its first line.
enum class TextStart { Plain, Utf8Mark, Utf16 };

// The text start of the first bytes of a stream: EF BB BF, or FF FE / FE FF.
TextStart text_start(std::string_view first_bytes);

class LineReader {
public:
    // Fills `buffer` with up to `size` bytes; 0 at the end, -1 for a read that failed.
    using Read = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
    static constexpr std::size_t BUFFER_SIZE = 65536;

    explicit LineReader(Read read);

    // The next line without its line end, valid until the next call; nullopt at the end or after
    // a failed read. A line longer than the buffer is cut there, the rest of it passed over.
    std::optional<std::string_view> next_line();

    // After the first next_line: whether the stream is UTF-16 (then no line is given).
    bool utf16() const { return start_ == TextStart::Utf16; }
    bool read_failed() const { return failed_; }
    bool line_cut() const { return cut_; }

private:
    bool fill();
    void look_at_start();
    void pass_over_rest();

    Read read_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    bool started_ = false;
    bool cut_ = false;
    TextStart start_ = TextStart::Plain;
};

}  // namespace zandrel
