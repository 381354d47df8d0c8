// A child a test starts dies with the test program, also when that program is killed (a CI
// deadline's SIGTERM to ctest, a SIGKILL): no headless run is left behind under PID 1.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace zandrel::testing {

// In a child just forked, with the test program's process id read before the fork; only
// async-signal-safe calls. The kernel sends the child SIGKILL when the thread that forked it ends,
// so fork where the child is waited for. A test program already gone by the time the request is
// made (the child is then another process's) ends the child at once.
inline void die_with_test(pid_t test) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test) ::_exit(127);
}

}  // namespace zandrel::testing
