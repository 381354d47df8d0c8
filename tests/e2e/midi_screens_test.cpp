// The full screen with --send and no value: every conversion of the D and A screens also goes to
// the port as its NRPN, on a private JACK server, and the screens, their texts and RESULTS.TXT
// are byte for byte those of a run without the option.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/jack_fixture.hpp"
#include "e2e/support/screen_texts.hpp"
#include "e2e/support/terminal_harness.hpp"
#include "e2e/support/zandrel_run.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

// Plays key scripts on the full-screen program and compares the MIDI messages that reach a JACK
// peer with lists written out here. One test runs the same script without and with sending, then
// compares screens, results file and exit; a callback inside the script checks the port while the
// program still runs. The other enters two values that cannot be sent and then one that can. The
// peer's messages are compared as one list from the start of the test, so the expected lists grow
// and a stray message fails as well. Channels count from 1, so channel 3 gives the status byte
// 0xB2.
MidiBytes cc(int channel, int controller, int value) {
    return {static_cast<std::uint8_t>(0xB0 + channel - 1), static_cast<std::uint8_t>(controller),
            static_cast<std::uint8_t>(value)};
}

// What a user saw at each step, what was logged and how the run ended.
struct Seen {
    std::vector<ScreenSnapshot> screens;
    std::string results;
    std::optional<ExitStatus> end;
};

class MidiScreens : public ::testing::Test {
protected:
    // The checks here and in convert are EXPECT, as gtest's ASSERT macros return without a value
    // and do not compile in a function that returns one. A caller therefore gets the harness even
    // when the menu never showed.
    std::unique_ptr<TerminalHarness> start(const TempDirectory& dir, const std::vector<std::string>& args) {
        LaunchOptions options;
        options.program = ZANDREL_BINARY;
        options.args = args;
        options.working_directory = dir.path();
        options.env["PULSE_SERVER"] = "unix:" + dir.file("nowhere.sock");  // a silent farewell
        auto h = std::make_unique<TerminalHarness>(options);
        EXPECT_TRUE(wait_for_menu(*h)) << h->screen_dump();
        return h;
    }

    // A D conversion of -100, then an A conversion of 63 and 28, back to the menu, Q; after each
    // conversion `after` is told how many conversions were made.
    Seen convert(const std::vector<std::string>& args, const std::function<void(int)>& after = [](int) {}) {
        // Declared before the harness and so destroyed after it: the working folder outlives the
        // harness that uses it.
        TempDirectory dir{"zandrel-midi-screens"};
        const std::unique_ptr<TerminalHarness> h = start(dir, args);
        Seen seen;
        EXPECT_TRUE(open_data_entry(*h)) << h->screen_dump();
        // Row 7 holds the next value prompt, which comes below the result rows, so waiting for it
        // keeps a half-drawn result out of the snapshot.
        EXPECT_TRUE(h->send("-100\r") && wait_for_prompt(*h, 7, VALUE_PROMPT)) << h->screen_dump();
        seen.screens.push_back(h->snapshot());
        after(1);
        EXPECT_TRUE(h->send(".1\r") && wait_for_menu(*h)) << h->screen_dump();
        EXPECT_TRUE(h->send("a\r") && wait_for_screen_start(*h, MSB_PROMPT)) << h->screen_dump();
        EXPECT_TRUE(h->send("63\r") && wait_for_prompt(*h, 2, LSB_PROMPT)) << h->screen_dump();
        EXPECT_TRUE(h->send("28\r") && wait_for_prompt(*h, 8, MSB_PROMPT)) << h->screen_dump();
        seen.screens.push_back(h->snapshot());
        after(2);
        EXPECT_TRUE(h->send(".1\r") && wait_for_menu(*h)) << h->screen_dump();
        EXPECT_TRUE(h->send("q\r"));
        // The exit comes before the last snapshot and the reading of RESULTS.TXT, so both show the
        // final state and not one still being written.
        seen.end = h->wait_exit(10s);
        seen.screens.push_back(h->snapshot());
        seen.results = dir.read_file("RESULTS.TXT");
        return seen;
    }

