// Starts a program with no terminal at all: a session of its own without a controlling terminal,
// standard input, output and error redirected to files, as a scripted run on a build machine.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_lifetime.hpp"

extern char** environ;

namespace zandrel::e2e {

struct HeadlessLaunch {
    std::string program;
    std::vector<std::string> args;  // after argv[0]
    std::string working_directory;
    std::string stdin_file = "/dev/null";
    std::string stdout_file = "/dev/null";  // created or truncated
    std::string stderr_file = "/dev/null";  // created or truncated
    std::vector<std::string> environment;   // NAME=VALUE, ahead of the test's own (so these count)
};

// How a headless run ended, and what it cost.
struct HeadlessEnd {
    bool exited = false;
    int code = -1;
    bool signaled = false;
    int signal = 0;
    rusage usage{};  // of this child alone (wait4)
    std::chrono::duration<double> elapsed{};
};

// A started program; the destructor kills and reaps it if it still runs.
class HeadlessProcess {
public:
    explicit HeadlessProcess(const HeadlessLaunch& launch) { start(launch); }
    ~HeadlessProcess() {
        if (pid_ > 0 && !end_) {
            ::kill(pid_, SIGKILL);
            wait(std::nullopt);
        }
    }
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the end; nullopt when `timeout` passes first (the program keeps running).
    std::optional<HeadlessEnd> wait(std::optional<std::chrono::milliseconds> timeout) {
        if (end_) return end_;
        const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                      : std::chrono::steady_clock::time_point::max();
        for (;;) {
            int status = 0;
            rusage usage{};
            const pid_t got = ::wait4(pid_, &status, timeout ? WNOHANG : 0, &usage);
            if (got == pid_) {
                HeadlessEnd end;
                end.exited = WIFEXITED(status);
                end.code = end.exited ? WEXITSTATUS(status) : -1;
                end.signaled = WIFSIGNALED(status);
                end.signal = end.signaled ? WTERMSIG(status) : 0;
                end.usage = usage;
                end.elapsed = std::chrono::steady_clock::now() - started_;
                end_ = end;
                return end_;
            }
            if (got < 0 && errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            if (got == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // Kills the program and waits for it.
    HeadlessEnd kill_now(int signal_number = SIGKILL) {
        if (!end_) ::kill(pid_, signal_number);
        return *wait(std::nullopt);
    }

private:
    void start(const HeadlessLaunch& launch) {
        std::vector<std::string> argv_strings{launch.program};
        argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv;
        for (auto& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment_strings = launch.environment;
        std::vector<char*> envp;
        for (auto& s : environment_strings) envp.push_back(s.data());
        for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
        envp.push_back(nullptr);
        const char* cwd = launch.working_directory.empty() ? nullptr : launch.working_directory.c_str();
        int report[2];
        if (::pipe2(report, O_CLOEXEC) < 0) throw std::runtime_error("pipe2 failed");
        started_ = std::chrono::steady_clock::now();
        const pid_t test = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(report[0]);
            ::close(report[1]);
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            ::close(report[0]);
            run_child(launch, cwd, argv.data(), envp.data(), report[1], test);
        }
        ::close(report[1]);
        int child_errno = 0;
        ssize_t got = 0;
        while ((got = ::read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
        }
        ::close(report[0]);
        if (got == static_cast<ssize_t>(sizeof child_errno)) {
            wait(std::nullopt);
            throw std::runtime_error("cannot start " + launch.program + ": " + std::strerror(child_errno));
        }
    }

    // Only async-signal-safe calls between fork and exec.
    [[noreturn]] static void run_child(const HeadlessLaunch& launch, const char* cwd, char** argv, char** envp,
                                       int report, pid_t test) {
        testing::die_with_test(test);
        ::signal(SIGPIPE, SIG_DFL);
        if (::setsid() < 0) fail(report);  // a new session: no controlling terminal
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // dies with the test, even when the test is killed
        redirect(launch.stdin_file.c_str(), O_RDONLY, STDIN_FILENO, report);
        redirect(launch.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO, report);
        redirect(launch.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO, report);
        if (cwd && ::chdir(cwd) < 0) fail(report);
        ::execve(argv[0], argv, envp);
        fail(report);
    }

    // Tells the parent why the child could not start, and ends the child.
    [[noreturn]] static void fail(int report) {
        const int e = errno;
        const ssize_t ignored = ::write(report, &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }

    // Opens `path` as descriptor `target`; the descriptor opened on the way is closed on exec.
    static void redirect(const char* path, int flags, int target, int report) {
        const int fd = ::open(path, flags | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) fail(report);
        if (fd == target) {
            if (::fcntl(fd, F_SETFD, 0) < 0) fail(report);
        } else if (::dup2(fd, target) < 0) {
            fail(report);
        }
    }

    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
    std::optional<HeadlessEnd> end_;
};

}  // namespace zandrel::e2e
