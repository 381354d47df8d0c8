// Standard error's lines: whether it is the screen's terminal, and the lines themselves.
#include "posix/standard_error_report.hpp"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "posix_calls/system_calls.hpp"

namespace zandrel {
namespace {

bool same_terminal(int fd, int other) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_rdev == b.st_rdev;
}

}  // namespace

bool standard_error_shows_the_screen(bool screen_shown) {
    if (!screen_shown || !::isatty(STDERR_FILENO)) return false;
    if (::isatty(STDOUT_FILENO)) return same_terminal(STDERR_FILENO, STDOUT_FILENO);
    // The screen is on the controlling terminal: is standard error that terminal?
    const pid_t session = ::tcgetsid(STDERR_FILENO);
    return session >= 0 && session == ::getsid(0);
}

void StandardErrorReport::line(std::string_view what) const {
    if (!enabled_) return;
    std::string text = "zandrel: ";
    text += what;
    text += '\n';
    write_all(STDERR_FILENO, text);  // nobody is left to tell when standard error refuses
}

}  // namespace zandrel
