// A client of the JACK server that the MIDI library already talks to, never activated and so
// never in the server's cycles: it reads the server's period, and whether the cycles carry a new
// connection yet. Closing it just before or after another client of the program ends can leave
// the JACK library locked (a client's threads are stopped by cancelling them, one of them perhaps
// busy with the other client's end): the output ends its watch well before the library's client.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace zandrel {

class JackWatch {
public:
    // Null when the JACK library is not loaded (the MIDI library loads it) or no server answers.
    static std::unique_ptr<JackWatch> open(const std::string& client_name);
    ~JackWatch();
    JackWatch(const JackWatch&) = delete;
    JackWatch& operator=(const JackWatch&) = delete;

    std::chrono::microseconds period() const { return period_; }

    // Waits until the connection from port `from` to port `to`, just made, is in the graph that
    // the server's cycles run: a message sent before then is taken in a cycle that does not carry
    // the connection, and is lost. False when `deadline` comes first.
    bool wait_until_carried(const std::string& from, const std::string& to,
                            std::chrono::steady_clock::time_point deadline) const;

private:
    struct Calls;
    static const Calls* bound_calls();
    JackWatch(const Calls& calls, void* client, std::chrono::microseconds period)
        : calls_(calls), client_(client), period_(period) {}
    std::chrono::microseconds pause() const { return std::max(period_ / 4, std::chrono::microseconds{250}); }

    const Calls& calls_;
    void* client_;
    std::chrono::microseconds period_;
};

}  // namespace zandrel
