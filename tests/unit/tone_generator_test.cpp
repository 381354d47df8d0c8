// The tone generator: the length rule, the argument checks, the queue on a fake clock (at most two
// tones ahead, stop, finish, the break), the player thread, and the square-wave phase rule.
#include "sound/tone_generator.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "posix/pulse_sink.hpp"
#include "base/break_key.hpp"
#include "base/run_time_error.hpp"
#include "sound/tone_fakes.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeToneClock;
using testing::PlayedTone;
using testing::RecordingSink;
using testing::SinkEvent;

// A generator on the fake clock with a recording sink the test can read.
struct FakeSpeaker {
    FakeToneClock clock;
    RecordingSink* sink = nullptr;
    ToneGenerator tones;
    FakeSpeaker() : tones(make_sink(), clock) {}

private:
    std::unique_ptr<ToneSink> make_sink() {
        auto recording = std::make_unique<RecordingSink>(&clock);
        sink = recording.get();
        return recording;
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
    FakeSpeaker speaker;
    for (const Case& c : cases) {
        try {
            speaker.tones.play_tone(c.frequency, c.duration);
            ADD_FAILURE() << "accepted " << c.frequency << " Hz for " << c.duration;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), 5);
            EXPECT_STREQ(error.what(), "Illegal function call");
        }
        EXPECT_FALSE(speaker.tones.status().sounding) << c.frequency << " Hz for " << c.duration;
    }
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
            EXPECT_THROW(make_tone(c.frequency, c.duration), RunTimeError);
            continue;
        }
        EXPECT_EQ(make_tone(c.frequency, c.duration), c.tone) << c.frequency << " Hz for " << c.duration;
    }
    EXPECT_NEAR((Tone{100, 11931, 1}.pitch_hz()), 100.0067, 1e-4);
}

TEST(ToneChecks, ZeroUnitsPlaysNothingAndDoesNotWait) {
    FakeSpeaker speaker;
    for (int i = 0; i < 3; ++i) speaker.tones.play_tone(440, 0.05f);
    speaker.tones.play_tone(440, 0.02f);  // the queue is full, but there is nothing to queue
    EXPECT_EQ(speaker.clock.waits(), 0);
    EXPECT_EQ(speaker.tones.status().waiting, 2u);
}

// ---- the queue on the fake clock ----

// The times (in tone steps) at which successive play_tone calls return.
std::vector<std::int64_t> return_times(FakeSpeaker& speaker, int count, int frequency, float duration) {
    std::vector<std::int64_t> times;
    for (int i = 0; i < count; ++i) {
        speaker.tones.play_tone(frequency + i, duration);
        times.push_back(speaker.clock.now());
        const ToneGenerator::Status status = speaker.tones.status();
        EXPECT_LE(status.waiting, 2u) << "after call " << i;
    }
    return times;
}

TEST(ToneQueue, ProgramRunsAtMostTwoTonesAhead) {
    struct Case {
        float duration;
        std::vector<std::int64_t> returns;
    };
    const Case cases[] = {
        // One-step tones: the first sounds at once, two more wait, each later call waits a step.
        {0.05f, {0, 0, 0, 1, 2, 3, 4}},
        // Three-step tones: a call waits for one waiting tone at most and the sounding one's last
        // step: the second call at 2, the third at once behind it, then one every three steps.
        {0.1f, {0, 2, 2, 5, 8, 11, 14}},
    };
    for (const Case& c : cases) {
        FakeSpeaker speaker;
        EXPECT_EQ(return_times(speaker, static_cast<int>(c.returns.size()), 400, c.duration), c.returns)
            << "duration " << c.duration;
    }
}

TEST(ToneQueue, TonesFollowEachOtherWithoutGapAndFinishDrainsOnce) {
    FakeSpeaker speaker;
    speaker.tones.play_tone(400, 0.1f);   // 3 steps
    speaker.tones.play_tone(0, 0.05f);    // a pause of 1 step
    speaker.tones.play_tone(500, 0.05f);
    speaker.tones.play_tone(600, 1.0f);   // 33 steps
    speaker.tones.finish();
    const std::vector<PlayedTone> expected = {
        {400, 2982, 3, 0}, {0, 0, 1, 3}, {500, 2386, 1, 4}, {600, 1988, 33, 5}};
    EXPECT_EQ(speaker.sink->tones(), expected);
    const std::vector<SinkEvent> events = speaker.sink->events();
    ASSERT_EQ(events.size(), 38u + 1u);
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::Drain);
    EXPECT_EQ(events.back().time, 38);
    speaker.tones.finish();  // nothing new: no second drain
    EXPECT_EQ(speaker.sink->events().size(), 39u);
}

