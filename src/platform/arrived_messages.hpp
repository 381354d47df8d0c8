// The messages that arrived at a MIDI input on the system's own thread, waiting in order for
// the input's receive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace zandrel {

class ArrivedMessages {
public:
    // Called on the system's thread.
    void add(std::vector<std::uint8_t> message) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(message));
        }
        arrived_.notify_one();
    }

    // The oldest message, or nothing when `deadline` passes first.
    std::optional<std::vector<std::uint8_t>> next(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return std::nullopt;
        std::vector<std::uint8_t> message = std::move(queue_.front());
        queue_.pop_front();
        return message;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::vector<std::uint8_t>> queue_;
};

}  // namespace zandrel
