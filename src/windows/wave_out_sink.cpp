// The waveOut sink: the square wave in 10 ms blocks, paced by the device, silent without one.
#include "windows/wave_out_sink.hpp"

#include <algorithm>

#include "windows/system_library.hpp"

namespace zandrel {
namespace {
// Turns tone steps into samples, gathers them in a ring of fixed blocks and queues each full block
// at the device, whose returned blocks set the pace. The first step opens the device; from then on
// the state is Open, or Silent for good, when a timekeeper takes the steps instead. The device is
// held paused until enough blocks are queued, and drain and silence bring it back to that paused
// state for the next run. While a block is queued its header and samples belong to the device, so
// a block is refilled only after it has been reclaimed.
constexpr DWORD DEVICE_WAIT_MS = 500;  // a device that hands nothing back for this long has gone
}

// The waveOut calls, looked up in winmm.dll when the first tone opens the device: a run that
// plays no farewell never loads the library.
struct WaveOutSink::Calls {
    decltype(&waveOutOpen) open;
    decltype(&waveOutPause) pause;
    decltype(&waveOutRestart) restart;
    decltype(&waveOutReset) reset;
    decltype(&waveOutPrepareHeader) prepare;
    decltype(&waveOutUnprepareHeader) unprepare;
    decltype(&waveOutWrite) write;
    decltype(&waveOutClose) close;

    // Null where the library or one of the calls is missing.
    static const Calls* find() {
        static const Calls calls = [] {
            const SystemLibrary& winmm = winmm_library();
            // The values go into the fields by position, so this order must match the
            // declarations. Pause, restart, reset and close share one signature, and so do
            // prepare, unprepare and write: two of them swapped would still compile.
            return Calls{winmm.function<decltype(&waveOutOpen)>("waveOutOpen"),
                         winmm.function<decltype(&waveOutPause)>("waveOutPause"),
                         winmm.function<decltype(&waveOutRestart)>("waveOutRestart"),
                         winmm.function<decltype(&waveOutReset)>("waveOutReset"),
                         winmm.function<decltype(&waveOutPrepareHeader)>("waveOutPrepareHeader"),
                         winmm.function<decltype(&waveOutUnprepareHeader)>("waveOutUnprepareHeader"),
                         winmm.function<decltype(&waveOutWrite)>("waveOutWrite"),
                         winmm.function<decltype(&waveOutClose)>("waveOutClose")};
        }();
        const bool complete = calls.open && calls.pause && calls.restart && calls.reset && calls.prepare &&
                              calls.unprepare && calls.write && calls.close;
        return complete ? &calls : nullptr;
    }
};

WaveOutSink::~WaveOutSink() { give_up(); }

void WaveOutSink::open() {
    // Set first, so that each early return below leaves the sink silent and no later step tries to
    // open again.
    state_ = State::Silent;
    calls_ = Calls::find();
    if (!calls_) return;
    // An auto-reset event: several blocks done close together can leave one signal, and opening
    // the device signals it too. A wake therefore proves nothing by itself, and the waits look at
    // the blocks' flags.
    done_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done_event_) return;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = SquareWave::SAMPLE_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = SquareWave::SAMPLE_RATE * 2;
    if (calls_->open(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done_event_), 0,
                     CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device_ = nullptr;
        CloseHandle(done_event_);
        done_event_ = nullptr;
        return;
    }
    calls_->pause(device_);
    paused_ = true;
    for (Block& block : blocks_) {
        // The header points into this object's own array, which stays put because the sink cannot
        // be copied or moved.
        block.header.lpData = reinterpret_cast<LPSTR>(block.samples.data());
        block.header.dwBufferLength = 0;
        block.queued = false;
    }
    state_ = State::Open;
}

// The device is closed; the rest keeps its time in silence.
void WaveOutSink::give_up() {
    if (device_) {
        // The order matters: reset makes the device hand back its blocks, a block still queued
        // cannot be unprepared, and a device with blocks queued refuses to close. The event goes
        // last, as the device signals it until it is closed.
        calls_->reset(device_);
        for (Block& block : blocks_) {
            if (block.header.dwFlags & WHDR_PREPARED)
                calls_->unprepare(device_, &block.header, sizeof(WAVEHDR));
            block.queued = false;
        }
        calls_->close(device_);
        device_ = nullptr;
    }
    if (done_event_) CloseHandle(done_event_);
    done_event_ = nullptr;
    if (state_ == State::Open) state_ = State::Silent;
}