TEST(ToneQueue, StopSilencesAtOnceAndDropsWhatWaits) {
    FakeSpeaker speaker;
    speaker.tones.stop();  // idle and quiet: the sink is left alone (reset_state does this often)
    EXPECT_TRUE(speaker.sink->events().empty());

    speaker.tones.play_tone(400, 1.0f);
    speaker.tones.play_tone(500, 1.0f);  // waits for 32 of the first tone's 33 steps
    speaker.tones.play_tone(600, 1.0f);
    speaker.tones.stop();
    const ToneGenerator::Status status = speaker.tones.status();
    EXPECT_FALSE(status.sounding);
    EXPECT_EQ(status.waiting, 0u);
    for (int i = 0; i < 5; ++i) speaker.tones.advance_one_step();
    speaker.tones.finish();
    const std::vector<SinkEvent> events = speaker.sink->events();
    ASSERT_EQ(events.size(), 33u);
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::Silence);
    EXPECT_EQ(speaker.sink->tones(), (std::vector<PlayedTone>{{400, 2982, 32, 0}}));

    speaker.tones.play_tone(700, 0.05f);  // plays again after a stop
    speaker.tones.finish();
    EXPECT_EQ(kinds(speaker.sink->events()).back(), SinkEvent::Kind::Drain);
    EXPECT_EQ(speaker.sink->tones().back().frequency, 700);
}

TEST(ToneQueue, WaitingForRoomIsABreakCheckPoint) {
    FakeSpeaker speaker;
    request_break();  // pending, but the first calls find room and do not check
    EXPECT_NO_THROW(speaker.tones.play_tone(400, 0.05f));
    EXPECT_NO_THROW(speaker.tones.play_tone(410, 0.05f));
    EXPECT_NO_THROW(speaker.tones.play_tone(420, 0.05f));
    EXPECT_THROW(speaker.tones.play_tone(430, 0.05f), BreakRequested);
    clear_break_request();
    EXPECT_EQ(speaker.tones.status().waiting, 2u);  // the fourth tone was not queued

    speaker.clock.set_on_wait([](std::int64_t wait) {
        if (wait == 2) request_break();  // pressed while the program waits for 440's room
    });
    speaker.tones.play_tone(430, 0.05f);
    speaker.tones.play_tone(440, 0.05f);
    EXPECT_THROW(speaker.tones.play_tone(450, 0.05f), BreakRequested);  // the next wait acts on it
    clear_break_request();
    speaker.tones.stop();
    std::vector<int> played;
    for (const PlayedTone& tone : speaker.sink->tones()) played.push_back(tone.frequency);
    EXPECT_EQ(played, (std::vector<int>{400, 410}));
    EXPECT_EQ(speaker.sink->events().back().kind, SinkEvent::Kind::Silence);
}

// ---- the player thread ----

TEST(TonePlayer, PlaysEveryToneInOrderOnItsOwnThread) {
    auto recording = std::make_unique<RecordingSink>();
    RecordingSink& sink = *recording;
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

TEST(TonePlayer, StopCutsALongToneShortAndNothingSoundsAfterIt) {
    auto recording = std::make_unique<RecordingSink>();
    RecordingSink& sink = *recording;
    sink.set_on_step([](const ToneStep&) { std::this_thread::sleep_for(1ms); });  // paced like a speaker
    ToneGenerator tones(std::move(recording));
    tones.play_tone(440, 10.0f);  // 330 steps, a third of a second or more
    std::this_thread::sleep_for(20ms);
    tones.stop();
    const std::size_t steps_at_stop = sink.steps();
    std::this_thread::sleep_for(20ms);
    const std::vector<SinkEvent> events = sink.events();
    EXPECT_EQ(events.size(), steps_at_stop + 1);
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::Silence);
    EXPECT_GT(steps_at_stop, 0u);
    EXPECT_LT(steps_at_stop, 330u);
    EXPECT_EQ(sink.tones().size(), 1u);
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
