// The Windows console's keyboard: input records from ReadConsoleInputW as the program's keys.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <optional>

#include "console/devices.hpp"

namespace zandrel {

// The key a key record means, the same key the terminal's key decoder gives for that key press
// on Linux; none for a release. The PC's combinations, by the rules the decoder applies too
// (console/pc_keys.hpp): Shift with every key; Ctrl with Left, Right, Home, End, PgUp and PgDn,
// and with a letter as its control character; Shift, Ctrl or Alt with the function keys; Alt with
// a letter or digit. Other combinations are Unrecognised.
// Shift, Ctrl, Alt and the lock keys alone are ModifierOnly; Ctrl+Num Lock (and Pause, which the
// console reports for it) is CtrlNumLock. Ctrl+Break arrives as a control event, not as a key.
std::optional<Key> translate_key_event(const KEY_EVENT_RECORD& record);

// Reads the console input handle (not owned) with waits that never pass their timeout (NO_TIMEOUT:
// no limit). A break requested meanwhile (the break listener wakes the wait) or a resize of the
// window ends a wait early, so the caller's check point runs and the next frame repaints. Only one
// keyboard exists at a time: it is the break listener.
class ConsoleKeyboard final : public KeySource {
public:
    explicit ConsoleKeyboard(HANDLE input);
    ~ConsoleKeyboard() override;
    ConsoleKeyboard(const ConsoleKeyboard&) = delete;
    ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

    InputEvent next_key(std::chrono::milliseconds timeout) override;
    bool key_waiting() override;
    void discard_type_ahead() override;
    bool redirected() const override { return false; }

private:
    // Reads what the console holds without waiting; true when a resize was among it.
    bool read_available();

    HANDLE input_;
    HANDLE wake_;  // set by a break request
    std::deque<Key> keys_;
};

}  // namespace zandrel
