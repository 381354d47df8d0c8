// The square-wave renderer and the sound-server sink with its quiet, bounded connection.
#include "menu/pulse_sink.hpp"

#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace zandrel {
namespace {

using namespace std::chrono_literals;

constexpr auto CONNECT_BUDGET = 200ms;
constexpr std::uint32_t BYTES_PER_MS = SquareWave::SAMPLE_RATE / 1000 * sizeof(std::int16_t);
// The target latency, 40 ms, which the server splits between the device and the stream's own
// buffer; a run starts sounding once 20 ms are in.
constexpr std::uint32_t TARGET_BUFFER_BYTES = 40 * BYTES_PER_MS;
constexpr std::uint32_t START_BYTES = 20 * BYTES_PER_MS;
constexpr std::uint32_t MIN_REQUEST_BYTES = 2 * BYTES_PER_MS;  // refilled in ~2 ms pieces
constexpr const char* APPLICATION_NAME = "Zandrel";
constexpr const char* STREAM_NAME = "Tones";

// libpulse writes some failures (an unusable home directory, say) straight to standard error,
// which here is the terminal the screen is drawn on. Its log target can only be set through the
// library's internal interface; it is looked up at run time and skipped where it is missing.
void quiet_sound_library_log() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("PULSE_LOG") != nullptr) return;  // somebody is debugging the sound
        using Parse = void* (*)(const char*);
        using Set = void (*)(void*);
        using Free = void (*)(void*);
        auto parse = reinterpret_cast<Parse>(dlsym(RTLD_DEFAULT, "pa_log_parse_target"));
        auto set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "pa_log_set_target"));
        auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "pa_log_target_free"));
        if (!parse || !set || !release) return;
        if (void* target = parse("null")) {
            set(target);
            release(target);
        }
    });
}

// Whether a sound server answers within CONNECT_BUDGET. Asked with autospawn off, so that a
// missing server stays missing: pa_simple_new alone would start a daemon for a user whose
// configuration allows it.
bool server_answers() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), APPLICATION_NAME);
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + CONNECT_BUDGET;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0us) break;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

pa_simple* open_stream() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, SquareWave::SAMPLE_RATE, 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = TARGET_BUFFER_BYTES;
    buffer.prebuf = START_BYTES;
    buffer.minreq = MIN_REQUEST_BYTES;
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    return pa_simple_new(nullptr, APPLICATION_NAME, PA_STREAM_PLAYBACK, nullptr, STREAM_NAME, &spec,
                         nullptr, &buffer, &error);
}

}  // namespace

// ---- SquareWave ----

std::uint64_t SquareWave::boundary(std::uint64_t step) {
    constexpr std::uint64_t numerator = std::uint64_t{TONE_STEP_CLOCKS} * SAMPLE_RATE;
    return (2 * step * numerator + PIT_CLOCK_HZ) / (2 * std::uint64_t{PIT_CLOCK_HZ});
}

std::uint32_t SquareWave::increment(std::uint32_t divisor) {
    const std::uint64_t numerator = (std::uint64_t{1} << 32) * PIT_CLOCK_HZ;
    const std::uint64_t denominator = std::uint64_t{SAMPLE_RATE} * divisor;
    return static_cast<std::uint32_t>((2 * numerator + denominator) / (2 * denominator));
}

std::span<const std::int16_t> SquareWave::render(const Tone& tone) {
    const auto count = static_cast<std::size_t>(boundary(steps_ + 1) - boundary(steps_));
    ++steps_;
    if (tone.silent()) {
        std::fill_n(samples_.begin(), count, std::int16_t{0});
    } else {
        const std::uint32_t step = increment(tone.divisor);
        for (std::size_t i = 0; i < count; ++i) {
            samples_[i] = phase_ < 0x8000'0000u ? AMPLITUDE : static_cast<std::int16_t>(-AMPLITUDE);
            phase_ += step;
        }
    }
    return {samples_.data(), count};
}

// ---- PulseSink ----

PulseSink::~PulseSink() {
    if (stream_) pa_simple_free(stream_);
}

void PulseSink::play_step(const ToneStep& step) {
    if (state_ == State::Unopened) open();
    if (state_ == State::Open) {
        const std::span<const std::int16_t> samples = wave_.render(step.tone);
        int error = 0;
        if (pa_simple_write(stream_, samples.data(), samples.size_bytes(), &error) >= 0) return;
        give_up();
    }
    timekeeper_.play_step(step);
}

void PulseSink::drain() {
    wave_.reset();
    if (state_ != State::Open) return timekeeper_.drain();
    int error = 0;
    if (pa_simple_drain(stream_, &error) < 0) give_up();
}

void PulseSink::silence() {
    wave_.reset();
    if (state_ != State::Open) return timekeeper_.silence();
    int error = 0;
    if (pa_simple_flush(stream_, &error) < 0) give_up();
}

void PulseSink::open() {
    quiet_sound_library_log();
    stream_ = server_answers() ? open_stream() : nullptr;
    state_ = stream_ ? State::Open : State::Silent;
}

// The server went away: the rest keeps its time in silence.
void PulseSink::give_up() {
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
    state_ = State::Silent;
}

std::unique_ptr<ToneSink> make_speaker_sink() { return std::make_unique<PulseSink>(); }

}  // namespace zandrel
