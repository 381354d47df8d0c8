// Loaded into zandrel (LD_PRELOAD) by a test, as a machine too busy to run the program's JACK
// client in time: each of the client's cycles begins 20 ms late, before the client's own work,
// and the program's connections are made while such a cycle waits. What the program sends then is
// taken in that cycle, whose graph does not carry the new connection yet.
#include <dlfcn.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

JackProcessCallback client_process = nullptr;
void* client_argument = nullptr;
std::atomic<unsigned> late_cycles_begun{0};

int late_process(jack_nframes_t frames, void* /*argument*/) {
    ++late_cycles_begun;
    std::this_thread::sleep_for(20ms);
    return client_process(frames, client_argument);
}

// The MIDI library is loaded with the JACK library kept out of the program's scope: the real call
// is looked up there.
template <typename Call>
Call real(const char* name) {
    void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD);
    return jack ? reinterpret_cast<Call>(dlsym(jack, name)) : nullptr;
}

}  // namespace

// The first client that sets a process callback (the library's output) is the late one.
extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback process, void* argument) {
    const auto set = real<int (*)(jack_client_t*, JackProcessCallback, void*)>("jack_set_process_callback");
    if (!set) return -1;
    if (client_process) return set(client, process, argument);
    client_process = process;
    client_argument = argument;
    return set(client, late_process, nullptr);
}

// A connection is made just after a late cycle has begun (or after a second without one).
extern "C" int jack_connect(jack_client_t* client, const char* source, const char* destination) {
    const auto connect = real<int (*)(jack_client_t*, const char*, const char*)>("jack_connect");
    if (!connect) return -1;
    const unsigned seen = late_cycles_begun;
    const auto give_up = std::chrono::steady_clock::now() + 1s;
    while (late_cycles_begun == seen && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(100us);
    return connect(client, source, destination);
}
