/* The key echo benchmark's floor for the program's own wait: the same prompts, then each key read
   as the program reads it (poll on the terminal and a wake-up pipe, then read) and echoed as the
   program echoes it (a digit as itself, Backspace as BS, blank, BS), nothing else. Built with
   -DPLAIN_READ it reads as cat does, with a blocking read alone. Raw mode, output processing kept. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static void say(const char *text) { (void)!write(1, text, strlen(text)); }

int main(void) {
    struct termios modes;
    if (tcgetattr(0, &modes) != 0) return 1;
    cfmakeraw(&modes);
    modes.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSANOW, &modes);
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return 1;
    say("Select option [D,A,R,H,Q]? ");
    char c;
    int seen = 0;
    while (seen < 2 && read(0, &c, 1) == 1)
        if (c == 'd' || c == 'D' || c == '\r') ++seen;
    say("\r\nEnter actual NRPN value (or .1 to return to the main menu)? ");
    for (;;) {
#ifndef PLAIN_READ
        struct pollfd ready[2] = {{0, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(ready, 2, -1) <= 0) continue;
#endif
        char bytes[1024];
        const ssize_t got = read(0, bytes, sizeof bytes);
        if (got <= 0) return 0;
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == 0x7f) (void)!write(1, "\b \b", 3);
            else (void)!write(1, &bytes[i], 1);
        }
    }
}
