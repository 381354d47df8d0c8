// The tone generator: the length rule, the argument checks, the queue with the speaker held and
// released step by step (at most two tones ahead, stop, finish, the break), the player thread, and
// the square-wave phase rule.
#include "sound/tone_generator.hpp"

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/break_key.hpp"
#include "base/run_time_error.hpp"
#include "sound/square_wave.hpp"
#include "support/expect_run_time_error.hpp"
#include "support/tone_fakes.hpp"

namespace zandrel {
namespace {

using testing::HeldSink;
using testing::play_if_room;
using testing::play_releasing;
using testing::PlayedTone;
using testing::SinkEvent;
using testing::settle;
using testing::stop_during_held_step;

// A generator whose speaker the test holds and releases; let go before the generator ends.
struct HeldSpeaker {
    HeldSink* sink = nullptr;
    ToneGenerator tones;
    explicit HeldSpeaker(HeldSink::Gate gate = HeldSink::Gate::Held) : tones(make_sink(gate)) {}
    ~HeldSpeaker() { sink->open(); }
    HeldSpeaker(const HeldSpeaker&) = delete;
    HeldSpeaker& operator=(const HeldSpeaker&) = delete;

private:
    std::unique_ptr<ToneSink> make_sink(HeldSink::Gate gate) {
        auto held = std::make_unique<HeldSink>(gate);
        sink = held.get();
        return held;
    }
};

std::vector<SinkEvent::Kind> kinds(const std::vector<SinkEvent>& events) {
    std::vector<SinkEvent::Kind> result;
    for (const SinkEvent& event : events) result.push_back(event.kind);
    return result;
}

// ---- the length rule and the checks ----

TEST(ToneLength, DurationTimesTwentyTwoToNearestUnitsPlusHalf) {
    struct Case {
        float duration;
        std::uint32_t steps;
    };
    const Case cases[] = {
        {0.0f, 0},          {0.02f, 0},         // 0.44 units: nothing
        {0.05f, 1},         {0.06f, 1},         // the farewell's two durations: 1.1 and 1.32 units
        {0.07f, 3},         {0.1f, 3},          // 1.54 and 2.2 give 2 units: 2 + 1 steps
        {0.125f, 4},        {0.25f, 9},         // 2.75 -> 3 units; 5.5 -> 6 (ties to even)
        {0.75f, 24},        {1.0f, 33},         // 16.5 -> 16 (ties to even, not up); 22 units
        {18.2f, 600},       {65535.0f, 2162655},
    };
    for (const Case& c : cases) EXPECT_EQ(tone_steps(c.duration), c.steps) << "duration " << c.duration;
}

TEST(ToneChecks, IllegalArgumentsRaiseIllegalFunctionCallAndQueueNothing) {
    struct Case {
        int frequency;
        float duration;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {-1, 1.0f},   {-32768, 1.0f}, {1, 1.0f},      {36, 1.0f},      {32768, 1.0f},
        {440, -0.0001f}, {440, -1.0f}, {440, 65535.5f}, {440, 65536.0f}, {440, inf},
        {440, nan},   {36, 0.0f},     // a bad frequency is refused even when nothing would play
    };
    HeldSpeaker speaker;
    for (const Case& c : cases) {
        EXPECT_RUN_TIME_ERROR(speaker.tones.play_tone(c.frequency, c.duration), ErrorCode::IllegalFunctionCall)
            << c.frequency << " Hz for " << c.duration;
        EXPECT_FALSE(speaker.tones.status().sounding) << c.frequency << " Hz for " << c.duration;
    }
    EXPECT_EQ(speaker.sink->entered(), 0u);
}

TEST(ToneChecks, AcceptedLimitsAndTheirDivisors) {
    struct Case {
        int frequency;
        float duration;
        std::optional<Tone> tone;
    };
    const Case cases[] = {
        {37, 1.0f, Tone{37, 32248, 33}},
        {32767, 1.0f, Tone{32767, 36, 33}},
        {100, 0.06f, Tone{100, 11931, 1}},
        {4000, 0.05f, Tone{4000, 298, 1}},
        {0, 1.0f, Tone{0, 0, 33}},                      // a silent pause
        {440, 65535.49f, Tone{440, 2711, 2162671}},     // rounds to 65535 ticks
        {440, 0.0f, std::nullopt},
        {440, -0.0f, std::nullopt},                     // not negative
        {-5, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.frequency < 0) {
            EXPECT_RUN_TIME_ERROR(make_tone(c.frequency, c.duration), ErrorCode::IllegalFunctionCall);
            continue;
        }
        EXPECT_EQ(make_tone(c.frequency, c.duration), c.tone) << c.frequency << " Hz for " << c.duration;
    }
    EXPECT_NEAR((Tone{100, 11931, 1}.pitch_hz()), 100.0067, 1e-4);
}

TEST(ToneChecks, ZeroUnitsPlaysNothingAndDoesNotWait) {
    HeldSpeaker speaker;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(play_if_room(speaker.tones, 440, 0.05f)) << "call " << i;
    // The queue is full and the speaker held, but there is nothing to queue.
    EXPECT_TRUE(play_if_room(speaker.tones, 440, 0.02f));
    EXPECT_EQ(speaker.sink->released(), 0u);
    EXPECT_EQ(speaker.tones.status().waiting, 2u);
}

// ---- the queue, the speaker held and released step by step ----

// How many steps had been released, in all, when each of successive play_tone calls returned.
std::vector<std::uint64_t> steps_released_at_return(HeldSpeaker& speaker, int count, int frequency, float duration) {
    std::vector<std::uint64_t> released;
    for (int i = 0; i < count; ++i) {
        play_releasing(speaker.tones, *speaker.sink, frequency + i, duration);
        released.push_back(speaker.sink->released());
        const ToneGenerator::Status status = speaker.tones.status();
        EXPECT_LE(status.waiting, 2u) << "after call " << i;
    }
    return released;
}

TEST(ToneQueue, ProgramRunsAtMostTwoTonesAhead) {
    struct Case {
        float duration;
        std::vector<std::uint64_t> returns;  // steps released before the call could return
    };
    const Case cases[] = {
        // One-step tones: the first sounds at once, two more wait, each later call waits a step.
        {0.05f, {0, 0, 0, 1, 2, 3, 4}},
        // Three-step tones: a call waits for one waiting tone at most and the sounding one's last
        // step: the second call at 2, the third at once behind it, then one every three steps.
        {0.1f, {0, 2, 2, 5, 8, 11, 14}},
    };
    for (const Case& c : cases) {
        HeldSpeaker speaker;
        EXPECT_EQ(steps_released_at_return(speaker, static_cast<int>(c.returns.size()), 400, c.duration), c.returns)
            << "duration " << c.duration;
    }
}

TEST(ToneQueue, TonesFollowEachOtherWithoutGapAndFinishDrainsOnce) {
    HeldSpeaker speaker;
    HeldSink& sink = *speaker.sink;
    play_releasing(speaker.tones, sink, 400, 0.1f);   // 3 steps
    play_releasing(speaker.tones, sink, 0, 0.05f);    // a pause of 1 step
    play_releasing(speaker.tones, sink, 500, 0.05f);
    play_releasing(speaker.tones, sink, 600, 1.0f);   // 33 steps
    sink.open();
    speaker.tones.finish();
    const std::vector<PlayedTone> expected = {
        {400, 2982, 3, 0}, {0, 0, 1, 3}, {500, 2386, 1, 4}, {600, 1988, 33, 5}};
    EXPECT_EQ(speaker.sink->tones(), expected);
    const std::vector<SinkEvent> events = speaker.sink->events();
    ASSERT_EQ(events.size(), 38u + 1u);
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::Drain);
    EXPECT_EQ(events.back().time, 38u);
    speaker.tones.finish();  // nothing new: no second drain
    EXPECT_EQ(speaker.sink->events().size(), 39u);
}

TEST(ToneQueue, StopSilencesAtOnceAndDropsWhatWaits) {
    HeldSpeaker speaker;
    HeldSink& sink = *speaker.sink;
    speaker.tones.stop();  // idle and quiet: the sink is left alone (reset_state does this often)
    EXPECT_TRUE(sink.events().empty());

    play_releasing(speaker.tones, sink, 400, 1.0f);
    EXPECT_EQ(play_releasing(speaker.tones, sink, 500, 1.0f), 32u);  // 32 of the first tone's 33 steps
    play_releasing(speaker.tones, sink, 600, 1.0f);
    stop_during_held_step(speaker.tones, sink);  // in the first tone's last step
    const ToneGenerator::Status status = speaker.tones.status();
    EXPECT_FALSE(status.sounding);
    EXPECT_EQ(status.waiting, 0u);
    sink.open();  // nothing is left to sound
    speaker.tones.finish();
    // 32 steps heard, the 33rd cut short by the silence, and nothing of 500 or 600.
    const std::vector<SinkEvent> events = sink.events();
    ASSERT_EQ(events.size(), 34u);
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::Silence);
    EXPECT_EQ(events.back().time, 33u);
    EXPECT_EQ(sink.tones(), (std::vector<PlayedTone>{{400, 2982, 33, 0}}));

