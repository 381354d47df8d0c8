// The sound-server sink with its quiet, bounded connection to a sound library loaded on the
// first step.
#include "posix/pulse_sink.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "posix/loaded_library.hpp"

namespace zandrel {

// The functions of the sound library that the sink calls. The program is not linked with the
// library: it is loaded on the first step, so a run that plays no tone never loads it (nor the
// thirty-odd libraries it pulls in), and where it is not installed the steps keep their time in
// silence.
struct SoundLibrary {
    decltype(&pa_mainloop_new) mainloop_new = nullptr;
    decltype(&pa_mainloop_get_api) mainloop_get_api = nullptr;
    decltype(&pa_mainloop_prepare) mainloop_prepare = nullptr;
    decltype(&pa_mainloop_poll) mainloop_poll = nullptr;
    decltype(&pa_mainloop_dispatch) mainloop_dispatch = nullptr;
    decltype(&pa_mainloop_free) mainloop_free = nullptr;
    decltype(&pa_context_new) context_new = nullptr;
    decltype(&pa_context_connect) context_connect = nullptr;
    decltype(&pa_context_get_state) context_get_state = nullptr;
    decltype(&pa_context_disconnect) context_disconnect = nullptr;
    decltype(&pa_context_unref) context_unref = nullptr;
    decltype(&pa_simple_new) simple_new = nullptr;
    decltype(&pa_simple_write) simple_write = nullptr;
    decltype(&pa_simple_drain) simple_drain = nullptr;
    decltype(&pa_simple_flush) simple_flush = nullptr;
    decltype(&pa_simple_free) simple_free = nullptr;
};

namespace {

using namespace std::chrono_literals;

constexpr const char* PULSE_LIBRARY = "libpulse.so.0";
constexpr const char* SIMPLE_LIBRARY = "libpulse-simple.so.0";
constexpr auto CONNECT_BUDGET = 200ms;
constexpr std::uint32_t BYTES_PER_MS = SquareWave::SAMPLE_RATE / 1000 * sizeof(std::int16_t);
// The target latency, 40 ms, which the server splits between the device and the stream's own
// buffer; a run starts sounding once 20 ms are in.
constexpr std::uint32_t TARGET_BUFFER_BYTES = 40 * BYTES_PER_MS;
constexpr std::uint32_t START_BYTES = 20 * BYTES_PER_MS;
constexpr std::uint32_t MIN_REQUEST_BYTES = 2 * BYTES_PER_MS;  // refilled in ~2 ms pieces
constexpr const char* APPLICATION_NAME = "Zandrel";
constexpr const char* STREAM_NAME = "Tones";

bool bind_pulse(void* library, SoundLibrary& sound) {
    return bind(library, "pa_mainloop_new", sound.mainloop_new) &&
           bind(library, "pa_mainloop_get_api", sound.mainloop_get_api) &&
           bind(library, "pa_mainloop_prepare", sound.mainloop_prepare) &&
           bind(library, "pa_mainloop_poll", sound.mainloop_poll) &&
           bind(library, "pa_mainloop_dispatch", sound.mainloop_dispatch) &&
           bind(library, "pa_mainloop_free", sound.mainloop_free) &&
           bind(library, "pa_context_new", sound.context_new) &&
           bind(library, "pa_context_connect", sound.context_connect) &&
           bind(library, "pa_context_get_state", sound.context_get_state) &&
           bind(library, "pa_context_disconnect", sound.context_disconnect) &&
           bind(library, "pa_context_unref", sound.context_unref);
}

bool bind_simple(void* library, SoundLibrary& sound) {
    return bind(library, "pa_simple_new", sound.simple_new) &&
           bind(library, "pa_simple_write", sound.simple_write) &&
           bind(library, "pa_simple_drain", sound.simple_drain) &&
           bind(library, "pa_simple_flush", sound.simple_flush) &&
           bind(library, "pa_simple_free", sound.simple_free);
}

// libpulse writes some failures (an unusable home directory, say) straight to standard error,
// which here is the terminal the screen is drawn on. Its log target can only be set through the
// library's internal interface (in a library libpulse depends on); it is skipped where missing.
void quiet_sound_library_log(void* library) {
    if (std::getenv("PULSE_LOG") != nullptr) return;  // somebody is debugging the sound
    using Parse = void* (*)(const char*);
    using Set = void (*)(void*);
    using Free = void (*)(void*);
    Parse parse = nullptr;
    Set set = nullptr;
    Free release = nullptr;
    if (!bind(library, "pa_log_parse_target", parse) || !bind(library, "pa_log_set_target", set) ||
        !bind(library, "pa_log_target_free", release))
        return;
    if (void* target = parse("null")) {
        set(target);
        release(target);
    }
}

// Loads the sound library once per process, with its symbols kept out of the program's own
// lookups; nullptr where it is missing or lacks a function. It stays loaded to the process's end.
const SoundLibrary* load_sound_library() {
    static SoundLibrary sound;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* pulse = dlopen(PULSE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!pulse) return;
        quiet_sound_library_log(pulse);
        void* simple = dlopen(SIMPLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        loaded = simple && bind_pulse(pulse, sound) && bind_simple(simple, sound);
    });
    return loaded ? &sound : nullptr;
}

// Whether a sound server answers within CONNECT_BUDGET. Asked with autospawn off, so that a
// missing server stays missing: pa_simple_new alone would start a daemon for a user whose
// configuration allows it.
bool server_answers(const SoundLibrary& sound) {
    pa_mainloop* loop = sound.mainloop_new();
    if (!loop) return false;
    pa_context* context = sound.context_new(sound.mainloop_get_api(loop), APPLICATION_NAME);
    bool ready = false;
    if (context && sound.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + CONNECT_BUDGET;
        for (;;) {
            const pa_context_state_t state = sound.context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0us) break;
            if (sound.mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
                sound.mainloop_poll(loop) < 0 || sound.mainloop_dispatch(loop) < 0)
                break;
        }
        sound.context_disconnect(context);
    }
    if (context) sound.context_unref(context);
    sound.mainloop_free(loop);
    return ready;
}

