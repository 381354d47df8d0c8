// Test stand-ins for the speaker: a sink that records every step, drain and silence and whose steps
// the test holds and releases one at a time, so that a test drives the generator's real player
// thread step by step; and the waits that go with it, each with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/break_key.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel::testing {

// Longer than any state a test waits for can take on the busiest machine; reached only by a fault.
inline constexpr std::chrono::seconds TONE_DEADLINE{10};

// Polls `done` until it holds or the deadline passes; true when it held.
template <typename Condition>
bool eventually(Condition done) {
    const auto end = std::chrono::steady_clock::now() + TONE_DEADLINE;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

struct SinkEvent {
    enum class Kind { Step, Drain, Silence };
    Kind kind = Kind::Step;
    ToneStep step{};
    std::uint64_t time = 0;  // how many steps had been heard in full before it
};

// The tones as the steps show them: a new tone wherever a step has index 0.
struct PlayedTone {
    int frequency = 0;
    std::uint32_t divisor = 0;
    std::uint32_t steps = 0;
    std::uint64_t start = 0;  // steps heard before its first
    friend bool operator==(const PlayedTone&, const PlayedTone&) = default;
};

// Records what the speaker was given. Held, each play_step waits until the test releases it (or the
// deadline passes, which fails the test and lets it go); open, steps pass at once. Safe to read from
// the test thread while the player thread plays; `on_step` runs as a step arrives, before it waits.
class HeldSink final : public ToneSink {
public:
    enum class Gate { Held, Open };
    explicit HeldSink(Gate gate = Gate::Held) : open_(gate == Gate::Open) {}

    void play_step(const ToneStep& step) override {
        if (on_step_) on_step_(step);
        std::unique_lock lock(mutex_);
        events_.push_back({SinkEvent::Kind::Step, step, heard_});
        ++entered_;
        if (!released_.wait_for(lock, TONE_DEADLINE, [&] { return open_ || allowance_ > 0; })) {
            ADD_FAILURE() << "step " << entered_ << " was held for " << TONE_DEADLINE.count()
                          << " s: the test never released it";
        } else if (!open_) {
            --allowance_;
        }
        ++heard_;
    }
    void drain() override { add(SinkEvent::Kind::Drain); }
    void silence() override { add(SinkEvent::Kind::Silence); }
    std::thread start_player(std::function<void()> player) override {
        ++players_started_;
        return std::thread(std::move(player));
    }

    // Lets `steps` more steps be heard.
    void release(std::uint64_t steps) {
        std::lock_guard lock(mutex_);
        allowance_ += steps;
        released_total_ += steps;
        released_.notify_all();
    }
    // Lets every step through from now on, the one waiting included.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }

    std::uint64_t entered() const { return read(entered_); }          // steps handed over
    std::uint64_t heard() const { return read(heard_); }              // steps that have ended
    std::uint64_t released() const { return read(released_total_); }  // by release(), in all
    int players_started() const { return players_started_; }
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
    void add(SinkEvent::Kind kind) {
        std::lock_guard lock(mutex_);
        events_.push_back({kind, {}, heard_});
    }
    std::uint64_t read(const std::uint64_t& counter) const {
        std::lock_guard lock(mutex_);
        return counter;
    }

    std::function<void(const ToneStep&)> on_step_;
    std::atomic<int> players_started_{0};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool open_;
    std::uint64_t allowance_ = 0;  // released steps not yet heard
    std::uint64_t released_total_ = 0;
    std::uint64_t entered_ = 0;
    std::uint64_t heard_ = 0;
    std::vector<SinkEvent> events_;
};

// Waits until the player has heard every released step and stands at its next step, or has nothing
// left to play. A speaker that idles while a tone waits fails the test: tones follow with no gap.
inline void settle(const ToneGenerator& tones, const HeldSink& sink) {
    const bool settled = eventually([&] {
        const std::uint64_t heard = sink.heard();
        if (heard != sink.released() && heard != sink.entered()) return false;  // a step ends
        return sink.entered() == heard + 1 || !tones.status().sounding;
    });
    ASSERT_TRUE(settled) << "the speaker did not come to rest: " << sink.heard() << " of " << sink.released()
                         << " released steps heard, " << sink.entered() << " handed over";
    const ToneGenerator::Status status = tones.status();
    EXPECT_FALSE(!status.sounding && status.waiting > 0) << "the speaker idles while a tone waits";
}

// Queues a tone if play_tone finds room at once; false if it would have to wait (a pending break
// turns its wait into a BreakRequested, and the tone is not queued).
inline bool play_if_room(ToneGenerator& tones, int frequency, float duration) {
    request_break();
    try {
        tones.play_tone(frequency, duration);
    } catch (const BreakRequested&) {
        clear_break_request();
        return false;
    }
    clear_break_request();
    return true;
}

// Plays a tone as the program does, the speaker moving on one released step at a time while the
// program waits; gives how many steps had to be released before play_tone returned.
inline std::uint64_t play_releasing(ToneGenerator& tones, HeldSink& sink, int frequency, float duration) {
    const std::uint64_t before = sink.released();
    for (;;) {
        settle(tones, sink);
        if (play_if_room(tones, frequency, duration)) return sink.released() - before;
        if (sink.released() - before > 100'000) {
            ADD_FAILURE() << "play_tone(" << frequency << ", " << duration << ") never found room";
            return sink.released() - before;
        }
        sink.release(1);
    }
}

// Releases `steps` steps one at a time while the program (on a thread of its own) hands tones over:
// each only once the player stands at its next step and the program has two tones waiting, that
// is it waits for room, or has queued all `tones_in_all`. False when the program fell behind.
inline bool lead_the_program(const ToneGenerator& tones, HeldSink& sink, std::uint64_t steps,
                             std::uint64_t tones_in_all) {
    for (std::uint64_t step = 0; step < steps; ++step) {
        settle(tones, sink);
        const bool ahead = eventually([&] {
            const std::size_t waiting = tones.status().waiting;
            return waiting == 2 || sink.entered() + waiting == tones_in_all;
        });
        if (!ahead) {
            ADD_FAILURE() << "the program was not two tones ahead at step " << sink.heard();
            return false;
        }
        sink.release(1);
    }
    settle(tones, sink);
    return true;
}

// stop() while the player is held inside a step: that step is let go once stop() has emptied the
// queue, so it counts for nothing, and stop() returns after the silence.
inline void stop_during_held_step(ToneGenerator& tones, HeldSink& sink) {
    if (sink.entered() == sink.heard()) return tones.stop();  // no step under way
    auto stopped = std::async(std::launch::async, [&] { tones.stop(); });
    EXPECT_TRUE(eventually([&] { return !tones.status().sounding; })) << "stop() did not empty the queue";
    sink.release(1);
    if (stopped.wait_for(TONE_DEADLINE) != std::future_status::ready) {
        ADD_FAILURE() << "stop() did not return once the step under way ended";
        sink.open();
    }
}

}  // namespace zandrel::testing
