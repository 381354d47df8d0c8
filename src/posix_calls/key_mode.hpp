// One key at a time from standard input: a terminal is read at once, unechoed, with Ctrl+C as a
// plain key, and its settings are put back on every way out, a terminating signal included.
#pragma once

namespace zandrel {

// While one lives, a terminal on standard input gives each key as it is typed, without echo and
// without signals from its keys. Nothing changes when standard input is no terminal.
class SingleKeyMode {
public:
    SingleKeyMode();
    ~SingleKeyMode();
    SingleKeyMode(const SingleKeyMode&) = delete;
    SingleKeyMode& operator=(const SingleKeyMode&) = delete;
};

// The next byte of standard input, or -1 at its end or when it cannot be read.
int read_input_byte();

}  // namespace zandrel
