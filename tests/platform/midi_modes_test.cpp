// The MIDI modes over a fake MIDI system: the port chosen by number or name part, the list, the
// messages of a send and a send that fails part way, the same on both systems.
#include "platform/midi_modes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// A word of digits is a port number and does not fall back to names: "4" is refused although
// "14:0" in the first name contains it. Four ports are numbered 0 to 3, so 4 is the first number
// out of range, and the twenty-digit one, too large for 64 bits, must be refused rather than wrap
// round to a listed port. Other words match in either case, and more than one match is refused
// with the candidates named. The empty word is part of every name, yet counts as matching none.
TEST(ChoosePort, ByNumberOrByAPartOfItsName) {
    const std::vector<std::string> names{"Midi Through:Port-0 14:0", "Synth:MIDI 1", "Synth:MIDI 1 Out 2", "DAW"};
    struct Case {
        const char* word;
        std::optional<std::size_t> index;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"0", 0, ""},
        {"3", 3, ""},
        {"4", {}, "no MIDI output port 4 (4 listed)"},
        {"99999999999999999999", {}, "no MIDI output port 99999999999999999999 (4 listed)"},
        {"through", 0, ""},
        {"daw", 3, ""},
        {"synth:midi 1", 1, ""},  // a whole name wins over the names it is part of
        {"Synth", {}, "'Synth' matches 2 MIDI output ports: Synth:MIDI 1, Synth:MIDI 1 Out 2"},
        {"Out 2", 2, ""},
        {"piano", {}, "no MIDI output port matches 'piano'"},
        {"", {}, "no MIDI output port matches ''"},
    };
    for (const Case& c : cases) {
        std::string refusal;
        // A choice that succeeds must leave the refusal empty, which is why each case starts with
        // a fresh string.
        EXPECT_EQ(choose_port(names, c.word, MidiDirection::Output, refusal), c.index) << c.word;
        EXPECT_EQ(refusal, c.refusal) << c.word;
    }
    std::string refusal;
    EXPECT_EQ(choose_port({}, "0", MidiDirection::Input, refusal), std::nullopt);
    EXPECT_EQ(refusal, "no MIDI input port 0 (0 listed)");
}

// Accepts messages until fail_at of them are kept, then refuses each further one, because a
// refusal does not add to the count. With 0 the very first send fails; a limit above what a test
// sends, such as 100, means no failure.
class FakeOutput final : public MidiOutput {
public:
    explicit FakeOutput(std::size_t fail_at) : fail_at_(fail_at) {}
    bool send(std::span<const std::uint8_t> message) override {
        if (sent.size() == fail_at_) return false;
        // The span only borrows its bytes, so they are copied for the checks made after the send.
        sent.emplace_back(message.begin(), message.end());
        return true;
    }
    std::string failure() const override { return "the device went away"; }
    std::vector<std::vector<std::uint8_t>> sent;

private:
    std::size_t fail_at_;
};

// Lists whatever ports a test puts in, but refuses each opening with a null pointer and the reason
// "busy", so tests reach the listing and the failure path without a device.
class FakeSystem final : public MidiSystem {
public:
    std::string name() const override { return "Fake"; }
    std::vector<std::string> ports(MidiDirection direction) override {
        return direction == MidiDirection::Output ? outputs : inputs;
    }
    std::unique_ptr<MidiOutput> open_output(std::size_t, std::string& failure) override {
        failure = "busy";
        return nullptr;
    }
    std::unique_ptr<MidiInput> open_input(std::size_t, std::string& failure) override {
        failure = "busy";
        return nullptr;
    }
    std::vector<std::string> outputs, inputs;
};

struct Written {
    std::string out, err;
    // The two writers append to this object's strings and report success through the comma
    // expression's final true. They hold its address, so it must stay in place for as long as the
    // streams are used.
    MidiStreams streams() {
        return {[this](std::string_view bytes) { return (out += bytes, true); },
                [this](std::string_view bytes) { return (err += bytes, true); }};
    }
};

// An empty system is an error that goes to err and names the system. Numbering starts again at 0
// for the inputs, so a number means a port only together with its direction.
TEST(MidiModes, ListsOutputsThenInputsAndNoPortIsAFailure) {
    FakeSystem system;
    Written written;
    EXPECT_EQ(list_ports(system, written.streams()), MidiEnd::Failed);
    EXPECT_EQ(written.err, "zandrel: no MIDI ports (Fake)\n");
    system.outputs = {"a", "b"};
    system.inputs = {"c"};
    Written listed;
    EXPECT_EQ(list_ports(system, listed.streams()), MidiEnd::Done);
    EXPECT_EQ(listed.out, "output 0  a\noutput 1  b\ninput 0  c\n");
    EXPECT_EQ(listed.err, "");
}

