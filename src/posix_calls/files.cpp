// The file-system calls of zandrel-command: stat, access, the directory, getcwd, and unlink
// under flock; and the folding by which DOS names match the names on the disk.
#include "posix_calls/files.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/lock_wait.hpp"

namespace zandrel {
namespace {

// Answers questions about names and directories with plain values: a failed system call comes back
// as false or an empty result. The lookups stand alone and share no state. remove_file_under_lock
// opens the file, lets wait_for_lock try for the lock until a deadline, then unlinks whether or
// not the lock was won.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

using Clock = std::chrono::steady_clock;

// Waits, until `deadline`, for the exclusive lock on the open file.
void wait_for_lock(int fd, Clock::time_point deadline) {
    LockBackoff backoff;
    try_until(
        deadline, backoff,
        [fd] {
            // Held, or no locks here: either way the wait is over.
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
        },
        [] { return Clock::now(); },
        [](std::chrono::microseconds pause) { std::this_thread::sleep_for(pause); });
}

// The opened file is still the one `name` leads to: not renamed away, not deleted.
bool still_named(int fd, const std::string& name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(name.c_str(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// For reading, else (a file only its writers may open) for writing: either carries the lock.
int open_to_lock(const std::string& name) {
    constexpr int FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    const int fd = ::open(name.c_str(), O_RDONLY | FLAGS);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(name.c_str(), O_WRONLY | FLAGS);
}

Removal unlink_outcome(const std::string& name) {
    if (::unlink(name.c_str()) == 0) return Removal::Removed;
    return errno == ENOENT ? Removal::Missing : Removal::Refused;
}

// After the wait, a name that still leads to another file at each look is given up: it is being
// swapped faster than it can be opened.
constexpr int TRIES_AFTER_THE_WAIT = 8;

}  // namespace

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool path_exists(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0;
}

bool is_directory(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_executable_file(const std::string& path) {
    struct stat status {};
    // S_ISREG shuts out directories, for which X_OK means permission to search.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> directory_entries(const char* directory) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, DirectoryCloser> opened(::opendir(directory));
    if (!opened) return names;
    while (const dirent* entry = ::readdir(opened.get())) {
        const std::string_view name(entry->d_name);
        // The view points into readdir's entry, which the next call may overwrite, so the name is
        // copied.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

std::string current_directory() {
    char directory[PATH_MAX];
    if (::getcwd(directory, sizeof directory) == nullptr) return {};
    return directory;
}

Removal remove_file_under_lock(const std::string& name, std::chrono::milliseconds lock_wait) {
    const auto deadline = Clock::now() + lock_wait;
    for (int late_tries = 0; late_tries < TRIES_AFTER_THE_WAIT;) {
        struct stat named {};
        if (::lstat(name.c_str(), &named) != 0) return errno == ENOENT ? Removal::Missing : Removal::Refused;
        if (S_ISLNK(named.st_mode)) return unlink_outcome(name);
        const int fd = open_to_lock(name);
        if (fd < 0) {
            // Gone, or become a link, since the look: look again.
            if (errno != ENOENT && errno != ELOOP) return Removal::Refused;
        } else {
            wait_for_lock(fd, deadline);
            const bool ours = still_named(fd, name);
            const Removal outcome = ours ? unlink_outcome(name) : Removal::Refused;
            ::close(fd);  // lets go of the lock
            if (ours) return outcome;
        }
        if (Clock::now() >= deadline) ++late_tries;
    }
    return Removal::Refused;
}

}  // namespace zandrel
