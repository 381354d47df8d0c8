// The file-system calls of the interpreter layer: stat, access, the directory, getcwd, and unlink
// under flock.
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

namespace zandrel {
namespace {

// Answers questions about names and directories with plain values: a failed system call comes back
// as false or an empty result. The lookups stand alone and share no state. remove_file_under_lock
// opens the file, lets wait_for_lock try for the lock until a deadline, then unlinks whether or
// not the lock was won.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

constexpr std::chrono::microseconds LONGEST_PAUSE{1000};

// Waits, within `lock_wait`, for the exclusive lock on the open file.
void wait_for_lock(int fd, std::chrono::milliseconds lock_wait) {
    const auto deadline = std::chrono::steady_clock::now() + lock_wait;
    std::chrono::microseconds pause{50};
    for (;;) {
        // LOCK_NB keeps flock from sleeping past the deadline; one try is made even when lock_wait
        // is zero.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(pause);
        // The pauses run 50, 100, 200, 400, 800 and then 1000 microseconds each.
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
}

}  // namespace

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

bool remove_file_under_lock(const std::string& name, std::chrono::milliseconds lock_wait) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) wait_for_lock(fd, lock_wait);
    // Unlinked before the close: once the lock is gone, another instance could start writing to a
    // file about to vanish.
    const bool unlinked = ::unlink(name.c_str()) == 0;
    if (fd >= 0) ::close(fd);  // lets go of the lock
    return unlinked;
}

}  // namespace zandrel