    // The order matters: the peer is built from the server, so the server must be constructed
    // first and destroyed last.
    JackServer server_;
    JackPeer peer_{server_};
};

TEST_F(MidiScreens, EachConversionAlsoGoesOutAndTheScreensStayTheSame) {
    const Seen plain = convert({});
    // One list serves both conversions, as they meet in the same bytes: -100 + 8192 = 8092 = 63 *
    // 128 + 28. Parameter 1624 is 12 * 128 + 88, sent on controllers 99 and 98 ahead of the data
    // on 6 and 38.
    const std::vector<MidiBytes> one{cc(3, 99, 12), cc(3, 98, 88), cc(3, 6, 63), cc(3, 38, 28)};
    std::vector<MidiBytes> expected;
    const Seen sending = convert({"--send", peer_.name() + ":in", "--nrpn", "1624", "--channel", "3"}, [&](int) {
        expected.insert(expected.end(), one.begin(), one.end());
        EXPECT_EQ(peer_.wait_for_messages(expected.size(), 5s), expected) << "as each conversion is shown";
    });
    // convert has returned, so the program has already quit; these two messages are expected once,
    // after both conversions, and not after each.
    expected.push_back(cc(3, 101, 127));
    expected.push_back(cc(3, 100, 127));
    EXPECT_EQ(peer_.wait_for_messages(expected.size(), 5s), expected) << "the null selection at the end";

    // A fatal check, as the loop below uses the same index in both lists.
    ASSERT_EQ(sending.screens.size(), plain.screens.size());
    for (std::size_t at = 0; at < plain.screens.size(); ++at)
        EXPECT_TRUE(sending.screens[at] == plain.screens[at]) << "screen " << at << " differs";
    EXPECT_EQ(sending.results, plain.results);
    ASSERT_TRUE(sending.end && plain.end);
    EXPECT_TRUE(sending.end->exited && sending.end->code == 0) << sending.end->code;
}

TEST_F(MidiScreens, WhatTheWireCannotCarryIsNotSentAndTheBottomRowSaysWhy) {
    TempDirectory dir{"zandrel-midi-screens"};
    const std::unique_ptr<TerminalHarness> h =
        start(dir, {"--send", peer_.name() + ":in", "--nrpn", "12:88", "--msb-only", "--no-null"});
    ASSERT_TRUE(open_data_entry(*h)) << h->screen_dump();
    struct Case {
        const char* entry;
        const char* notice;
    };
    for (const Case& c : {Case{"100.5", "NRPN not sent: the value is not a whole number"},
                          Case{"8192", "NRPN not sent: the value is out of range (-8192 to 8191)"}}) {
        ASSERT_TRUE(h->send(std::string(c.entry) + "\r") && h->wait_for_text(25, c.notice)) << h->screen_dump();
    }
    // -1 is 8191 unsigned, or MSB 63 and LSB 127. With --msb-only the 127 stays unsent, so the
    // list below has no controller 38.
    ASSERT_TRUE(h->send("-1\r") && h->wait_until([](const TerminalHarness& t) {
        return t.row_text_trimmed(25).empty();
    })) << "the notice goes with the next key\n" << h->screen_dump();
    // No --channel is given, so channel 1 is expected. The list holds the messages of -1 alone;
    // anything sent for the two refused entries would stand before them and break the comparison.
    const std::vector<MidiBytes> expected{cc(1, 99, 12), cc(1, 98, 88), cc(1, 6, 63)};
    EXPECT_EQ(peer_.wait_for_messages(expected.size(), 5s), expected);
    ASSERT_TRUE(h->send(".1\r") && wait_for_menu(*h)) << h->screen_dump();
    ASSERT_TRUE(h->send("q\r"));
    const std::optional<ExitStatus> end = h->wait_exit(10s);
    ASSERT_TRUE(end && end->exited);
    EXPECT_EQ(end->code, 0);
    // Asks for one message more than expected, which gives a late one 100 ms to arrive and spoil
    // the list.
    EXPECT_EQ(peer_.wait_for_messages(expected.size() + 1, 100ms), expected) << "no null selection";
}

}  // namespace
}  // namespace zandrel::e2e
