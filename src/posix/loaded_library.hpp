// What the layer's libraries loaded at run time (the sound and the MIDI libraries) share: a call
// looked up by its name, and the calls that must start the library's threads with every signal
// blocked.
#pragma once

#include <dlfcn.h>
#include <signal.h>

namespace zandrel {

// Points `function` at the symbol `name` of `library` (or of a library it depends on).
template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Runs `step` with every signal blocked in this thread, and so in every thread it starts: a
// library's threads never take a signal meant for the program, whose handlers would cut their
// waits short; the signals go to the program's own thread, whose waits they wake. The former
// mask is back however `step` ends.
template <typename Step>
auto with_signals_blocked(Step step) {
    sigset_t all;
    sigfillset(&all);
    sigset_t former;
    ::pthread_sigmask(SIG_SETMASK, &all, &former);
    struct Restore {
        sigset_t mask;
        ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{former};
    return step();
}

}  // namespace zandrel
