// A child started with default signals and waited for while SIGINT and SIGQUIT belong to it, or
// started detached in a session of its own.
#include "posix_calls/child_process.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_calls/system_calls.hpp"

extern char** environ;

namespace zandrel {
namespace {

// Signal dispositions while a child runs: SIGINT and SIGQUIT belong to the child, and SIGCHLD
// must not be ignored, or the child would be reaped before waitpid sees it. Restored on every
// way out.
class WaitSignals {
public:
    WaitSignals() {
        set(SIGINT, SIG_IGN, saved_interrupt_);
        set(SIGQUIT, SIG_IGN, saved_quit_);
        set(SIGCHLD, SIG_DFL, saved_child_);
    }
    ~WaitSignals() {
        ::sigaction(SIGCHLD, &saved_child_, nullptr);
        ::sigaction(SIGQUIT, &saved_quit_, nullptr);
        ::sigaction(SIGINT, &saved_interrupt_, nullptr);
    }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

private:
    static void set(int signal, void (*handler)(int), struct sigaction& saved) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &saved);
    }

    struct sigaction saved_interrupt_ {};
    struct sigaction saved_quit_ {};
    struct sigaction saved_child_ {};
};

// Every signal at its default disposition and none blocked in the child.
class SpawnAttributes {
public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attributes_);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

int spawn_plainly(pid_t* pid, const char* path, const posix_spawnattr_t* attributes, char* const argv[],
                  char* const envp[]) {
    return ::posix_spawn(pid, path, nullptr, attributes, argv, envp);
}

// The exit status as a shell gives it: the child's own, or 128 and the signal that ended it.
int exit_status_of(int wait_status) {
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

}  // namespace

int spawn_on_path(pid_t* pid, const char* file, const posix_spawnattr_t* attributes, char* const argv[],
                  char* const envp[]) {
    return ::posix_spawnp(pid, file, nullptr, attributes, argv, envp);
}

int run_child_and_wait(const char* path, char* const argv[], const SpawnFunction& spawn, int* exit_status) {
    const SpawnAttributes attributes;
    const WaitSignals signals;
    pid_t child = -1;
    const int error = spawn ? spawn(&child, path, attributes.get(), argv, environ)
                            : spawn_plainly(&child, path, attributes.get(), argv, environ);
    if (error != 0) return error;
    int status = 0;
    retry_on_interrupt([&] { return ::waitpid(child, &status, 0); });  // ECHILD: nothing to wait for
    if (exit_status) *exit_status = exit_status_of(status);
    return 0;
}

namespace {

// The signal state every detached program begins with.
void default_signals_in_child() {
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void wait_for(pid_t child) {
    int status = 0;
    retry_on_interrupt([&] { return ::waitpid(child, &status, 0); });
}

// The grandchild of start_detached: /dev/null for its streams, then the program. On failure the
// errno value goes up the pipe, which closes by itself on a successful exec.
[[noreturn]] void exec_detached(char* const argv[], int report) {
    default_signals_in_child();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) ::close(null);
    }
    ::execve(argv[0], argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

bool start_detached(char* const argv[]) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t program = ::fork();
        if (program == 0) exec_detached(argv, report[1]);
        if (program < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    wait_for(middle);
    int error = 0;
    const ssize_t got = retry_on_interrupt([&] { return ::read(report[0], &error, sizeof error); });
    ::close(report[0]);
    return got == 0;
}

}  // namespace zandrel
