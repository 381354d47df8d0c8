// The devices the console drives: a display that renders the screen model, a source of keys, and
// the message stream that takes prompts when standard output is redirected.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "console/keys.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

// Renders the screen model to a real terminal (or nowhere). present() sends one frame with only
// what changed since the last one.
class Display {
public:
    virtual ~Display() = default;
    virtual void present(const ScreenModel& screen) = 0;
    virtual void bell() = 0;
    // The user cannot see the screen (the terminal is smaller than 80x25): keys must not act.
    virtual bool screen_hidden() { return false; }
};

// A timeout of next_key that never runs out: the wait ends with a key, the end of the input, or
// an interruption (a break, a resized terminal), which comes back as a Timeout.
inline constexpr std::chrono::milliseconds NO_TIMEOUT = std::chrono::milliseconds::max();

struct InputEvent {
    enum class Kind { Key, Timeout, EndOfInput };
    Kind kind = Kind::Timeout;
    Key key{};
};

// Where keys come from: the terminal's keyboard (through the key decoder) or a redirected
// standard input read byte by byte.
class KeySource {
public:
    virtual ~KeySource() = default;
    // Waits at most `timeout` for the next key.
    virtual InputEvent next_key(std::chrono::milliseconds timeout) = 0;
    // A key is already waiting (type-ahead), so reading it will not block.
    virtual bool key_waiting() = 0;
    // The typed characters (console/line_editor's is_typed_byte) already at hand from the next
    // key on, taken at once: up to `into.size()` of them are copied to `into`; returns how many.
    // 0 when the next key is no such character or is not at hand yet: next_key() takes it. A
    // source that hands out its keys one at a time leaves this as it is.
    virtual std::size_t take_typed_characters(std::span<char> into) {
        static_cast<void>(into);
        return 0;
    }
    // Empties the type-ahead.
    virtual void discard_type_ahead() = 0;
    // Standard input is not the keyboard.
    virtual bool redirected() const = 0;
    // A child program is about to read the same input: it must start at the first byte no key
    // has been made of yet. take_input_back() follows when the child has ended, and reading goes
    // on from wherever the child stopped.
    virtual void lend_input() {}
    virtual void take_input_back() {}
};

// Lends the terminal to a child program and takes it back.
class TerminalHandover {
public:
    virtual ~TerminalHandover() = default;
    // Before a child starts: the screen presented, the terminal in the state the user's shell had
    // (cooked mode, echo on), the cursor visible where the program's output ended, output flushed.
    virtual void release(const ScreenModel& screen) = 0;
    // After the child: raw mode again, cursor hidden, and the terminal's cursor position read back
    // into the model so that the program's next output continues below the child's text.
    virtual void reclaim(ScreenModel& screen) = 0;
};

// Standard output, when it is redirected: prompts, "? ", messages and accepted entries go here
// instead of to the screen.
class MessageStream {
public:
    virtual ~MessageStream() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void line_end() = 0;
    // Before the program waits or ends, what was written reaches the file or pipe.
    virtual void flush() {}
};

}  // namespace zandrel