pa_simple* open_stream(const SoundLibrary& sound) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, SquareWave::SAMPLE_RATE, 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = TARGET_BUFFER_BYTES;
    buffer.prebuf = START_BYTES;
    buffer.minreq = MIN_REQUEST_BYTES;
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    return sound.simple_new(nullptr, APPLICATION_NAME, PA_STREAM_PLAYBACK, nullptr, STREAM_NAME, &format,
                            nullptr, &buffer, &error);
}

}  // namespace

PulseSink::~PulseSink() {
    if (stream_) sound_->simple_free(stream_);
}

void PulseSink::play_step(const ToneStep& step) {
    if (state_ == State::Unopened) open();
    if (state_ == State::Open) {
        const std::span<const std::int16_t> samples = wave_.render(step.tone);
        int error = 0;
        if (sound_->simple_write(stream_, samples.data(), samples.size_bytes(), &error) >= 0) return;
        give_up();
    }
    timekeeper_.play_step(step);
}

void PulseSink::drain() {
    wave_.reset();
    if (state_ != State::Open) return timekeeper_.drain();
    int error = 0;
    if (sound_->simple_drain(stream_, &error) < 0) give_up();
}

std::thread PulseSink::start_player(std::function<void()> player) {
    return with_signals_blocked([&player] { return std::thread(std::move(player)); });
}

void PulseSink::silence() {
    wave_.reset();
    if (state_ != State::Open) return timekeeper_.silence();
    int error = 0;
    if (sound_->simple_flush(stream_, &error) < 0) give_up();
}

void PulseSink::open() {
    sound_ = load_sound_library();
    stream_ = sound_ && server_answers(*sound_) ? open_stream(*sound_) : nullptr;
    state_ = stream_ ? State::Open : State::Silent;
}

// The server went away: the rest keeps its time in silence.
void PulseSink::give_up() {
    if (stream_) sound_->simple_free(stream_);
    stream_ = nullptr;
    state_ = State::Silent;
}

std::unique_ptr<ToneSink> make_speaker_sink() { return std::make_unique<PulseSink>(); }

}  // namespace zandrel