    speaker.tones.play_tone(700, 0.05f);  // plays again after a stop
    speaker.tones.finish();
    EXPECT_EQ(kinds(speaker.sink->events()).back(), SinkEvent::Kind::Drain);
    EXPECT_EQ(sink.tones().back().frequency, 700);
}

TEST(ToneQueue, WaitingForRoomIsABreakCheckPoint) {
    HeldSpeaker speaker;
    HeldSink& sink = *speaker.sink;
    request_break();  // pending, but the first calls find room and do not check
    EXPECT_NO_THROW(speaker.tones.play_tone(400, 0.05f));
    EXPECT_NO_THROW(speaker.tones.play_tone(410, 0.05f));
    EXPECT_NO_THROW(speaker.tones.play_tone(420, 0.05f));
    EXPECT_THROW(speaker.tones.play_tone(430, 0.05f), BreakRequested);
    clear_break_request();
    EXPECT_EQ(speaker.tones.status().waiting, 2u);  // the fourth tone was not queued

    // Two steps let go: 400 and 410 heard, 420 sounds and 430 and 440 wait.
    play_releasing(speaker.tones, sink, 430, 0.05f);
    play_releasing(speaker.tones, sink, 440, 0.05f);
    // The program waits for 450's room on a thread of its own; a break pressed meanwhile ends the
    // wait, whether it came before the wait's first check point or during the wait.
    auto waiting = std::async(std::launch::async, [&] { speaker.tones.play_tone(450, 0.05f); });
    request_break();
    ASSERT_EQ(waiting.wait_for(testing::TONE_DEADLINE), std::future_status::ready) << "the wait ignored the break";
    EXPECT_THROW(waiting.get(), BreakRequested);
    clear_break_request();
    EXPECT_EQ(speaker.tones.status().waiting, 2u);  // 450 was not queued
    stop_during_held_step(speaker.tones, sink);
    std::vector<int> heard;
    for (const PlayedTone& tone : sink.tones()) heard.push_back(tone.frequency);
    EXPECT_EQ(heard, (std::vector<int>{400, 410, 420}));  // 420 cut short in its step
    EXPECT_EQ(sink.events().back().kind, SinkEvent::Kind::Silence);
}

