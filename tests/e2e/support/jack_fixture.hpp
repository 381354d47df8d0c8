// A private JACK server with the dummy driver, started and ended by one test, and a client of the
// test on it with a MIDI input and a MIDI output, as a synth or a controller would be.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace zandrel::e2e {

using MidiBytes = std::vector<std::uint8_t>;

// jackd -n NAME -d dummy under a name of its own, in a session of its own that dies with the test
// (even when the test is killed), one at a time on the machine. The constructor waits until a client can connect, and throws
// when the server cannot start: a test fails rather than skips. JACK_DEFAULT_SERVER names it for
// every program the test starts after.
class JackServer {
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    const std::string& name() const { return name_; }

private:
    void stop();

    std::string name_;
    int lock_ = -1;
    pid_t pid_ = -1;
};

// The test's client "peer-PID" with the ports "in" (messages sent to it) and "out" (messages it
// sends), and as many more inputs as `extra_inputs` names. (A JACK client's socket is named after
// the client alone, whatever its server: tests that run at once need clients of other names.)
class JackPeer {
public:
    explicit JackPeer(const JackServer& server, const std::vector<std::string>& extra_inputs = {});
    ~JackPeer();
    JackPeer(const JackPeer&) = delete;
    // The client's name; its ports are name() + ":in" and so on.
    const std::string& name() const { return name_; }
    JackPeer& operator=(const JackPeer&) = delete;

    // The messages that arrived on "in", waited for until `count` have come or the deadline.
    std::vector<MidiBytes> wait_for_messages(std::size_t count, std::chrono::milliseconds timeout);
    // Whether anything is connected to "out", waited for until the deadline.
    bool wait_for_listener(std::chrono::milliseconds timeout);
    // Sends the messages from "out", one process cycle each, in order.
    void send(const std::vector<MidiBytes>& messages);

private:
    static int process(unsigned int frames, void* self);

    std::string name_;
    _jack_client* client_ = nullptr;
    _jack_port* in_ = nullptr;
    _jack_port* out_ = nullptr;
    std::vector<_jack_port*> extra_;
    std::mutex mutex_;
    std::vector<MidiBytes> received_;
    std::deque<MidiBytes> to_send_;
};

}  // namespace zandrel::e2e
