// The redirected standard input shared with child programs: a pipe is never read further than the
// keys taken, a file's offset is put back before a child and read on from after it, and the LF of
// a CR LF whose CR ended a reply is not left for the child.
#include "posix/standard_streams.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

namespace zandrel {
namespace {

enum class Feed { Pipe, File };

// A descriptor that reads `content` through a pipe (written ahead in full) or from a file.
class Input {
public:
    Input(Feed feed, const std::string& content) {
        if (feed == Feed::Pipe) {
            int ends[2];
            EXPECT_EQ(::pipe(ends), 0);
            EXPECT_EQ(::write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
            ::close(ends[1]);
            fd_ = ends[0];
        } else {
            const std::string path = directory_ / "input.txt";
            const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            EXPECT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            ::close(out);
            fd_ = ::open(path.c_str(), O_RDONLY);
        }
    }
    ~Input() { ::close(fd_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int fd() const { return fd_; }

    // Reads one line as a child would, a byte at a time, its line end included.
    std::string child_reads_line() const {
        std::string line;
        char byte = 0;
        while (::read(fd_, &byte, 1) == 1) {
            line += byte;
            if (byte == '\n') break;
        }
        return line;
    }

private:
    testing::ScratchDirectory directory_;
    int fd_ = -1;
};

// The keys up to and including the next Enter, as text (Enter as "\r").
std::string reply(RedirectedKeys& keys) {
    std::string text;
    for (;;) {
        const InputEvent event = keys.next_key(NO_TIMEOUT);
        if (event.kind != InputEvent::Kind::Key) return text + "<end>";
        text += static_cast<char>(event.key.byte);
        if (event.key.byte == '\r') return text;
    }
}

TEST(DescriptorInput, APipeIsReadNoFurtherThanTheKeysTaken) {
    Input input(Feed::Pipe, "ab\r\ncd\n");
    RedirectedKeys keys(std::make_unique<DescriptorInput>(input.fd()));
    EXPECT_EQ(keys.next_key(NO_TIMEOUT).key.byte, 'a');
    int left = 0;
    ASSERT_EQ(::ioctl(input.fd(), FIONREAD, &left), 0);
    EXPECT_EQ(left, 6);
    EXPECT_TRUE(keys.key_waiting());
    ASSERT_EQ(::ioctl(input.fd(), FIONREAD, &left), 0);
    EXPECT_EQ(left, 5) << "a look ahead takes one byte, for the key it announces";
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A look at a pipe's next byte (before each child of a long piped run) takes the byte from none,
// and keeps no descriptor of its own once it is done.
TEST(DescriptorInput, LooksAtAPipeLeaveNoDescriptorOpen) {
    Input input(Feed::Pipe, "\nx");
    DescriptorInput bytes(input.fd());
    const std::size_t before = open_descriptors();
    for (int look = 0; look < 2000; ++look) ASSERT_TRUE(bytes.next_byte_is('\n'));
    EXPECT_EQ(open_descriptors(), before);
    unsigned char first = 0;
    EXPECT_EQ(bytes.read(std::span(&first, 1)), 1u);
    EXPECT_EQ(first, '\n');
}

// A pseudo-terminal's master side whose terminal side has closed, as the redirected input: the
// wait sees it readable, the read fails with EIO, and that is the end of the input, not a wait
// for more.
TEST(DescriptorInput, AnInputErrorAfterAReadableWaitIsTheEnd) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::close(slave);
    unsigned char byte = 0;
    errno = 0;
    ASSERT_EQ(::read(master, &byte, 1), -1);
    ASSERT_EQ(errno, EIO) << "the input this test is about";
    RedirectedKeys keys(std::make_unique<DescriptorInput>(master));
    EXPECT_EQ(keys.next_key(NO_TIMEOUT).kind, InputEvent::Kind::EndOfInput);
    EXPECT_EQ(keys.next_key(NO_TIMEOUT).kind, InputEvent::Kind::EndOfInput);
    ::close(master);
}

struct ChildCase {
    const char* name;
    Feed feed;
    const char* line_end;
    std::size_t padding_lines;  // replies before the child's, to put it past the first block
};

// The program takes replies up to the one that starts the child; the child reads its own line;
// the program reads on with the line after it.
TEST(DescriptorInput, AChildReadsOnFromTheFirstUnusedByteAndTheProgramAfterIt) {
    const std::vector<ChildCase> cases = {
        {"pipe, LF", Feed::Pipe, "\n", 0},
        {"pipe, CR LF", Feed::Pipe, "\r\n", 0},
        {"pipe, CR LF past 4096 bytes", Feed::Pipe, "\r\n", 1500},
        {"file, LF", Feed::File, "\n", 0},
        {"file, CR LF", Feed::File, "\r\n", 0},
        {"file, LF past 4096 bytes", Feed::File, "\n", 2100},
        {"file, CR LF past 4096 bytes", Feed::File, "\r\n", 1500},
    };
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string end = c.line_end;
        std::string content;
        for (std::size_t i = 0; i < c.padding_lines; ++i) content += "x" + end;
        content += "f" + end + "the child's line" + end + "d" + end;
        Input input(c.feed, content);
        RedirectedKeys keys(std::make_unique<DescriptorInput>(input.fd()));
        for (std::size_t i = 0; i < c.padding_lines; ++i) ASSERT_EQ(reply(keys), "x\r");
        ASSERT_EQ(reply(keys), "f\r");

        keys.lend_input();
        EXPECT_EQ(input.child_reads_line(), "the child's line" + end);
        keys.take_input_back();
        EXPECT_EQ(reply(keys), "d\r");
        EXPECT_EQ(keys.next_key(NO_TIMEOUT).kind, InputEvent::Kind::EndOfInput);
    }
}

// A child that reads everything leaves the program at the end of the input; one that reads
// nothing leaves it all to the program.
TEST(DescriptorInput, WhatTheChildLeavesIsWhatTheProgramReads) {
    for (const Feed feed : {Feed::Pipe, Feed::File}) {
        SCOPED_TRACE(feed == Feed::Pipe ? "pipe" : "file");
        {
            Input input(feed, "h\nrest\n");
            RedirectedKeys keys(std::make_unique<DescriptorInput>(input.fd()));
            ASSERT_EQ(reply(keys), "h\r");
            keys.lend_input();
            keys.take_input_back();
            EXPECT_EQ(reply(keys), "rest\r");
        }
        {
            Input input(feed, "h\nrest\n");
            RedirectedKeys keys(std::make_unique<DescriptorInput>(input.fd()));
            ASSERT_EQ(reply(keys), "h\r");
            keys.lend_input();
            EXPECT_EQ(input.child_reads_line(), "rest\n");
            EXPECT_EQ(input.child_reads_line(), "");
            keys.take_input_back();
            EXPECT_EQ(keys.next_key(NO_TIMEOUT).kind, InputEvent::Kind::EndOfInput);
        }
    }
}

}  // namespace
}  // namespace zandrel