// ---- the player thread ----

TEST(TonePlayer, PlaysEveryToneInOrderOnItsOwnThread) {
    auto recording = std::make_unique<HeldSink>(HeldSink::Gate::Open);
    HeldSink& sink = *recording;
    const std::thread::id program_thread = std::this_thread::get_id();
    bool on_other_thread = true;
    sink.set_on_step([&](const ToneStep&) { on_other_thread &= std::this_thread::get_id() != program_thread; });
    ToneGenerator tones(std::move(recording));
    std::vector<PlayedTone> expected;
    for (int i = 0; i < 300; ++i) {
        const int frequency = 100 + 10 * (i % 50);
        const float duration = i % 7 == 0 ? 0.1f : 0.05f;
        tones.play_tone(frequency, duration);
        expected.push_back({frequency, PIT_CLOCK_HZ / static_cast<std::uint32_t>(frequency), i % 7 == 0 ? 3u : 1u, 0});
    }
    tones.finish();
    std::vector<PlayedTone> played = sink.tones();
    for (PlayedTone& tone : played) tone.start = 0;
    EXPECT_EQ(played, expected);
    EXPECT_EQ(sink.events().back().kind, SinkEvent::Kind::Drain);
    EXPECT_TRUE(on_other_thread);
}

// The generator's player thread is started by its sink, once.
TEST(TonePlayer, TheSinkStartsThePlayerThreadOnce) {
    auto recording = std::make_unique<HeldSink>(HeldSink::Gate::Open);
    HeldSink& sink = *recording;
    ToneGenerator tones(std::move(recording));
    tones.play_tone(440, 0.05f);
    tones.play_tone(880, 0.05f);
    tones.finish();
    EXPECT_EQ(sink.tones().size(), 2u);
    EXPECT_EQ(sink.players_started(), 1);
}

