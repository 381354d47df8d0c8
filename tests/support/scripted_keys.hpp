// A KeySource for tests: keys from a script, as a keyboard's type-ahead or a redirected input.
#pragma once

#include <algorithm>
#include <deque>
#include <span>
#include <string_view>

#include "console/devices.hpp"
#include "console/line_editor.hpp"

namespace zandrel::testing {

class ScriptedKeys final : public KeySource {
public:
    // `redirected`: behave as a redirected standard input (the end of the script is its end);
    // otherwise the end of the script is a keyboard nobody touches (timeouts forever), unless
    // end_of_input is set.
    explicit ScriptedKeys(bool redirected = false) : redirected_(redirected) {}

    ScriptedKeys& type(std::string_view text) {
        for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
        return *this;
    }
    ScriptedKeys& press(Key key) {
        keys_.push_back(key);
        return *this;
    }
    // Keys arrive one at a time with a gap, so no type-ahead groups form.
    void set_one_at_a_time(bool value) { one_at_a_time_ = value; }
    // Typed characters that wait are handed over in runs of at most `longest` (0: never), as a
    // redirected input hands over those it has read already.
    void set_typed_runs(std::size_t longest) { longest_run_ = longest; }
    void set_end_of_input(bool value) { end_of_input_ = value; }

    InputEvent next_key(std::chrono::milliseconds) override {
        if (keys_.empty()) {
            ++timeouts_;
            const bool ended = redirected_ || end_of_input_ || timeouts_ > 1000;
            return {ended ? InputEvent::Kind::EndOfInput : InputEvent::Kind::Timeout, {}};
        }
        Key key = keys_.front();
        keys_.pop_front();
        return {InputEvent::Kind::Key, key};
    }
    bool key_waiting() override { return !one_at_a_time_ && !keys_.empty(); }
    std::size_t take_typed_characters(std::span<char> into) override {
        std::size_t taken = 0;
        while (taken < std::min(into.size(), longest_run_) && key_waiting() &&
               is_typed_character(keys_.front())) {
            into[taken++] = static_cast<char>(keys_.front().byte);
            keys_.pop_front();
        }
        return taken;
    }
    void discard_type_ahead() override { keys_.clear(); }
    bool redirected() const override { return redirected_; }
    std::size_t remaining() const { return keys_.size(); }

private:
    std::deque<Key> keys_;
    bool redirected_;
    bool one_at_a_time_ = false;
    std::size_t longest_run_ = 0;
    bool end_of_input_ = false;
    int timeouts_ = 0;
};

}  // namespace zandrel::testing
