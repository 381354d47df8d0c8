// The speaker on Windows: the square wave's samples through waveOut, with silent timekeeping where
// no sound device opens.
#pragma once

#include <windows.h>

#include <mmsystem.h>  // after windows.h, which it needs

#include <array>
#include <cstdint>
#include <vector>

#include "sound/square_wave.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel {

// Plays 48 kHz mono s16, the same samples as the Linux sound path, in blocks of BLOCK_SAMPLES
// (10 ms). At most BLOCKS blocks (40 ms) wait at the device; a step returns once its samples are
// in a block, and a full block waits for the device to hand one back, so the device's clock
// paces the player. A run starts sounding once two blocks are in, as on Linux.
//
// The device opens on the first step, never before, and winmm.dll is loaded for it then. Where
// none opens, or the device fails, the steps only keep their time.
class WaveOutSink final : public ToneSink {
public:
    static constexpr std::size_t BLOCK_SAMPLES = 480;
    static constexpr std::size_t BLOCKS = 4;
    static constexpr std::size_t START_BLOCKS = 2;

    WaveOutSink() = default;
    WaveOutSink(const WaveOutSink&) = delete;
    WaveOutSink& operator=(const WaveOutSink&) = delete;
    ~WaveOutSink() override;

    void play_step(const ToneStep& step) override;
    void drain() override;
    void silence() override;

    bool sounding() const { return state_ == State::Open; }

private:
    struct Calls;
    enum class State { Unopened, Open, Silent };
    struct Block {
        WAVEHDR header{};
        std::array<std::int16_t, BLOCK_SAMPLES> samples{};
        bool queued = false;
    };

    void open();
    void give_up();
    bool submit_filling();
    bool wait_for_free_block();
    bool all_done();
    void reclaim_done();
    void start_if_due();

    State state_ = State::Unopened;
    const Calls* calls_ = nullptr;  // set by open(); never null while device_ is not
    HWAVEOUT device_ = nullptr;
    HANDLE done_event_ = nullptr;
    std::array<Block, BLOCKS> blocks_{};
    std::size_t filling_ = 0;  // the block being filled
    std::size_t filled_samples_ = 0;
    std::size_t queued_since_start_ = 0;
    bool paused_ = true;
    SquareWave wave_;
    TimekeepingSink timekeeper_;
};

}  // namespace zandrel
