// Whether standard error is the screen's terminal: the device numbers and the session.
#include "posix/standard_error_report.hpp"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace zandrel
