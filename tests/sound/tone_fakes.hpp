// Test stand-ins for the speaker: a fake clock that moves on only while the program waits, and a
// sink that records every step, drain and silence with the fake time it happened at.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sound/tone_generator.hpp"

namespace zandrel::testing {

// Each wait is one tone step of time: the speaker plays its next step (or idles for one).
class FakeToneClock final : public ToneClock {
public:
    void wait(ToneGenerator& generator) override {
        ++waits_;
        if (on_wait_) on_wait_(waits_);
        generator.advance_one_step();
        ++now_;
    }
    std::int64_t now() const { return now_; }
    std::int64_t waits() const { return waits_; }
    // Runs at the start of every wait, with the number of the wait (from 1).
    void set_on_wait(std::function<void(std::int64_t)> hook) { on_wait_ = std::move(hook); }

private:
    std::int64_t now_ = 0;
    std::int64_t waits_ = 0;
    std::function<void(std::int64_t)> on_wait_;
};

struct SinkEvent {
    enum class Kind { Step, Drain, Silence };
    Kind kind = Kind::Step;
    ToneStep step{};
    std::int64_t time = 0;  // the fake clock's time, or the event's number without a clock
};

// The tones as the steps show them: a new tone wherever a step has index 0.
struct PlayedTone {
    int frequency = 0;
    std::uint32_t divisor = 0;
    std::uint32_t steps = 0;
    std::int64_t start = 0;
    friend bool operator==(const PlayedTone&, const PlayedTone&) = default;
};

// Records what the speaker was given. Safe to read from the test thread while a player thread
// writes; `on_step` runs inside play_step (to block, to look at the screen, ...).
class RecordingSink final : public ToneSink {
public:
    explicit RecordingSink(const FakeToneClock* clock = nullptr) : clock_(clock) {}

    void play_step(const ToneStep& step) override {
        if (on_step_) on_step_(step);
        add({SinkEvent::Kind::Step, step, 0});
    }
    void drain() override { add({SinkEvent::Kind::Drain, {}, 0}); }
    void silence() override { add({SinkEvent::Kind::Silence, {}, 0}); }

    void set_on_step(std::function<void(const ToneStep&)> hook) { on_step_ = std::move(hook); }

    std::vector<SinkEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t steps() const {
        std::size_t count = 0;
        for (const SinkEvent& event : events())
            if (event.kind == SinkEvent::Kind::Step) ++count;
        return count;
    }
    std::vector<PlayedTone> tones() const {
        std::vector<PlayedTone> played;
        for (const SinkEvent& event : events()) {
            if (event.kind != SinkEvent::Kind::Step) continue;
            if (event.step.index == 0 || played.empty())
                played.push_back({event.step.tone.frequency, event.step.tone.divisor, 0, event.time});
            ++played.back().steps;
        }
        return played;
    }

private:
    void add(SinkEvent event) {
        std::lock_guard lock(mutex_);
        event.time = clock_ ? clock_->now() : static_cast<std::int64_t>(events_.size());
        events_.push_back(event);
    }

    const FakeToneClock* clock_;
    std::function<void(const ToneStep&)> on_step_;
    mutable std::mutex mutex_;
    std::vector<SinkEvent> events_;
};

}  // namespace zandrel::testing
