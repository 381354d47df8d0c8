// Loaded into zandrel (LD_PRELOAD) by a test, as a machine too busy to run the program's JACK
// client in time. ZANDREL_TEST_LATE_JACK says where the client is late:
//   cycles   each of its cycles begins 20 ms late, before the client's own work, and its
//            connections are made while such a cycle waits: what the program sends then is
//            taken in that cycle, whose graph does not carry the new connection yet;
//   closing  the cycle that runs as its output port closes stops for 20 ms just after the
//            library's check that the port is open, before the library reads its buffers: if
//            the buffers are freed meanwhile, the program ends here (abort), as it would on
//            reading them.
#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool late_at(const char* mode) {
    const char* late = std::getenv("ZANDREL_TEST_LATE_JACK");
    return late && std::strcmp(late, mode) == 0;
}

// The MIDI library is loaded with the JACK library kept out of the program's scope: the real call
// is looked up there.
template <typename Call>
Call real(const char* name) {
    void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD);
    return jack ? reinterpret_cast<Call>(dlsym(jack, name)) : nullptr;
}

template <typename Condition>
void wait_up_to_a_second(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + 1s;
    while (!condition() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(100us);
}

// cycles
JackProcessCallback client_process = nullptr;
void* client_argument = nullptr;
std::atomic<unsigned> late_cycles_begun{0};

int late_process(jack_nframes_t frames, void* /*argument*/) {
    ++late_cycles_begun;
    std::this_thread::sleep_for(20ms);
    return client_process(frames, client_argument);
}

// closing
std::atomic<bool> port_closing{false};
std::atomic<bool> cycle_stopped{false};
std::atomic<bool> buffers_freed{false};

}  // namespace

// The first client that sets a process callback (the library's output) is the late one.
extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback process, void* argument) {
    const auto set = real<int (*)(jack_client_t*, JackProcessCallback, void*)>("jack_set_process_callback");
    if (!set) return -1;
    if (!late_at("cycles") || client_process) return set(client, process, argument);
    client_process = process;
    client_argument = argument;
    return set(client, late_process, nullptr);
}

// A connection is made just after a late cycle has begun (or after a second without one).
extern "C" int jack_connect(jack_client_t* client, const char* source, const char* destination) {
    const auto connect = real<int (*)(jack_client_t*, const char*, const char*)>("jack_connect");
    if (!connect) return -1;
    if (late_at("cycles")) {
        const unsigned seen = late_cycles_begun;
        wait_up_to_a_second([seen] { return late_cycles_begun != seen; });
    }
    return connect(client, source, destination);
}

// The port closes once a cycle has stopped past the library's check that it is open.
extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
    const auto unregister = real<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
    if (!unregister) return -1;
    if (late_at("closing")) {
        port_closing = true;
        wait_up_to_a_second([] { return cycle_stopped.load(); });
    }
    return unregister(client, port);
}

// The library's output clears its port's buffer just after that check.
extern "C" void jack_midi_clear_buffer(void* port_buffer) {
    const auto clear = real<void (*)(void*)>("jack_midi_clear_buffer");
    if (late_at("closing") && port_closing && !cycle_stopped.exchange(true)) {
        std::this_thread::sleep_for(20ms);
        if (buffers_freed) {
            std::fputs("the library's buffers were freed while its cycle ran\n", stderr);
            std::abort();
        }
    }
    if (clear) clear(port_buffer);
}

extern "C" void jack_ringbuffer_free(jack_ringbuffer_t* buffer) {
    buffers_freed = true;
    if (const auto free_buffer = real<void (*)(jack_ringbuffer_t*)>("jack_ringbuffer_free")) free_buffer(buffer);
}
