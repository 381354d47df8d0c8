// Programs the interpreter layer starts: found on the PATH, waited for, or left running detached.
#include "command_layer/command_layer.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix/child_process.hpp"
#include "posix/system_calls.hpp"

extern char** environ;

namespace zandrel::command_layer {
namespace {

// Stands in only when PATH is unset. A PATH that is set but empty is searched as it is and finds
// nothing.
constexpr std::string_view FALLBACK_PATH = "/bin:/usr/bin";

bool executable_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The pointers lead into argv's own strings, so argv must outlive them and stay unchanged while
// they are used. The null at the end marks where the argument list stops.
std::vector<char*> argument_pointers(Words& argv) {
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The signal state every started program begins with.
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

// The grandchild of run_detached: /dev/null for its streams, then the program. On failure the
// errno value goes up the pipe, which closes by itself on a successful exec.
[[noreturn]] void exec_detached(Words& argv, int report) {
    default_signals_in_child();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) ::close(null);
    }
    std::vector<char*> pointers = argument_pointers(argv);
    ::execve(pointers[0], pointers.data(), environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::string find_program(std::string_view name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        return executable_file(path) ? path : std::string{};
    }
    const char* variable = std::getenv("PATH");
    const std::string_view search = variable != nullptr ? std::string_view(variable) : FALLBACK_PATH;
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string_view::npos) end = search.size();
        const std::string_view directory = search.substr(start, end - start);
        if (!directory.empty()) {
            std::string candidate(directory);
            if (!candidate.ends_with('/')) candidate += '/';
            candidate += name;
            if (executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool run_and_wait(const Words& argv) {
    // argument_pointers needs writable strings and argv is const, so a local copy is made; it
    // lives until the call below has returned.
    Words arguments = argv;
    std::vector<char*> pointers = argument_pointers(arguments);
    return run_child_and_wait(pointers[0], pointers.data()) == 0;
}

bool run_detached(const Words& argv) {
    Words arguments = argv;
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
        if (program == 0) exec_detached(arguments, report[1]);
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

}  // namespace zandrel::command_layer
