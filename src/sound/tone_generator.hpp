// The tone generator: play_tone's checks and length rule, the queue the speaker empties on its own
// clock, and the sink interface through which the speaker sounds (or only keeps time).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ratio>
#include <thread>

namespace zandrel {

// The timer that drives the speaker counts at this rate; a tone's divisor is in its clocks.
inline constexpr int PIT_CLOCK_HZ = 1'193'180;
// One tone step, the unit of every tone's length: 2048 timer clocks, about 1.716 ms.
inline constexpr int TONE_STEP_CLOCKS = 2048;
using ToneSteps = std::chrono::duration<std::int64_t, std::ratio<TONE_STEP_CLOCKS, PIT_CLOCK_HZ>>;

inline constexpr int MIN_TONE_FREQUENCY = 37;  // the lowest frequency whose divisor fits the timer
inline constexpr int MAX_TONE_FREQUENCY = 32'767;
inline constexpr float MAX_TONE_DURATION = 65'535.0f;  // clock ticks, after rounding
inline constexpr float UNITS_PER_TICK = 22.0f;

// One tone as the queue holds it.
struct Tone {
    int frequency = 0;          // Hz as play_tone was given it; 0 is a silent pause
    std::uint32_t divisor = 0;  // PIT_CLOCK_HZ / frequency, the remainder dropped; 0 for a pause
    std::uint32_t steps = 0;    // length in tone steps, at least 1
    bool silent() const { return divisor == 0; }
    // The pitch that sounds: the timer rate over the divisor (0 for a pause).
    double pitch_hz() const { return silent() ? 0.0 : double(PIT_CLOCK_HZ) / double(divisor); }
    friend bool operator==(const Tone&, const Tone&) = default;
};

// The length rule: duration x 22 to the nearest whole number (ties to even) gives the units; the
// tone lasts the units plus half the units (rounded down) in tone steps. The duration must be
// valid (see make_tone).
std::uint32_t tone_steps(float duration);

// Checks play_tone's arguments and gives the tone to queue, or nothing for a duration of 0 units.
// Raises "Illegal function call" for a negative duration, one that rounds above 65,535 ticks (or
// is not a number), and a frequency below 0, from 1 to 36, or above 32,767.
std::optional<Tone> make_tone(int frequency, float duration);

// One step of a tone, as the speaker plays it.
struct ToneStep {
    Tone tone;
    std::uint32_t index = 0;  // 0 for the tone's first step
};

// Where the speaker's steps go. Steps arrive back to back, on the generator's player thread; no two
// calls overlap.
class ToneSink {
public:
    virtual ~ToneSink() = default;
    // Plays one step and returns when the sink is ready for the next. A sink that sounds or keeps
    // time blocks here, so its pace is the generator's clock.
    virtual void play_step(const ToneStep& step) = 0;
    // Returns once every step handed over has been heard.
    virtual void drain() = 0;
    // Silences at once: what was handed over and not yet heard is dropped.
    virtual void silence() = 0;
    // Starts the generator's player thread, which makes every call from then on. A platform whose
    // signals can go to any thread starts it with them blocked, so that they reach the program's.
    virtual std::thread start_player(std::function<void()> player) { return std::thread(std::move(player)); }
};

// A sink with no sound: each step takes its real length on the steady clock. Where the player
// falls more than a step behind (the queue ran dry), time starts over from the late step.
class TimekeepingSink final : public ToneSink {
public:
    void play_step(const ToneStep& step) override;
    void drain() override;
    void silence() override { steps_ = 0; }

private:
    std::chrono::steady_clock::time_point step_end(std::int64_t steps) const;

    std::chrono::steady_clock::time_point run_start_{};
    std::int64_t steps_ = 0;  // steps of the current run handed over so far
};

// The speaker's queue. At most one tone sounds; the rest wait in order and follow with no gap.
//
// Ending: stop() silences at once and drops every waiting tone (break, fatal error, reset_state,
// before a command starts); finish() is the regular end of the farewell: it lets the queued tones
// (at most three) play out and drains the sink, a few milliseconds plus the sink's latency.
class ToneGenerator {
public:
    // A player thread of the generator's own feeds `sink` at the sink's pace.
    explicit ToneGenerator(std::unique_ptr<ToneSink> sink);
    ToneGenerator(const ToneGenerator&) = delete;
    ToneGenerator& operator=(const ToneGenerator&) = delete;
    ~ToneGenerator();  // stops at once

    // Queues one tone (see make_tone for the checks). First waits until at most one tone is
    // waiting and the sounding tone has at most one step left, so the program runs at most two
    // tones ahead of the speaker; check_break() is a check point while it waits.
    void play_tone(int frequency, float duration);
    // Lets every queued tone play out, then drains the sink.
    void finish();
    // Silences the speaker at once and empties the queue.
    void stop();

    struct Status {
        std::size_t waiting = 0;  // tones queued behind the sounding one
        bool sounding = false;
        std::uint32_t steps_left = 0;  // of the sounding tone, the step in progress included
    };
    Status status() const;

private:
    bool has_room() const;
    bool busy() const { return sounding_.has_value(); }
    void enqueue(const Tone& tone);
    void step_done();
    void wait_for_room(std::unique_lock<std::mutex>& lock);
    void start_player();
    void player_loop();
    void play_sounding_step(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<ToneSink> sink_;

    mutable std::mutex mutex_;
    std::condition_variable wake_player_;
    std::condition_variable changed_;  // a step ended, a silence or drain is done
    std::deque<Tone> waiting_;
    std::optional<Tone> sounding_;
    std::uint32_t steps_done_ = 0;  // of the sounding tone
    std::uint64_t generation_ = 0;  // moves on at each stop(): a step under way then counts for nothing
    bool sink_dirty_ = false;       // steps handed to the sink since its last silence or drain
    bool silence_due_ = false;
    bool drain_due_ = false;
    bool quit_ = false;
    std::atomic<bool> queued_once_{false};  // a tone has been queued: stop() has work
    std::thread player_;
};

}  // namespace zandrel
