// Tests of the cursor report: taken out of the bytes around it, and the wait for it.
#include "terminal/cursor_report.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zandrel {
namespace {

TEST(CursorReport, TakenOutOfTheBytesAroundIt) {
    struct Case {
        std::string bytes;
        std::optional<CursorPosition> report;
        std::string rest;
    };
    const std::vector<Case> cases{
        {"\x1b[12;5R", CursorPosition{11, 4}, ""},
        {"ab\x1b[1;1Rcd", CursorPosition{0, 0}, "abcd"},
        {"\x1b[A\x1b[25;80R", CursorPosition{24, 79}, "\x1b[A"},  // an arrow key typed before it
        {"\x1b[12;", std::nullopt, "\x1b[12;"},                    // not complete yet
        {"\x1b[12R", std::nullopt, "\x1b[12R"},
        {"\x1b[;5R", std::nullopt, "\x1b[;5R"},
        {"\x1b[0;5R", std::nullopt, "\x1b[0;5R"},
        {"x\x1b[3;4R\x1b[5;6R", CursorPosition{2, 3}, "x\x1b[5;6R"},
        {"\x1b[1;5R", CursorPosition{0, 4}, ""},                // asked for: not Ctrl+F3
        {"\x1b\x1b[5;6R", CursorPosition{4, 5}, "\x1b"},        // an Esc typed just before it
        {"\x1b[?7;8;1R", CursorPosition{6, 7}, ""},             // the form with the page
        {"\xc3\x1b[2;3R\xa9", CursorPosition{1, 2}, "\xc3\xa9"},  // inside a cut-off character
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(take_cursor_report(bytes), c.report) << c.bytes;
        EXPECT_EQ(bytes, c.rest) << c.bytes;
    }
}

// The wait: the request first, then reads until the answer is there, none when the request or a
// read fails.
TEST(CursorReport, AskedForAndWaitedFor) {
    int reads = 0;
    std::optional<CursorPosition> answer;
    const CursorReportReader reader{
        [&answer] { return std::exchange(answer, std::nullopt); },
        [&](std::chrono::milliseconds wait) {
            EXPECT_GT(wait.count(), 0);
            if (++reads == 2) answer = CursorPosition{3, 9};
            return reads < 5;
        },
    };
    const auto refused = [] { return false; };
    const auto sent = [] { return true; };
    const std::chrono::milliseconds timeout{10'000};

    EXPECT_EQ(ask_cursor_position(refused, timeout, reader), std::nullopt);
    EXPECT_EQ(reads, 0) << "nothing is read for a request never sent";
    EXPECT_EQ(ask_cursor_position(sent, timeout, reader), (CursorPosition{3, 9}));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(ask_cursor_position(sent, timeout, reader), std::nullopt) << "the reads run out";
    EXPECT_EQ(reads, 5);
}

}  // namespace
}  // namespace zandrel
