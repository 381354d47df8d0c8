#include "posix/jack_watch.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "posix/loaded_library.hpp"

namespace zandrel {

// The calls of the JACK library the watch makes, bound from the copy the MIDI library loaded.
struct JackWatch::Calls {
    void* (*client_open)(const char*, int, int*, ...) = nullptr;
    int (*client_close)(void*) = nullptr;
    std::uint32_t (*buffer_size)(void*) = nullptr;
    std::uint32_t (*sample_rate)(void*) = nullptr;
    void* (*port_by_name)(void*, const char*) = nullptr;
    int (*port_connected_to)(const void*, const char*) = nullptr;
};

// Bound once, from the copy of the library already loaded (none: no watch).
const JackWatch::Calls* JackWatch::bound_calls() {
    static Calls calls;
    void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    const bool bound = jack && bind(jack, "jack_client_open", calls.client_open) &&
                       bind(jack, "jack_client_close", calls.client_close) &&
                       bind(jack, "jack_get_buffer_size", calls.buffer_size) &&
                       bind(jack, "jack_get_sample_rate", calls.sample_rate) &&
                       bind(jack, "jack_port_by_name", calls.port_by_name) &&
                       bind(jack, "jack_port_connected_to", calls.port_connected_to);
    return bound ? &calls : nullptr;
}

std::unique_ptr<JackWatch> JackWatch::open(const std::string& client_name) {
    static const Calls* const bound = bound_calls();
    if (!bound) return nullptr;
    const Calls& calls = *bound;
    constexpr int NO_START_SERVER = 0x01;
    int status = 0;
    void* client = with_signals_blocked(
        [&] { return calls.client_open(client_name.c_str(), NO_START_SERVER, &status); });
    if (!client) return nullptr;
    const std::uint32_t rate = calls.sample_rate(client);
    if (rate == 0) {
        with_signals_blocked([&] { return calls.client_close(client); });
        return nullptr;
    }
    const std::chrono::microseconds period{std::uint64_t{calls.buffer_size(client)} * 1'000'000U / rate};
    return std::unique_ptr<JackWatch>(new JackWatch(calls, client, period));
}

JackWatch::~JackWatch() {
    with_signals_blocked([this] { return calls_.client_close(client_); });
}

// The JACK library answers from the graph that the cycles run, after a period's wait of its own
// while a change is pending. A port it does not find (the MIDI library's client took another
// name) leaves only the wait of two periods, time for any pending change to be run.
bool JackWatch::wait_until_carried(const std::string& from, const std::string& to,
                                   std::chrono::steady_clock::time_point deadline) const {
    const void* port = calls_.port_by_name(client_, from.c_str());
    if (!port) {
        std::this_thread::sleep_for(2 * period_);
        return true;
    }
    while (calls_.port_connected_to(port, to.c_str()) != 1) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause());
    }
    return true;
}

}  // namespace zandrel
