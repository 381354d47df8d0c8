// A stand-in for the sound library, found first through LD_LIBRARY_PATH under both its names: a
// server that is always there and plays every write in real time, until the call named in
// ZANDREL_STAND_IN_FAIL fails ("write:N" the N-th write, "drain", "flush", "open" the stream
// itself). Each call of the stream is logged by name, one a line, to ZANDREL_STAND_IN_LOG.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A handle for each kind of object; the sink only hands them back.
char loop_handle;
char context_handle;
char stream_handle;
pa_mainloop_api api;

int writes = 0;

std::string failing() {
    const char* value = std::getenv("ZANDREL_STAND_IN_FAIL");
    return value ? value : "";
}

void log_call(const std::string& call) {
    const char* path = std::getenv("ZANDREL_STAND_IN_LOG");
    if (!path) return;
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", call.c_str());
        std::fclose(log);
    }
}

// A refusal as the library reports one: -1, and the reason through `error`.
int refuse(int* error) {
    if (error) *error = PA_ERR_CONNECTIONTERMINATED;
    return -1;
}

}  // namespace

extern "C" {

pa_mainloop* pa_mainloop_new() { return reinterpret_cast<pa_mainloop*>(&loop_handle); }
pa_mainloop_api* pa_mainloop_get_api(pa_mainloop*) { return &api; }
int pa_mainloop_prepare(pa_mainloop*, int) { return 0; }
int pa_mainloop_poll(pa_mainloop*) { return 0; }
int pa_mainloop_dispatch(pa_mainloop*) { return 0; }
void pa_mainloop_free(pa_mainloop*) {}

pa_context* pa_context_new(pa_mainloop_api*, const char*) { return reinterpret_cast<pa_context*>(&context_handle); }
int pa_context_connect(pa_context*, const char*, pa_context_flags_t, const pa_spawn_api*) { return 0; }
pa_context_state_t pa_context_get_state(const pa_context*) { return PA_CONTEXT_READY; }
void pa_context_disconnect(pa_context*) {}
void pa_context_unref(pa_context*) {}

pa_simple* pa_simple_new(const char*, const char*, pa_stream_direction_t, const char*, const char*,
                         const pa_sample_spec*, const pa_channel_map*, const pa_buffer_attr*, int* error) {
    log_call("open");
    if (failing() == "open") {
        refuse(error);
        return nullptr;
    }
    return reinterpret_cast<pa_simple*>(&stream_handle);
}

// Mono 16-bit samples at 48 kHz, played as they come.
int pa_simple_write(pa_simple*, const void*, size_t bytes, int* error) {
    ++writes;
    log_call("write");
    if (failing() == "write:" + std::to_string(writes)) return refuse(error);
    std::this_thread::sleep_for(std::chrono::microseconds(bytes * 1'000'000 / (2 * 48'000)));
    return 0;
}

int pa_simple_drain(pa_simple*, int* error) {
    log_call("drain");
    return failing() == "drain" ? refuse(error) : 0;
}

int pa_simple_flush(pa_simple*, int* error) {
    log_call("flush");
    return failing() == "flush" ? refuse(error) : 0;
}

void pa_simple_free(pa_simple*) { log_call("free"); }

}  // extern "C"
