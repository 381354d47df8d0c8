// The redirected input's keys over a scripted system: CR LF is one Enter however the reads and
// a pipe's arrivals split it, lending moves back exactly what was read ahead, and a begun line on
// a pipe waits for its next byte while a finished one is only looked at.
#include "platform/redirected_keys.hpp"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_input_bytes.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedInputBytes;
using Kind = ScriptedInputBytes::Kind;

// The keys over `bytes`, with the scripted system kept in view.
struct Keys {
    explicit Keys(std::unique_ptr<ScriptedInputBytes> bytes) : input(*bytes), keys(std::move(bytes)) {}
    ScriptedInputBytes& input;
    RedirectedKeys keys;
};

Keys file(std::string content, std::size_t most_per_read) {
    return Keys(std::make_unique<ScriptedInputBytes>(Kind::File, std::move(content), most_per_read));
}

// A pipe whose bytes arrive one a step, none there at first.
Keys trickling_pipe(const std::string& content) {
    auto bytes = std::make_unique<ScriptedInputBytes>(Kind::Pipe, "");
    for (const char c : content) bytes->then_arrive(std::string(1, c));
    return Keys(std::move(bytes));
}

// Every key to the end as text (Enter as "\r"). A wait without a limit may end early only where
// the bytes arrive one by one (after a dropped LF, with nothing behind it yet): those timeouts
// are left out, any other shows as "<timeout>".
std::string all_keys(KeySource& keys, bool arriving = false) {
    std::string text;
    for (int step = 0; step < 1000; ++step) {
        const InputEvent event = keys.next_key(NO_TIMEOUT);
        if (event.kind == InputEvent::Kind::EndOfInput) return text + "<end>";
        if (event.kind == InputEvent::Kind::Key) text += static_cast<char>(event.key.byte);
        if (event.kind == InputEvent::Kind::Timeout && !arriving) text += "<timeout>";
    }
    return text + "<no end>";
}

// The keys up to and including the next Enter.
std::string reply(KeySource& keys) {
    std::string text;
    for (int step = 0; step < 1000; ++step) {
        const InputEvent event = keys.next_key(NO_TIMEOUT);
        if (event.kind == InputEvent::Kind::EndOfInput) return text + "<end>";
        if (event.kind != InputEvent::Kind::Key) continue;
        text += static_cast<char>(event.key.byte);
        if (event.key.byte == '\r') return text;
    }
    return text + "<no end>";
}

// Every key to the end as all_keys gives it, the typed characters taken in runs of at most
// `room` wherever the source has some at hand; each run is also added to `runs`.
std::string keys_in_runs(KeySource& keys, std::size_t room, std::vector<std::string>& runs) {
    std::string text;
    for (int step = 0; step < 1000; ++step) {
        std::array<char, 16> run{};
        if (const std::size_t taken = keys.take_typed_characters(std::span(run).first(room)); taken != 0) {
            runs.emplace_back(run.data(), taken);
            text.append(run.data(), taken);
            continue;
        }
        const InputEvent event = keys.next_key(NO_TIMEOUT);
        if (event.kind == InputEvent::Kind::EndOfInput) return text + "<end>";
        if (event.kind == InputEvent::Kind::Key) text += static_cast<char>(event.key.byte);
    }
    return text + "<no end>";
}

// Runs give the keys that one key at a time gives, whatever the reads and the runs' room: they
// stop at a line end, at a key that types nothing (Ctrl+B), and where the bytes read so far end.
TEST(RedirectedKeys, TypedCharactersComeInRunsAsTheyWouldOneByOne) {
    const std::vector<std::string> inputs = {"\xEF\xBB\xBF-8192\r\n.1\n", "abc\x02\x01d\r\r\n\nef",
                                             "x\rab\ncd\rgh", std::string(40, '7') + "\n\xB0\xDB\x7F\n"};
    for (const std::string& input : inputs) {
        for (const std::size_t most : {1U, 3U, 4096U}) {
            for (const std::size_t room : {1U, 4U, 16U}) {
                SCOPED_TRACE(::testing::Message()
                             << "input " << input << ", reads of " << most << ", room " << room);
                std::vector<std::string> runs;
                Keys one_by_one = file(input, most);
                Keys in_runs = file(input, most);
                EXPECT_EQ(keys_in_runs(in_runs.keys, room, runs), all_keys(one_by_one.keys));
            }
        }
    }
    std::vector<std::string> runs;
    Keys keys = file("abcdef\x02gh\r\nxy", 4096);
    EXPECT_EQ(keys_in_runs(keys.keys, 4, runs), "abcdef\x02gh\rxy\r<end>");
    EXPECT_EQ(runs, (std::vector<std::string>{"bcde", "f", "gh", "y"}))
        << "the first key of each line is read by next_key, the rest runs";
}

