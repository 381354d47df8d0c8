// The MIDI modes against real ports: a private JACK server with the dummy driver, started and
// ended by each test, and a client of the test on it that reads what zandrel sends and sends
// what zandrel listens to.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/support/headless_run.hpp"
#include "e2e/support/jack_fixture.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// What one finished run left behind. The status stays at -1 when the wait ran out, a value that no
// test here expects, so a hung program fails the status check.
struct MidiRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Google Test builds a new fixture object for each test, so no folder, server or client is carried
// from one test to the next. A test starts the program with start() and collects it with finish(),
// or does both with run() when it has nothing to do in between.
class MidiPorts : public ::testing::Test {
protected:
    // Starts zandrel with `args`; the test's client is the other end.
    std::unique_ptr<HeadlessProcess> start(const std::vector<std::string>& args,
                                           std::vector<std::string> environment = {}) {
        HeadlessLaunch launch;
        launch.environment = std::move(environment);
        launch.program = ZANDREL_BINARY;
        launch.args = args;
        launch.working_directory = dir_.path();
        launch.stdout_file = dir_.file("out");
        launch.stderr_file = dir_.file("err");
        return std::make_unique<HeadlessProcess>(launch);
    }

    // Waits for the end first and reads the two files after it, so the text is complete when the
    // process has ended. The caller keeps ownership of the process.
    MidiRun finish(HeadlessProcess& process, std::chrono::milliseconds timeout = 10s) {
        const std::optional<HeadlessEnd> end = process.wait(scaled_timeout(timeout));
        MidiRun run;
        if (end && end->exited) run.status = end->code;
        // The shell's convention: a death by SIGSEGV (11) reads as 139. A death by SIGINT (2) and
        // a plain exit with 130 therefore read the same.
        if (end && end->signaled) run.status = 128 + end->signal;
        run.out = dir_.read_file("out");
        run.err = dir_.read_file("err");
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a MidiRun.
        EXPECT_FALSE(dir_.exists("RESULTS.TXT")) << "a MIDI mode writes no record";
        return run;
    }

    // The temporary pointer from start() lives until the end of the full expression, so the
    // process object outlasts the call of finish().
    MidiRun run(const std::vector<std::string>& args) { return finish(*start(args)); }
    std::string port(const char* name) const { return peer_.name() + ":" + name; }

    // The order of these three members matters: the client is built on the server, so it must be
    // declared after it. Destruction runs the other way, and the client is gone before its server
    // ends.
    TempDirectory dir_{"zandrel-midi"};
    JackServer server_;
    // The second input port makes "peer" ambiguous among the outputs and gives "in" a longer
    // neighbour, which the tests of name matching need.
    JackPeer peer_{server_, {"in two"}};
};

