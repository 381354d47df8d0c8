// An InputBytes for tests: a file whose reads come back short, or a pipe whose bytes arrive in
// steps, with a log of the waits it was asked for.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/redirected_keys.hpp"

namespace zandrel::testing {

class ScriptedInputBytes final : public InputBytes {
public:
    // PipeWithoutLook: a pipe whose next byte the system cannot look at.
    enum class Kind { File, Pipe, PipeWithoutLook };

    // `there`: the bytes a read finds at once; a read takes at most `most_per_read` of them.
    ScriptedInputBytes(Kind kind, std::string there,
                       std::size_t most_per_read = std::numeric_limits<std::size_t>::max())
        : kind_(kind), there_(std::move(there)), most_per_read_(most_per_read) {}

    // Bytes that arrive later, one step each time a wait may last (a timeout above zero, or none).
    ScriptedInputBytes& then_arrive(std::string bytes) {
        arrivals_.push_back(std::move(bytes));
        return *this;
    }
    // The writer keeps the pipe open: once everything has arrived, a wait runs out instead of
    // seeing the end.
    void stay_open(bool open) { open_ = open; }
    void interrupt_next_read() { interrupt_next_read_ = true; }
    void break_during_next_wait() { break_during_next_wait_ = true; }

    // What a child started now would read: the bytes not read yet, and those still to arrive.
    std::string unread() const {
        std::string rest = there_;
        for (const std::string& later : arrivals_) rest += later;
        return rest;
    }
    // A child reads `count` bytes of what is there.
    void child_reads(std::size_t count) { there_.erase(0, count); }
    // "look" for a wait that may not last, "wait" for one that may, "next byte" for a begun line's.
    const std::vector<std::string>& waits() const { return waits_; }

    bool read_in_blocks() const override { return kind_ == Kind::File; }

    bool wait(std::chrono::milliseconds timeout) override {
        waits_.emplace_back(timeout == std::chrono::milliseconds(0) ? "look" : "wait");
        return arrived(timeout != std::chrono::milliseconds(0));
    }
    bool wait_for_next_byte() override {
        waits_.emplace_back("next byte");
        if (std::exchange(break_during_next_wait_, false)) return false;
        return arrived(true);
    }
    std::optional<std::size_t> read(std::span<unsigned char> into) override {
        if (std::exchange(interrupt_next_read_, false)) return std::nullopt;
        const std::size_t count = std::min({into.size(), most_per_read_, there_.size()});
        std::copy_n(there_.begin(), count, into.begin());
        read_ += there_.substr(0, count);
        there_.erase(0, count);
        return count;
    }
    bool next_byte_is(unsigned char byte) override {
        return kind_ == Kind::Pipe && !there_.empty() && static_cast<unsigned char>(there_.front()) == byte;
    }
    bool look_failed() const override { return kind_ == Kind::PipeWithoutLook; }
    void move_back(std::size_t count) override {
        count = std::min(count, read_.size());
        there_.insert(0, read_.substr(read_.size() - count));
        read_.resize(read_.size() - count);
    }

private:
    // Whether a read will not block: bytes are there, or the end is; `may_last`: the next step
    // of arrivals may come first.
    bool arrived(bool may_last) {
        if (!there_.empty()) return true;
        if (arrivals_.empty()) return !open_;
        if (!may_last) return false;
        there_ += arrivals_.front();
        arrivals_.pop_front();
        return true;
    }

    Kind kind_;
    std::string there_;
    std::size_t most_per_read_;
    std::deque<std::string> arrivals_;
    std::string read_;
    bool open_ = false;
    bool interrupt_next_read_ = false;
    bool break_during_next_wait_ = false;
    std::vector<std::string> waits_;
};

}  // namespace zandrel::testing
