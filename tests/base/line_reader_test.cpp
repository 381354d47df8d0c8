// Tests of the line reader: line ends, the last line, the byte order marks, reads of any size,
// a line longer than the buffer, a failed read.
#include "base/line_reader.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// Runs the line reader over bytes held in memory and collects what it reports: the lines, a cut
// flag for each, and the encoding and failure flags at the end. The read callback hands out chunks
// of a chosen size, so the same input can be split at different places and must still give the
// same lines. A failing source is imitated by returning -1 where the end of the input would return
// 0.
struct Reading {
    std::vector<std::string> lines;
    bool utf16 = false;
    bool failed = false;
    std::vector<bool> cut;
};

// Reads `bytes` through reads of at most `step` bytes; -1 once the bytes are out when `fail`.
Reading read_all(const std::string& bytes, std::size_t step, bool fail = false) {
    // Kept outside the callback, which captures it by reference, so each read goes on where the
    // last one stopped.
    std::size_t at = 0;
    LineReader reader([&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        if (at == bytes.size()) return fail ? -1 : 0;
        // Taking size into the minimum keeps the copy inside the reader's buffer, however large
        // step is.
        const std::size_t n = std::min({size, step, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    });
    Reading reading;
    while (const std::optional<std::string_view> line = reader.next_line()) {
        // The reader hands out a view, which owns no characters, so the line is copied before the
        // next one is asked for.
        reading.lines.emplace_back(*line);
        // Asked straight after its line, so that cut[i] belongs to lines[i].
        reading.cut.push_back(reader.line_cut());
    }
    reading.utf16 = reader.utf16();
    reading.failed = reader.read_failed();
    return reading;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    bool utf16 = false;
};

TEST(LineReader, LinesWhateverTheReadsAre) {
    // Literals are split after a hex escape because following digits would be taken into it. The
    // UTF-16 cases pass a length of 6, since a string built from the bare literal would stop at
    // its first zero byte; they expect the flag and no lines.
    const std::vector<Case> cases = {
        {"LF", "1\n2\n", {"1", "2"}},
        {"CR LF", "1\r\n2\r\n", {"1", "2"}},
        {"a last line without a line end", "1\r\n2", {"1", "2"}},
        {"a last line of CR alone", "1\n2\r", {"1", "2"}},
        {"empty lines kept", "\n\r\n3\n", {"", "", "3"}},
        {"nothing", "", {}},
        {"a UTF-8 byte order mark passed over",
         "\xEF\xBB\xBF"
         "64\r\n0",
         {"64", "0"}},
        {"the mark alone", "\xEF\xBB\xBF", {}},
        {"a mark further on is the line's",
         "1\n\xEF\xBB\xBF"
         "2\n",
         {"1",
          "\xEF\xBB\xBF"
          "2"}},
        {"two bytes of a mark are text", "\xEF\xBB\n", {"\xEF\xBB"}},
        {"UTF-16 little-endian",
         std::string("\xFF\xFE"
                     "1\0\n\0",
                     6),
         {},
         true},
        {"UTF-16 big-endian",
         std::string("\xFE\xFF\0"
                     "1\0\n",
                     6),
         {},
         true},
    };
    for (const Case& c : cases) {
        // Reads of one byte part CR from LF and split the byte order marks; 4096 takes each of
        // these inputs whole.
        for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(step));
            const Reading reading = read_all(c.bytes, step);
            EXPECT_EQ(reading.lines, c.lines);
            EXPECT_EQ(reading.utf16, c.utf16);
            EXPECT_FALSE(reading.failed);
        }
    }
}

TEST(LineReader, ManyLinesPassThroughTheFixedBuffer) {
    std::string bytes;
    const int count = 100'000;  // about ten buffers
    // The numbers take 488,890 digits and the alternating line ends 150,000 bytes, 638,890 in all.
    for (int i = 0; i < count; ++i) bytes += std::to_string(i) + (i % 2 == 0 ? "\n" : "\r\n");
    const Reading reading = read_all(bytes, 10'007);
    // Asserted before the loop, which would index past the end if lines were missing.
    ASSERT_EQ(reading.lines.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(reading.lines[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST(LineReader, ALineLongerThanTheBufferIsCutAndTheNextOneFollows) {
    const std::string long_line(LineReader::BUFFER_SIZE + 100, '7');
    const Reading reading = read_all("1\n" + long_line + "\n2\n", 3000);
    ASSERT_EQ(reading.lines.size(), 3u);
    EXPECT_EQ(reading.lines[0], "1");
    // The 100 characters beyond the buffer are dropped; they must not come back as a line of their
    // own.
    EXPECT_EQ(reading.lines[1], long_line.substr(0, LineReader::BUFFER_SIZE));
    EXPECT_EQ(reading.cut, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(reading.lines[2], "2");
}

TEST(LineReader, AFailedReadEndsTheLines) {
    // The "2" has arrived when the read fails, but it is not handed out, whereas a normal end of
    // input does give an unfinished last line.
    const Reading reading = read_all("1\n2", 1, true);
    EXPECT_EQ(reading.lines, std::vector<std::string>{"1"});
    EXPECT_TRUE(reading.failed);
}

}  // namespace
}  // namespace zandrel
