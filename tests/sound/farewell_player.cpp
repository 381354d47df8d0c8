// Plays the farewell's 450 tones through the speaker sink, as the program's regular end does, for
// the sound capture and fallback tests.
//
// Usage: farewell_player [--require-sound | --check-pacing | [--broken-off-and-again] [--check-length]]
// Exit status 0; 3 with --require-sound when no sound server took the stream. --check-pacing plays
// them through the silent sink that keeps time instead, and exits with 4 when a step came back
// before its time or the farewell was not its 450 steps long. --broken-off-and-again stops the
// speaker at once after the farewell's last tone is queued, as a break does, and plays the
// farewell once more. --check-length exits with 5 when the tones took less than their steps'
// time (a real server's clock may run ahead of ours: for a stand-in server only).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "screens/exit_sequence.hpp"
#include "posix/pulse_sink.hpp"
#include "sound/tone_generator.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t FAREWELL_STEPS = 450;  // one step a tone

// Wraps the speaker's sink and watches its pace: a sink that keeps time lets step k come back no
// earlier than k tone steps after the first began, so the tones keep time one by one and not only
// in their total length. A late step (a busy machine) is never early, so only early ones count.
class PacingProbe final : public zandrel::ToneSink {
public:
    explicit PacingProbe(std::unique_ptr<zandrel::ToneSink> inner) : inner_(std::move(inner)) {}

    void play_step(const zandrel::ToneStep& step) override {
        if (!start_) start_ = Clock::now();
        inner_->play_step(step);
        ++steps_;
        const Clock::time_point due = *start_ + std::chrono::ceil<Clock::duration>(zandrel::ToneSteps(steps_));
        const Clock::time_point back = Clock::now();
        if (back < due && !first_early_) {
            first_early_ = steps_;
            early_by_ = std::chrono::duration_cast<std::chrono::microseconds>(due - back);
        }
    }
    void drain() override { inner_->drain(); }
    void silence() override { inner_->silence(); }
    std::thread start_player(std::function<void()> player) override { return inner_->start_player(std::move(player)); }

    std::int64_t steps() const { return steps_; }
    // Whether the steps so far have taken at least their time, from the first one's start on.
    bool kept_their_length() const {
        return !start_ || Clock::now() - *start_ >= std::chrono::ceil<Clock::duration>(zandrel::ToneSteps(steps_));
    }
    // The first step that came back before its time, and by how much.
    std::optional<std::int64_t> first_early() const { return first_early_; }
    std::chrono::microseconds early_by() const { return early_by_; }

private:
    std::unique_ptr<zandrel::ToneSink> inner_;
    std::optional<Clock::time_point> start_;
    std::int64_t steps_ = 0;
    std::optional<std::int64_t> first_early_;
    std::chrono::microseconds early_by_{0};
};

// The sink that keeps the time where no sound is heard (the speaker's sink falls back on it), so
// that the first step starts when the probe sees it start.
int check_pacing() {
    auto probe = std::make_unique<PacingProbe>(std::make_unique<zandrel::TimekeepingSink>());
    const PacingProbe& seen = *probe;
    {
        zandrel::ToneGenerator tones(std::move(probe));
        zandrel::play_farewell_tones(tones);
        tones.finish();
        if (seen.steps() != FAREWELL_STEPS) {
            std::fprintf(stderr, "the farewell was %lld steps long\n", static_cast<long long>(seen.steps()));
            return 4;
        }
        if (!seen.first_early()) return 0;
        std::fprintf(stderr, "step %lld of %lld came back %lld us before its time\n",
                     static_cast<long long>(*seen.first_early()), static_cast<long long>(seen.steps()),
                     static_cast<long long>(seen.early_by().count()));
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    const std::set<std::string_view> options(argv + 1, argv + argc);
    if (options.contains("--check-pacing")) return check_pacing();
    const bool require_sound = options.contains("--require-sound");
    auto sink = std::make_unique<zandrel::PulseSink>();
    const zandrel::PulseSink& speaker = *sink;
    auto probe = std::make_unique<PacingProbe>(std::move(sink));
    const PacingProbe& seen = *probe;
    zandrel::ToneGenerator tones(std::move(probe));
    zandrel::play_farewell_tones(tones);
    if (options.contains("--broken-off-and-again")) {
        tones.stop();
        zandrel::play_farewell_tones(tones);
    }
    tones.finish();
    if (options.contains("--check-length") && !seen.kept_their_length()) {
        std::fprintf(stderr, "%lld steps took less than their time\n", static_cast<long long>(seen.steps()));
        return 5;
    }
    return require_sound && !speaker.sounding() ? 3 : 0;
}