void WaveOutSink::reclaim_done() {
    for (Block& block : blocks_) {
        if (block.queued && (block.header.dwFlags & WHDR_DONE)) {
            calls_->unprepare(device_, &block.header, sizeof(WAVEHDR));
            block.queued = false;
        }
    }
}

bool WaveOutSink::all_done() {
    reclaim_done();
    return std::none_of(blocks_.begin(), blocks_.end(), [](const Block& block) { return block.queued; });
}

bool WaveOutSink::wait_for_free_block() {
    for (;;) {
        reclaim_done();
        if (!blocks_[filling_].queued) return true;
        // A paused device plays nothing and so hands nothing back; waiting on it would only run
        // into the timeout.
        if (paused_) {  // every block is in: the run must start now
            calls_->restart(device_);
            paused_ = false;
        }
        if (WaitForSingleObject(done_event_, DEVICE_WAIT_MS) == WAIT_TIMEOUT) {
            // A block may have come back just as the wait ran out, so the flags are read once more
            // before the device is given up.
            reclaim_done();
            if (blocks_[filling_].queued) return false;
        }
    }
}

void WaveOutSink::start_if_due() {
    if (paused_ && queued_since_start_ >= START_BLOCKS) {
        calls_->restart(device_);
        paused_ = false;
    }
}

bool WaveOutSink::submit_filling() {
    if (filled_samples_ == 0) return true;
    Block& block = blocks_[filling_];
    block.header.dwBufferLength = static_cast<DWORD>(filled_samples_ * sizeof(std::int16_t));
    // Clears the WHDR_DONE left from the block's last use, which reclaim_done would otherwise take
    // as a block already played.
    block.header.dwFlags = 0;
    if (calls_->prepare(device_, &block.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
    if (calls_->write(device_, &block.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        calls_->unprepare(device_, &block.header, sizeof(WAVEHDR));
        return false;
    }
    block.queued = true;
    ++queued_since_start_;
    filling_ = (filling_ + 1) % BLOCKS;
    filled_samples_ = 0;
    start_if_due();
    return true;
}

void WaveOutSink::play_step(const ToneStep& step) {
    if (state_ == State::Unopened) open();
    if (state_ == State::Open) {
        std::span<const std::int16_t> samples = wave_.render(step.tone);
        while (!samples.empty()) {
            // Only an empty block is waited for; a partly filled one is already ours. With 480
            // samples to a block, a step of 1000 fills two blocks and leaves 40 samples in a
            // third, where the next step goes on.
            if (filled_samples_ == 0 && !wait_for_free_block()) break;
            Block& block = blocks_[filling_];
            const std::size_t room = BLOCK_SAMPLES - filled_samples_;
            const std::size_t taken = std::min(room, samples.size());
            std::copy_n(samples.begin(), taken,
                        block.samples.begin() + static_cast<std::ptrdiff_t>(filled_samples_));
            filled_samples_ += taken;
            samples = samples.subspan(taken);
            if (filled_samples_ == BLOCK_SAMPLES && !submit_filling()) break;
        }
        if (samples.empty()) return;
        give_up();
    }
    timekeeper_.play_step(step);
}

void WaveOutSink::drain() {
    wave_.reset();
    if (state_ != State::Open) return timekeeper_.drain();
    if (!submit_filling()) return give_up();
    // A short run may never reach START_BLOCKS: 300 samples make one block, the device is still
    // paused, and without this start the wait below would time out.
    if (paused_) {
        calls_->restart(device_);
        paused_ = false;
    }
    while (!all_done()) {
        if (WaitForSingleObject(done_event_, DEVICE_WAIT_MS) == WAIT_TIMEOUT && !all_done()) return give_up();
    }
    calls_->pause(device_);
    paused_ = true;
    queued_since_start_ = 0;
}

void WaveOutSink::silence() {
    wave_.reset();
    if (state_ != State::Open) return timekeeper_.silence();
    calls_->reset(device_);  // hands every queued block back at once
    reclaim_done();
    // Drops the samples gathered but not yet submitted, so they are not heard at the start of the
    // next run.
    filled_samples_ = 0;
    calls_->pause(device_);
    paused_ = true;
    queued_since_start_ = 0;
}

}  // namespace zandrel