TEST(TonePlayer, StopCutsALongToneShortAndNothingSoundsAfterIt) {
    HeldSpeaker speaker;
    HeldSink& sink = *speaker.sink;
    speaker.tones.play_tone(440, 10.0f);  // 330 steps
    sink.release(20);
    settle(speaker.tones, sink);
    stop_during_held_step(speaker.tones, sink);  // in the 21st step
    const std::vector<SinkEvent> at_stop = sink.events();
    sink.open();  // the speaker is free to play whatever is left: nothing is
    speaker.tones.finish();
    EXPECT_EQ(sink.events().size(), at_stop.size());
    ASSERT_EQ(at_stop.size(), 21u + 1u);
    EXPECT_EQ(at_stop.back().kind, SinkEvent::Kind::Silence);
    EXPECT_EQ(sink.tones(), (std::vector<PlayedTone>{{440, 2711, 21, 0}}));
}

// ---- the square wave ----

TEST(SquareWave, StepsKeepTheExactLengthOfTheRun) {
    SquareWave wave;
    const Tone tone{4000, 298, 1};
    std::uint64_t total = 0;
    for (int step = 0; step < 450; ++step) {
        const std::size_t count = wave.render(tone).size();
        EXPECT_TRUE(count == 82 || count == 83) << "step " << step;
        total += count;
    }
    // 450 x 2048 / 1,193,180 s at 48 kHz is 37,074.8 samples.
    EXPECT_EQ(total, 37075u);
    EXPECT_EQ(SquareWave::boundary(450), 37075u);
}

// Sign changes from one sample to the next.
int edges(const std::vector<std::int16_t>& samples) {
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) count += (samples[i] > 0) != (samples[i - 1] > 0);
    return count;
}

std::vector<std::int16_t> render_run(SquareWave& wave, const std::vector<Tone>& steps) {
    std::vector<std::int16_t> samples;
    for (const Tone& tone : steps) {
        const auto part = wave.render(tone);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    return samples;
}

TEST(SquareWave, PitchFollowsTheDivisorAndThePhaseCarriesAcrossTones) {
    SquareWave wave;
    const Tone low{100, 11931, 1};
    // A 100 Hz tone is 5,965 clocks high: one step (2,048 clocks) of it stays high throughout, yet
    // 29 steps (about 50 ms) hold five periods: ten edges, or nine, depending on the start.
    const std::vector<std::int16_t> run = render_run(wave, std::vector<Tone>(29, low));
    EXPECT_EQ(run.front(), SquareWave::AMPLITUDE);
    EXPECT_NEAR(edges(run), 2.0 * low.pitch_hz() * double(run.size()) / 48000.0, 1.0);
    for (std::int16_t sample : run) ASSERT_TRUE(sample == SquareWave::AMPLITUDE || sample == -SquareWave::AMPLITUDE);

    wave.reset();
    const Tone high{4000, 298, 1};
    const std::vector<std::int16_t> fast = render_run(wave, std::vector<Tone>(10, high));
    EXPECT_NEAR(edges(fast), 2.0 * high.pitch_hz() * double(fast.size()) / 48000.0, 1.0);
}

TEST(SquareWave, SilentStepsAreZeroAndHoldThePhase) {
    const Tone a{1000, 1193, 1};
    const Tone pause{0, 0, 1};
    SquareWave with_pause;
    SquareWave without;
    std::vector<std::int16_t> sounded = render_run(with_pause, {a, a, pause, a, a});
    const std::vector<std::int16_t> plain = render_run(without, {a, a, a, a});
    const std::size_t pause_start = SquareWave::boundary(2);
    const std::size_t pause_end = SquareWave::boundary(3);
    for (std::size_t i = pause_start; i < pause_end; ++i) ASSERT_EQ(sounded[i], 0) << i;
    sounded.erase(sounded.begin() + static_cast<std::ptrdiff_t>(pause_start),
                  sounded.begin() + static_cast<std::ptrdiff_t>(pause_end));
    // The same wave once the pause is cut out, apart from where the steps' sample counts differ.
    ASSERT_NEAR(double(sounded.size()), double(plain.size()), 1.0);
    const std::size_t common = std::min(sounded.size(), plain.size());
    for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(sounded[i], plain[i]) << i;
}

}  // namespace
}  // namespace zandrel
