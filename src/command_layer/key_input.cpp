// One key from standard input for the deletion question: a terminal reads it at once, unechoed.
#include "command_layer/command_layer.hpp"

#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "posix/system_calls.hpp"

namespace zandrel::command_layer {
namespace {

// The terminal's settings while a key is awaited, put back on every way out, a terminating
// signal included.
struct termios saved_settings {};
volatile sig_atomic_t settings_changed = 0;

void restore_settings() {
    if (settings_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    settings_changed = 0;
}

void restore_and_reraise(int signal) {
    restore_settings();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

class KeyMode {
public:
    KeyMode() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
        for (const int signal : {SIGHUP, SIGTERM}) ::signal(signal, restore_and_reraise);
        struct termios settings = saved_settings;
        settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        settings_changed = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    ~KeyMode() { restore_settings(); }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;
};

}  // namespace

int read_key_among(std::string_view accepted) {
    const KeyMode mode;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = retry_on_interrupt([&] { return ::read(STDIN_FILENO, &byte, 1); });
        if (got != 1) return -1;
        if (accepted.find(static_cast<char>(byte)) != std::string_view::npos) return byte;
    }
}

}  // namespace zandrel::command_layer
