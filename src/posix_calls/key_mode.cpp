// The terminal's single-key mode for the deletion question, and the byte read from standard input.
#include "posix_calls/key_mode.hpp"

#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "posix_calls/system_calls.hpp"

namespace zandrel {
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

}  // namespace

SingleKeyMode::SingleKeyMode() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
    for (const int signal : {SIGHUP, SIGTERM}) ::signal(signal, restore_and_reraise);
    struct termios settings = saved_settings;
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    settings_changed = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

SingleKeyMode::~SingleKeyMode() { restore_settings(); }

int read_input_byte() {
    unsigned char byte = 0;
    const ssize_t got = retry_on_interrupt([&] { return ::read(STDIN_FILENO, &byte, 1); });
    return got == 1 ? byte : -1;
}

}  // namespace zandrel
