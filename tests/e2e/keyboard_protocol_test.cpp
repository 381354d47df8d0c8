// The kitty keyboard protocol: asked for once, pushed only where the terminal answers, popped at
// the end; through it Ctrl+Num Lock pauses the program until the next key, which is swallowed.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/zandrel_run.hpp"

namespace zandrel::e2e {
namespace {

constexpr std::string_view QUERY = "\x1b[?u";
constexpr std::string_view PUSH = "\x1b[>29u";
constexpr std::string_view POP = "\x1b[<u";
constexpr std::string_view FLAGS_REPORT = "\x1b[?0u";  // the terminal's answer: no flags set yet
constexpr std::string_view CTRL_NUM_LOCK = "\x1b[57360;5u";
constexpr std::string_view LEFT_SHIFT = "\x1b[57441;2u";

std::size_t count(const std::string& haystack, std::string_view needle) {
    std::size_t found = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++found;
    return found;
}

TEST(KeyboardProtocol, ATerminalThatDoesNotAnswerIsNeverSwitched) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("q\r"));
    ASSERT_TRUE(h.wait_exit(Milliseconds{10000}).has_value());
    EXPECT_EQ(count(h.raw_output(), QUERY), 1u);
    EXPECT_EQ(count(h.raw_output(), PUSH), 0u);
    EXPECT_EQ(count(h.raw_output(), POP), 0u);
}

TEST(KeyboardProtocol, CtrlNumLockPausesUntilAKeyThatIsSwallowed) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send(FLAGS_REPORT));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return t.raw_output().find(PUSH) != std::string::npos; }))
        << "a terminal that answers gets every key reported";
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();

    ASSERT_TRUE(h.send(CTRL_NUM_LOCK));
    ASSERT_TRUE(h.send(LEFT_SHIFT));  // a modifier alone does not end the pause
    ASSERT_TRUE(h.send("x"));         // ends it and is swallowed
    ASSERT_TRUE(h.send("5\r"));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return rows_read(t, {{1, std::string(VALUE_PROMPT) + "5"}, {3, "Actual NRPN Value = 5"}});
    })) << h.screen_dump();

    ASSERT_TRUE(h.send(".1\r"));
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("q\r"));
    const std::optional<ExitStatus> status = h.wait_exit(Milliseconds{10000});
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0);
    const std::string& sent = h.raw_output();
    EXPECT_GT(sent.rfind(POP), sent.rfind(PUSH)) << "the flags are popped at the end";
}

}  // namespace
}  // namespace zandrel::e2e
