// The tone generator: argument checks, the length rule, the queue and its player thread.
#include "sound/tone_generator.hpp"

#include <cmath>
#include <utility>

#include "base/break_key.hpp"
#include "base/run_time_error.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

// How often play_tone passes a break check point while it waits; the player wakes it at every
// step anyway.
constexpr auto BREAK_POLL = 2ms;

bool frequency_allowed(int frequency) {
    return frequency == 0 || (frequency >= MIN_TONE_FREQUENCY && frequency <= MAX_TONE_FREQUENCY);
}

bool duration_allowed(float duration) {
    if (std::isnan(duration) || duration < 0.0f) return false;
    return std::nearbyint(duration) <= MAX_TONE_DURATION;
}

}  // namespace

std::uint32_t tone_steps(float duration) {
    const float product = duration * UNITS_PER_TICK;  // rounded to single precision first
    const auto units = static_cast<std::uint32_t>(std::nearbyint(product));
    return units + units / 2;
}

std::optional<Tone> make_tone(int frequency, float duration) {
    if (!frequency_allowed(frequency) || !duration_allowed(duration))
        throw RunTimeError(ErrorCode::IllegalFunctionCall);
    const std::uint32_t steps = tone_steps(duration);
    if (steps == 0) return std::nullopt;
    const std::uint32_t divisor = frequency == 0 ? 0 : PIT_CLOCK_HZ / static_cast<std::uint32_t>(frequency);
    return Tone{frequency, divisor, steps};
}

// ---- TimekeepingSink ----

std::chrono::steady_clock::time_point TimekeepingSink::step_end(std::int64_t steps) const {
    return run_start_ + std::chrono::ceil<std::chrono::steady_clock::duration>(ToneSteps(steps));
}

void TimekeepingSink::play_step(const ToneStep&) {
    const auto now = std::chrono::steady_clock::now();
    if (steps_ == 0 || now > step_end(steps_ + 1)) {
        run_start_ = now;
        steps_ = 0;
    }
    ++steps_;
    std::this_thread::sleep_until(step_end(steps_));
}

void TimekeepingSink::drain() {
    if (steps_ > 0) std::this_thread::sleep_until(step_end(steps_));
    steps_ = 0;
}

// ---- ToneGenerator ----

ToneGenerator::ToneGenerator(std::unique_ptr<ToneSink> sink) : sink_(std::move(sink)) {}

ToneGenerator::~ToneGenerator() {
    stop();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_player_.notify_all();
    if (player_.joinable()) player_.join();
}

void ToneGenerator::play_tone(int frequency, float duration) {
    const std::optional<Tone> tone = make_tone(frequency, duration);
    if (!tone) return;
    std::unique_lock lock(mutex_);
    wait_for_room(lock);
    enqueue(*tone);
    queued_once_.store(true, std::memory_order_release);
    start_player();
    wake_player_.notify_all();
}

void ToneGenerator::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy(); });
    if (!sink_dirty_) return;
    drain_due_ = true;
    wake_player_.notify_all();
    changed_.wait(lock, [&] { return !drain_due_; });
}

void ToneGenerator::stop() {
    // Before the first tone nothing sounds and nothing waits: the many stops of the program's
    // resets cost nothing then.
    if (!queued_once_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    ++generation_;
    waiting_.clear();
    sounding_.reset();
    steps_done_ = 0;
    changed_.notify_all();
    if (!sink_dirty_) return;
    silence_due_ = true;
    wake_player_.notify_all();
    changed_.wait(lock, [&] { return !silence_due_; });
}

ToneGenerator::Status ToneGenerator::status() const {
    std::lock_guard lock(mutex_);
    Status status;
    status.waiting = waiting_.size();
    status.sounding = busy();
    status.steps_left = busy() ? sounding_->steps - steps_done_ : 0;
    return status;
}

bool ToneGenerator::has_room() const {
    return waiting_.size() <= 1 && (!busy() || sounding_->steps - steps_done_ <= 1);
}

// An idle speaker takes a new tone at once; otherwise it waits its turn.
void ToneGenerator::enqueue(const Tone& tone) {
    if (busy()) {
        waiting_.push_back(tone);
    } else {
        sounding_ = tone;
        steps_done_ = 0;
    }
}

// The sounding tone's step has ended; after its last step the next waiting tone sounds at once.
void ToneGenerator::step_done() {
    if (!busy() || ++steps_done_ < sounding_->steps) return;
    sounding_.reset();
    steps_done_ = 0;
    if (waiting_.empty()) return;
    sounding_ = waiting_.front();
    waiting_.pop_front();
}

void ToneGenerator::wait_for_room(std::unique_lock<std::mutex>& lock) {
    while (!has_room()) {
        check_break();
        changed_.wait_for(lock, BREAK_POLL);
    }
}

void ToneGenerator::start_player() {
    if (!player_.joinable()) player_ = sink_->start_player([this] { player_loop(); });
}

// The speaker's own clock: one step at a time at the sink's pace; silences and drains when asked.
void ToneGenerator::player_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_player_.wait(lock, [&] { return quit_ || silence_due_ || drain_due_ || busy(); });
        if (silence_due_) {
            lock.unlock();
            sink_->silence();
            lock.lock();
            silence_due_ = false;
            sink_dirty_ = false;
        } else if (busy()) {
            play_sounding_step(lock);
        } else if (drain_due_) {
            lock.unlock();
            sink_->drain();
            lock.lock();
            drain_due_ = false;
            sink_dirty_ = false;
        } else {
            return;  // quit_
        }
        changed_.notify_all();
    }
}

// Hands one step to the sink with the lock released; a stop() meanwhile makes the step count for
// nothing.
void ToneGenerator::play_sounding_step(std::unique_lock<std::mutex>& lock) {
    const ToneStep step{*sounding_, steps_done_};
    const std::uint64_t generation = generation_;
    sink_dirty_ = true;
    lock.unlock();
    sink_->play_step(step);
    lock.lock();
    if (generation == generation_) step_done();
}

}  // namespace zandrel