TEST(MidiModes, APortThatCannotBeOpenedIsNamed) {
    FakeSystem system;
    system.outputs = {"a"};
    system.inputs = {"c"};
    Written written;
    // Both names match a listed port, so the failure comes from the opening itself. The two calls
    // share one Written, hence the two error lines.
    EXPECT_EQ(open_named_output(system, "a", written.streams()), nullptr);
    EXPECT_EQ(listen(system, "c", 1, written.streams()), MidiEnd::Failed);
    EXPECT_EQ(written.err, "zandrel: busy\nzandrel: busy\n");
}

// With the third field false a value takes four messages, so two values and the two of the null
// selection make ten, numbered 0 to 9. Failing at 0 stops the first message, at 5 the second
// message of the second value, and at 9 the last of the null selection. The count sent equals
// fail_at, which shows that nothing is kept after the failure.
TEST(MidiModes, SendStopsAtTheFirstMessageThatDoesNotLeave) {
    const std::vector<BytePair> values{value_bytes(-100), value_bytes(1)};
    for (const std::size_t fail_at : {std::size_t{0}, std::size_t{5}, std::size_t{9}}) {
        FakeOutput output(fail_at);
        Written written;
        EXPECT_EQ(send_values(output, {1, 0, false}, values, true, written.streams()), MidiEnd::Failed);
        EXPECT_EQ(output.sent.size(), fail_at);
        EXPECT_EQ(written.err, "zandrel: the MIDI message could not be sent: the device went away\n");
    }
    FakeOutput output(100);
    Written written;
    EXPECT_EQ(send_values(output, {1, 0, true}, values, false, written.streams()), MidiEnd::Done);
    EXPECT_EQ(output.sent.size(), 6U) << "three messages a value, no null selection";
}

TEST(ScreensWire, SendsWhatTheWireCarriesAndTellsTheRest) {
    auto owned = std::make_unique<FakeOutput>(100);
    // The wire takes ownership in the next line, so the reference is taken first; it stays good
    // only while the wire lives.
    FakeOutput& output = *owned;
    ScreensWire wire(std::move(owned), {2, 1624, false}, true);
    std::vector<std::string> notices;
    wire.on_notice([&notices](std::string_view text) { notices.emplace_back(text); });
    wire.value_converted(-100);
    // 63 and 28 are the pair for -100: 63 * 128 + 28 = 8092, and 8092 - 8192 = -100. Each of the
    // two calls sends its own four messages, hence the 8.
    wire.bytes_converted(63, 28);
    EXPECT_EQ(output.sent.size(), 8U);
    EXPECT_TRUE(notices.empty());
    // Each of these calls breaks one rule: a fraction, one below the lowest value, one above the
    // highest byte, and a fractional LSB beside a good MSB. The notice has to name the part at
    // fault.
    wire.value_converted(0.5F);
    wire.value_converted(-8193);
    wire.bytes_converted(128, 0);
    wire.bytes_converted(1, 2.5F);
    EXPECT_EQ(output.sent.size(), 8U) << "nothing of a number the wire cannot carry";
    EXPECT_EQ(notices, (std::vector<std::string>{"NRPN not sent: the value is not a whole number",
                                                 "NRPN not sent: the value is out of range (-8192 to 8191)",
                                                 "NRPN not sent: the MSB is out of range (0 to 127)",
                                                 "NRPN not sent: the LSB is not a whole number"}));
    EXPECT_TRUE(wire.finish());
    ASSERT_EQ(output.sent.size(), 10U) << "the null selection";
    // 0xB1 is a control change on channel 2, the channel given above, since the low four bits
    // count from 0. Controller 100 with 127 is the second half of the null selection.
    EXPECT_EQ(output.sent.back(), (std::vector<std::uint8_t>{0xB1, 100, 127}));
}

// The output takes two messages and refuses the third, in the middle of one value. That gives a
// single notice for the value, and finish still reports the failure at the end.
TEST(ScreensWire, AFailedSendIsToldAndTheRunFails) {
    ScreensWire wire(std::make_unique<FakeOutput>(2), {1, 0, false}, true);
    std::vector<std::string> notices;
    wire.on_notice([&notices](std::string_view text) { notices.emplace_back(text); });
    wire.value_converted(1);
    EXPECT_EQ(notices, std::vector<std::string>{"NRPN not sent: the device went away"});
    EXPECT_FALSE(wire.finish());
}

// The first wire wants the null selection but has sent nothing, so finish leaves the output
// untouched and succeeds. The second sends a value in three messages, and with the null selection
// turned off finish adds none.
TEST(ScreensWire, NoNullSelectionWhenNothingWasSentOrItIsNotWanted) {
    auto first = std::make_unique<FakeOutput>(100);
    FakeOutput& nothing_sent = *first;
    ScreensWire idle(std::move(first), {1, 0, false}, true);
    EXPECT_TRUE(idle.finish());
    EXPECT_TRUE(nothing_sent.sent.empty());
    auto second = std::make_unique<FakeOutput>(100);
    FakeOutput& without_null = *second;
    ScreensWire wire(std::move(second), {1, 0, true}, false);
    wire.value_converted(0);
    EXPECT_TRUE(wire.finish());
    EXPECT_EQ(without_null.sent.size(), 3U);
}

}  // namespace
}  // namespace zandrel
