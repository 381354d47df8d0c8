// The line ends of a redirected standard input, the same on every system: one byte is one key,
// an LF counts as Enter, and the LF right after a CR belongs to that CR (CR LF is one Enter).
#pragma once

#include "console/keys.hpp"

namespace zandrel {

class LineEndFolding {
public:
    static constexpr unsigned char CR = 13;
    static constexpr unsigned char LF = 10;

    // Whether `byte`, the next of the input, makes a key: not the LF of a CR LF.
    bool makes_key(unsigned char byte) {
        const bool dropped = byte == LF && after_cr_;
        after_cr_ = byte == CR;
        return !dropped;
    }
    // The last key was a CR whose LF may still come.
    bool after_cr() const { return after_cr_; }
    void forget_cr() { after_cr_ = false; }

    // The key a byte makes.
    static Key key_of(unsigned char byte) { return Key::character(byte == LF ? CR : byte); }

private:
    bool after_cr_ = false;
};

}  // namespace zandrel