// After a run and its Enter, the child is lent the input from the byte behind the line end.
TEST(RedirectedKeys, AnInputIsLentFromBehindTheLineEndOfARun) {
    Keys keys = file("ab\r\nchild\n", 4096);
    ASSERT_EQ(keys.keys.next_key(NO_TIMEOUT).key, Key::character('a'));
    std::array<char, 16> run{};
    ASSERT_EQ(keys.keys.take_typed_characters(run), 1u);
    ASSERT_EQ(keys.keys.next_key(NO_TIMEOUT).key, Key::character('\r'));
    keys.keys.lend_input();
    EXPECT_EQ(keys.input.unread(), "child\n");
}

constexpr const char* LINE_ENDS = "a\r\nb\n\r\nc\r";
constexpr const char* LINE_ENDS_AS_KEYS = "a\rb\r\rc\r<end>";

TEST(RedirectedKeys, CrLfIsOneEnterHoweverTheReadsSplitIt) {
    for (const std::size_t most : {1U, 2U, 3U, 4096U}) {
        SCOPED_TRACE("reads of at most " + std::to_string(most));
        Keys keys = file(LINE_ENDS, most);
        EXPECT_EQ(all_keys(keys.keys), LINE_ENDS_AS_KEYS);
    }
    Keys pipe = trickling_pipe(LINE_ENDS);
    EXPECT_EQ(all_keys(pipe.keys, true), LINE_ENDS_AS_KEYS) << "a pipe whose bytes arrive one by one";
}

// The reply that starts a child ends in CR LF; the child's line follows.
TEST(RedirectedKeys, AFileIsLentFromTheFirstUnusedByteWhereverTheLastReadEnded) {
    const std::string child_line = "child\r\n";
    for (const std::size_t most : {1U, 2U, 3U, 5U, 4096U}) {
        SCOPED_TRACE("reads of at most " + std::to_string(most));
        Keys keys = file("ab\r\n" + child_line + "z\n", most);
        ASSERT_EQ(reply(keys.keys), "ab\r");
        keys.keys.lend_input();
        EXPECT_EQ(keys.input.unread(), child_line + "z\n");
        keys.input.child_reads(child_line.size());
        keys.keys.take_input_back();
        EXPECT_EQ(all_keys(keys.keys), "z\r<end>");
    }
}

