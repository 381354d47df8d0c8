// Tests of the redirected standard output's buffer: what it writes, and its end at a refusal.
#include "platform/standard_streams.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// A stream that takes `accepted` writes and refuses every one after them.
struct RefusingStream {
    explicit RefusingStream(int accepted) : accepted(accepted) {}
    StreamWrite write() {
        return [this](std::string_view bytes) {
            calls.emplace_back(bytes);
            return static_cast<int>(calls.size()) <= accepted;
        };
    }
    int accepted;
    std::vector<std::string> calls;
};

TEST(RedirectedOutput, HoldsTheBytesUntilAFlushAndWritesTheRestAtTheEnd) {
    RefusingStream stream(2);
    {
        RedirectedOutput output(stream.write());
        output.write("Enter");
        output.line_end();
        EXPECT_TRUE(stream.calls.empty());
        output.flush();
        output.flush();  // nothing held: nothing written
        output.write("last");
    }
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"Enter\n", "last"}));
}

// The first refusal ends the run; nothing is written after it, not even what the end still holds,
// so that a stream that refuses for good is never tried for ever.
TEST(RedirectedOutput, TheFirstRefusalIsRaisedOnceAndNothingIsWrittenAfterIt) {
    RefusingStream stream(1);
    {
        RedirectedOutput output(stream.write());
        output.write("menu");
        output.flush();
        output.write("prompt");
        EXPECT_THROW(output.flush(), StandardOutputRefused);
        output.write(std::string(8192, 'x'));  // past the size that flushes by itself
        EXPECT_NO_THROW(output.flush());
        output.write("held at the end");
    }
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"menu", "prompt"}));
}

TEST(RedirectedOutput, AFullBufferFlushesByItselfAndRaisesARefusalThere) {
    RefusingStream stream(0);
    RedirectedOutput output(stream.write());
    output.write(std::string(4095, 'x'));
    EXPECT_TRUE(stream.calls.empty());
    EXPECT_THROW(output.write("x"), StandardOutputRefused);
    EXPECT_EQ(stream.calls.size(), 1u);
}

// Each flush writes everything held in one piece, however long the write that filled it: one that
// just fits behind what is held, and longer ones.
TEST(RedirectedOutput, AWriteThatFillsTheBufferGoesOutWithWhatWasHeldInOnePiece) {
    constexpr std::size_t AT = RedirectedOutput::FLUSH_AT;
    const std::string held(AT - 1, 'h');
    const std::vector<std::size_t> sizes{2, AT + 1, AT + 2, 3 * AT};
    RefusingStream stream(static_cast<int>(sizes.size()) + 1);
    std::vector<std::string> expected;
    {
        RedirectedOutput output(stream.write());
        for (const std::size_t size : sizes) {
            output.write(held);
            output.write(std::string(size, 'w'));
            expected.push_back(held + std::string(size, 'w'));
        }
        output.write("end");
    }
    expected.emplace_back("end");
    EXPECT_EQ(stream.calls, expected);
}

}  // namespace
}  // namespace zandrel
