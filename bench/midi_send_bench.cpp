// zandrel --send against the floor (bench/midi_send_floor.cpp): the same messages to the same port
// of a private JACK server (dummy driver, 256 frames at 48 kHz), the time from the start of the
// program until the test's client has every message. Two figures: 1,000 values (4,002 messages,
// the rate), and one value (4 messages and the null RPN, the latency), each the median of rounds
// that take the two programs in turn.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/support/jack_fixture.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using zandrel::e2e::MidiBytes;

double run_until_received(const std::vector<std::string>& args, zandrel::e2e::JackPeer& peer, std::size_t already,
                          std::size_t count) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    const auto got = peer.wait_for_messages(already + count, std::chrono::seconds(60));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    waitpid(pid, &status, 0);
    return got.size() >= already + count ? seconds : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    zandrel::e2e::JackServer server;
    zandrel::e2e::JackPeer peer(server);
    const std::string port = peer.name() + ":in";
    const std::string period_us = std::to_string(256 * 1000000 / 48000);
    std::size_t received = 0;
    for (const int values : {1000, 1}) {
        std::vector<std::string> program{ZANDREL_BINARY, "--send", port, "--nrpn", "1", "--"};
        std::vector<std::string> floor{MIDI_SEND_FLOOR, port, period_us};
        for (int value = 0; value < values; ++value) {
            program.push_back(std::to_string(value));
            const int data = value + 8192;
            for (const int byte : {0xB0, 99, 0, 0xB0, 98, 1, 0xB0, 6, data / 128, 0xB0, 38, data % 128})
                floor.push_back(std::to_string(byte));
        }
        for (const int byte : {0xB0, 101, 127, 0xB0, 100, 127}) floor.push_back(std::to_string(byte));
        const std::size_t messages = static_cast<std::size_t>(values) * 4 + 2;
        std::vector<double> zandrel_times;
        std::vector<double> floor_times;
        for (int round = 0; round < (values == 1 ? 15 : 5); ++round) {
            zandrel_times.push_back(run_until_received(program, peer, received, messages));
            received += messages;
            floor_times.push_back(run_until_received(floor, peer, received, messages));
            received += messages;
        }
        if (*std::min_element(zandrel_times.begin(), zandrel_times.end()) < 0 ||
            *std::min_element(floor_times.begin(), floor_times.end()) < 0) {
            std::printf("%d values: messages lost\n", values);
            return 1;
        }
        const double z = median(zandrel_times);
        const double f = median(floor_times);
        std::printf("%d value(s), %zu messages: zandrel %.1f ms (%.0f messages/s), floor %.1f ms (%.0f messages/s), "
                    "ratio %.3f\n",
                    values, messages, z * 1000, static_cast<double>(messages) / z, f * 1000,
                    static_cast<double>(messages) / f, z / f);
    }
    return 0;
}