// The LF of the CR LF that ended the last reply is taken when it has come, and nothing else; a
// pipe that cannot be looked at has the LF read, as the line end it is part of.
TEST(RedirectedKeys, APipeIsLentEverythingPastTheLastKeysLineEnd) {
    struct Case {
        const char* name;
        Kind kind;
        const char* there;
        const char* arriving;
        const char* child_reads;
    };
    const std::vector<Case> cases = {
        {"LF there", Kind::Pipe, "f\r\nrest\n", "", "rest\n"},
        {"LF only there", Kind::Pipe, "f\r\n", "rest\n", "rest\n"},
        {"LF not come yet", Kind::Pipe, "f\r", "\nrest\n", "\nrest\n"},
        {"LF line end", Kind::Pipe, "f\nrest\n", "", "rest\n"},
        {"no look, LF there", Kind::PipeWithoutLook, "f\r\nrest\n", "", "rest\n"},
        {"no look, LF only there", Kind::PipeWithoutLook, "f\r\n", "rest\n", "rest\n"},
        {"no look, LF line end", Kind::PipeWithoutLook, "f\nrest\n", "", "rest\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = std::make_unique<ScriptedInputBytes>(c.kind, c.there);
        if (*c.arriving) bytes->then_arrive(c.arriving);
        Keys keys(std::move(bytes));
        ASSERT_EQ(reply(keys.keys), "f\r");
        keys.keys.lend_input();
        EXPECT_EQ(keys.input.unread(), c.child_reads);
    }
}

TEST(RedirectedKeys, OnAPipeABegunLineWaitsForItsNextByteAndAFinishedOneIsOnlyLookedAt) {
    Keys keys = trickling_pipe("ab\ncd");
    keys.input.stay_open(true);
    ScriptedInputBytes& input = keys.input;

    EXPECT_FALSE(keys.keys.key_waiting()) << "before any key, a look";
    EXPECT_EQ(keys.keys.next_key(100ms).key.byte, 'a');
    EXPECT_TRUE(keys.keys.key_waiting()) << "'b' counts as waiting, however late it comes";
    EXPECT_EQ(keys.keys.next_key(100ms).key.byte, 'b');
    EXPECT_TRUE(keys.keys.key_waiting());
    EXPECT_EQ(keys.keys.next_key(100ms).key.byte, '\r');
    EXPECT_FALSE(keys.keys.key_waiting()) << "after Enter, only a look";
    EXPECT_EQ(input.waits(),
              (std::vector<std::string>{"look", "wait", "next byte", "look", "next byte", "look", "look"}));

    input.interrupt_next_read();
    EXPECT_EQ(keys.keys.next_key(100ms).kind, InputEvent::Kind::Timeout) << "an interrupted read is no end";
    EXPECT_EQ(keys.keys.next_key(100ms).key.byte, 'c');
    input.break_during_next_wait();
    EXPECT_FALSE(keys.keys.key_waiting()) << "a break ends the wait for the line's next byte";
    EXPECT_TRUE(keys.keys.key_waiting());
    EXPECT_EQ(keys.keys.next_key(100ms).key.byte, 'd');
    EXPECT_EQ(keys.keys.next_key(100ms).kind, InputEvent::Kind::Timeout) << "an open pipe with nothing in it";
    input.stay_open(false);
    EXPECT_EQ(keys.keys.next_key(100ms).key.byte, '\r') << "the last line, without a line end, is entered";
    EXPECT_EQ(keys.keys.next_key(100ms).kind, InputEvent::Kind::EndOfInput);
}

// What the editors of Windows write: a byte order mark in front, no line end behind the last
// line; and what a PowerShell redirection writes, UTF-16, which no key is made of.
TEST(RedirectedKeys, RepliesFilesMadeOnWindows) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string keys;  // empty: UnreadableInput
    };
    const std::vector<Case> cases = {
        {"a UTF-8 mark passed over",
         "\xEF\xBB\xBF"
         "d\r\n",
         "d\r<end>"},
        {"the mark alone", "\xEF\xBB\xBF", "<end>"},
        {"a last line without a line end", "d\r\n100", "d\r100\r<end>"},
        {"a mark and one unended line",
         "\xEF\xBB\xBF"
         "q",
         "q\r<end>"},
        {"two bytes of a mark are keys",
         "\xEF\xBB"
         "x\n",
         "\xEF\xBBx\r<end>"},
        {"one byte of a mark is a key", "\xEF", "\xEF\r<end>"},
        {"a mark further on is keys", "a\n\xEF\xBB\xBF", "a\r\xEF\xBB\xBF\r<end>"},
        {"a byte 255 that is no mark", "\xFFx\n", "\xFFx\r<end>"},
        {"UTF-16 little-endian",
         std::string("\xFF\xFE"
                     "d\0\r\0\n\0",
                     8),
         ""},
        {"UTF-16 big-endian",
         std::string("\xFE\xFF\0"
                     "d\0\r\0\n",
                     8),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Keys> inputs;
        for (const std::size_t most : {1U, 2U, 4096U}) inputs.push_back(file(c.bytes, most));
        inputs.push_back(trickling_pipe(c.bytes));
        for (Keys& keys : inputs) {
            if (c.keys.empty()) {
                EXPECT_THROW(all_keys(keys.keys, true), UnreadableInput);
            } else {
                EXPECT_EQ(all_keys(keys.keys, true), c.keys);
            }
        }
    }
}

// The mark is no byte a child is lent: it starts at the first byte after the reply.
TEST(RedirectedKeys, AFileWithAMarkIsLentFromTheFirstUnusedByte) {
    for (const std::size_t most : {1U, 2U, 4096U}) {
        SCOPED_TRACE("reads of at most " + std::to_string(most));
        Keys keys = file(
            "\xEF\xBB\xBF"
            "ab\r\nchild\r\n",
            most);
        ASSERT_EQ(reply(keys.keys), "ab\r");
        keys.keys.lend_input();
        EXPECT_EQ(keys.input.unread(), "child\r\n");
    }
}

}  // namespace
}  // namespace zandrel