// Polls the file until the text is in it. The file is read before the clock is looked at, so there
// is at least one reading even with a timeout of zero.
bool wait_until_file_has(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + scaled_timeout(timeout);
    for (;;) {
        // Opened anew in each round. A file that does not exist yet reads as empty, which just
        // means another round.
        std::ifstream file(path, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (content.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// A control change as its three raw bytes. Channels count from 1 here and from 0 on the wire:
// cc(3, 99, 12) is B2 63 0C in hexadecimal. Nothing checks the ranges, so a channel above 16 would
// give another kind of message.
MidiBytes cc(int channel, int controller, int value) {
    return {static_cast<std::uint8_t>(0xB0 + channel - 1), static_cast<std::uint8_t>(controller),
            static_cast<std::uint8_t>(value)};
}

// Directions are seen from the program: the client's input ports are listed as outputs, and its
// "out" port as an input. Naming the jack interface must give the same entries as leaving the
// choice open.
TEST_F(MidiPorts, PortsListsTheTestsPortsByNumberAndName) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--ports"}, std::vector<std::string>{"--ports", "--midi-api", "jack"}}) {
        const MidiRun answer = run(args);
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_EQ(answer.err, "");
        EXPECT_THAT(answer.out, HasSubstr("output 0  " + port("in") + "\n"));
        EXPECT_THAT(answer.out, HasSubstr("output 1  " + port("in two") + "\n"));
        EXPECT_THAT(answer.out, HasSubstr("input 0  " + port("out") + "\n"));
    }
}

// The whole name of a port wins over the longer names it is part of ("peer-PID:in two").
TEST_F(MidiPorts, SendPutsEachValuesFourMessagesAndTheNullSelectionOnThePort) {
    // Parameter 1624 is 12 * 128 + 88. A value is sent with 8192 added: -100 becomes 8092, which
    // is 63 * 128 + 28, 0 becomes 64 and 0, and 8191 becomes 127 and 127. Three values of four
    // messages and the two of the null selection make 14.
    const MidiRun sent = run({"--send", port("in"), "--nrpn", "1624", "--channel", "3", "-100", "0", "8191"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.err, "");
    const std::vector<MidiBytes> expected{
        cc(3, 99, 12), cc(3, 98, 88), cc(3, 6, 63),  cc(3, 38, 28),  cc(3, 99, 12),   cc(3, 98, 88),  cc(3, 6, 64),
        cc(3, 38, 0),  cc(3, 99, 12), cc(3, 98, 88), cc(3, 6, 127), cc(3, 38, 127), cc(3, 101, 127), cc(3, 100, 127),
    };
    EXPECT_EQ(peer_.wait_for_messages(expected.size(), 5s), expected);
}

TEST_F(MidiPorts, SendMsbOnlyWithoutTheNullSelectionByPortNumberAndPairParameter) {
    // The port's number is taken from the program's own listing, so the test does not depend on
    // the order of the ports.
    const MidiRun listed = run({"--ports"});
    const std::string line_end = "  " + port("in") + "\n";
    const std::size_t at = listed.out.find(line_end);
    ASSERT_NE(at, std::string::npos) << listed.out;
    // The search runs backwards from the two spaces before the name to the line's start. With
    // "output 0  " on the first line, `line` is 0 and `at` is 8, which leaves the one character
    // "0".
    const std::size_t line = listed.out.rfind('\n', at) + 1;  // npos + 1 == 0 for the first line
    const std::string number = listed.out.substr(line + 7, at - line - 7);  // after "output "
    // The "--" ends the options before the negative value. -1 becomes 8191, or 63 and 127, and
    // with --msb-only just the 63 goes out.
    const MidiRun sent = run({"--send", number, "--nrpn", "12:88", "--msb-only", "--no-null", "--channel", "16", "--", "-1"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    const std::vector<MidiBytes> expected{cc(16, 99, 12), cc(16, 98, 88), cc(16, 6, 63)};
    EXPECT_EQ(peer_.wait_for_messages(expected.size(), 5s), expected);
    std::this_thread::sleep_for(50ms);  // nothing more comes: the server's cycle is 5.3 ms
    // The client keeps what it has received, so a late extra message would make this list longer
    // than the expected one.
    EXPECT_EQ(peer_.wait_for_messages(expected.size(), 0ms), expected);
}

// zandrel with its JACK client made late where `late` says (tests/e2e/support/slow_jack_cycles.cpp).
std::vector<std::string> late_jack_client(const char* late) {
    // AddressSanitizer stops a program when another library is loaded ahead of its runtime, as the
    // preload does, so that check is turned off. Options already set are kept in front, and an
    // unset variable must not reach the string as a null pointer.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + SLOW_JACK_CYCLES, std::string("ZANDREL_TEST_LATE_JACK=") + late,
            std::string("ASAN_OPTIONS=") + (asan_options ? asan_options : "") + ":verify_asan_link_order=0"};
}

// The cycle that runs as the port's connection is made does not carry it yet: what is sent then
// is lost, unless zandrel waits for the cycles that do. The cycle that runs as the port closes may
// still read the library's buffers: they outlive it.
TEST_F(MidiPorts, SendWaitsForTheServersCyclesAtTheConnectionAndAtTheClose) {
    for (const char* late : {"cycles", "closing"}) {
        SCOPED_TRACE(late);
        // Both rounds share one client, whose list goes on growing, so each round counts from what
        // was there before it.
        const std::size_t before = peer_.wait_for_messages(0, 0ms).size();
        const MidiRun sent = finish(*start({"--send", port("in"), "--nrpn", "1624", "-100", "0", "8191"},
                                           late_jack_client(late)));
        EXPECT_EQ(sent.status, 0) << sent.err;
        EXPECT_EQ(sent.err, "");
        const std::vector<MidiBytes> received = peer_.wait_for_messages(before + 14, 5s);
        // Fatal, because the lines below index into the list.
        ASSERT_EQ(received.size(), before + 14);
        // The first and the fourth message are enough to show that the start was not lost: 28 is
        // the LSB of -100. With no --channel given, channel 1 is used.
        EXPECT_EQ(received[before], cc(1, 99, 12));
        EXPECT_EQ(received[before + 3], cc(1, 38, 28));
    }
}

// More messages than a cycle carries or the library holds: every one arrives, in order.
TEST_F(MidiPorts, SendOfManyValuesLosesNone) {
    std::vector<std::string> args{"--send", port("in"), "--nrpn", "1", "--"};
    std::vector<MidiBytes> expected;
    // 1000 values make 4002 messages with the null selection, which comes once at the end and not
    // after each value. The data run from 60 and 12 for -500 to 67 and 115 for 499.
    for (int value = -500; value < 500; ++value) {
        args.push_back(std::to_string(value));
        const int data = value + 8192;
        for (const MidiBytes& message : {cc(1, 99, 0), cc(1, 98, 1), cc(1, 6, data / 128), cc(1, 38, data % 128)})
            expected.push_back(message);
    }
    expected.push_back(cc(1, 101, 127));
    expected.push_back(cc(1, 100, 127));
    const MidiRun sent = finish(*start(args), 30s);
    EXPECT_EQ(sent.status, 0) << sent.err;
    const std::vector<MidiBytes> received = peer_.wait_for_messages(expected.size(), 10s);
    EXPECT_EQ(received.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print the two long lists.
    EXPECT_TRUE(received == expected) << "every message, in order";
}

TEST_F(MidiPorts, RefusalsSendNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 2 stands for arguments that are wrong in themselves, 1 for a port that cannot be
    // settled. "peer:in" matches no port, as the client's name has its process id before the
    // colon, so these cases also show that the arguments are checked before a port is looked for.
    const std::vector<Case> cases{
        {{"--send", "peer:in", "--nrpn", "1", "8192"}, 2, "zandrel: 8192: out of range (-8192 to 8191)\n"},
        {{"--send", "peer:in", "--nrpn", "1", "5", "-8193"}, 2, "zandrel: -8193: out of range (-8192 to 8191)\n"},
        {{"--send", "peer:in", "--nrpn", "1", "1.5"}, 2, "zandrel: 1.5: not a whole number\n"},
        {{"--send", "peer:in", "--nrpn", "1", "x"}, 2, "zandrel: x: not a number\n"},
        {{"--send", "peer:in", "--nrpn", "16384", "1"}, 2, "zandrel: --nrpn 16384: out of range (0 to 16383)\n"},
        {{"--send", "peer:in", "--nrpn", "12:128", "1"}, 2,
         "zandrel: --nrpn 12:128: parameter LSB out of range (0 to 127)\n"},
        {{"--send", "peer:in", "--nrpn", "1", "--channel", "0", "1"}, 2,
         "zandrel: --channel 0: out of range (1 to 16)\n"},
        {{"--send", "peer:in", "--nrpn", "1", "--channel", "17", "1"}, 2,
         "zandrel: --channel 17: out of range (1 to 16)\n"},
        {{"--send", "peer:in", "1"}, 2, "zandrel: --send needs --nrpn PARAM; see 'zandrel --help'\n"},
        {{"--send", "peer:in", "--nrpn"}, 2, "zandrel: --nrpn needs an argument; see 'zandrel --help'\n"},
        {{"--send", "peer", "--nrpn", "1", "1"}, 1,
         "zandrel: 'peer' matches 2 MIDI output ports: " + port("in") + ", " + port("in two") + "\n"},
        {{"--send", "synth", "--nrpn", "1", "1"}, 1, "zandrel: no MIDI output port matches 'synth'\n"},
        {{"--send", "7", "--nrpn", "1", "1"}, 1, "zandrel: no MIDI output port 7 (2 listed)\n"},
        {{"--listen", "nowhere"}, 1, "zandrel: no MIDI input port matches 'nowhere'\n"},
        {{"--listen", "out", "--count", "0"}, 2, "zandrel: --count 0: out of range (1 to 2147483647)\n"},
        {{"--listen", "out", "--channel", "2"}, 2, "zandrel: --channel goes with --send; see 'zandrel --help'\n"},
        {{"--ports", "--listen", "out"}, 2,
         "zandrel: give one of --ports, --send and --listen; see 'zandrel --help'\n"},
        {{"--ports", "--midi-api", "core"}, 2, "zandrel: --midi-api 'core': not alsa or jack\n"},
    };
    for (const Case& c : cases) {
        const MidiRun answer = run(c.args);
        EXPECT_EQ(answer.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(answer.err, c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(answer.out, "");
    }
    // A zero timeout suffices: each run has ended by now.
    EXPECT_EQ(peer_.wait_for_messages(1, 0ms), std::vector<MidiBytes>{}) << "nothing left for the port";
}

TEST_F(MidiPorts, ListenReadsTheValuesADeviceSends) {
    // The count of 6 lets the listener end by itself, at the last message sent below.
    const std::unique_ptr<HeadlessProcess> listener = start({"--listen", port("out"), "--count", "6"});
    // A message sent before the listener is connected would not reach it.
    ASSERT_TRUE(peer_.wait_for_listener(5s)) << dir_.read_file("err");
    peer_.send({
        cc(3, 7, 100),                                // other traffic before any selection
        cc(3, 99, 12), cc(3, 98, 88), cc(3, 6, 63),   // CC 6 alone: LSB 0
        cc(3, 38, 28),                                // a later CC 38 refines it
        {0x93, 60, 100},                              // a note between
        cc(3, 96, 0),                                 // an increment
        cc(3, 101, 127), cc(3, 100, 127),             // the null selection
        cc(3, 6, 1),                                  // no selection: passed over
        cc(1, 101, 0), cc(1, 100, 0), cc(1, 6, 2),    // an RPN
        cc(1, 99, 0), cc(1, 98, 1), cc(1, 6, 64), cc(1, 38, 0),
    });
    const MidiRun heard = finish(*listener);
    EXPECT_EQ(heard.status, 0) << heard.err;
    EXPECT_EQ(heard.err, "");
    // The value is MSB * 128 + LSB - 8192: 63 and 0 give -128, the increment takes LSB 28 to 29,
    // and 2 and 0 give -7936. The last two lines are equal because CC 6 and CC 38 each report,
    // even when the value stays the same.
    EXPECT_EQ(heard.out,
              "channel 3  NRPN 1624 (12:88)  MSB 63  LSB 0  value -128\n"
              "channel 3  NRPN 1624 (12:88)  MSB 63  LSB 28  value -100\n"
              "channel 3  NRPN 1624 (12:88)  MSB 63  LSB 29  value -99\n"
              "channel 1  RPN 0 (0:0)  MSB 2  LSB 0  value -7936\n"
              "channel 1  NRPN 1 (0:1)  MSB 64  LSB 0  value 0\n"
              "channel 1  NRPN 1 (0:1)  MSB 64  LSB 0  value 0\n");
}

TEST_F(MidiPorts, ListenEndsAtABreakWithStatus130) {
    const std::unique_ptr<HeadlessProcess> listener = start({"--listen", "out"});
    ASSERT_TRUE(peer_.wait_for_listener(5s)) << dir_.read_file("err");
    peer_.send({cc(2, 99, 0), cc(2, 98, 0), cc(2, 6, 64)});
    // The signal must not overtake the message. The wait also shows that a line reaches a
    // redirected output while the listener still runs.
    ASSERT_TRUE(wait_until_file_has(dir_.file("out"), "value 0\n", 5s)) << dir_.read_file("err");
    ::kill(listener->pid(), SIGINT);
    const MidiRun heard = finish(*listener);
    EXPECT_EQ(heard.status, 130) << heard.err;
    // What was heard before the break is kept, and the break adds nothing to it.
    EXPECT_EQ(heard.out, "channel 2  NRPN 0 (0:0)  MSB 64  LSB 0  value 0\n");
}

}  // namespace
}  // namespace zandrel::e2e
