// Buffered writes to a redirected standard output.
#include "console/standard_output.hpp"

#include <cerrno>
#include <unistd.h>

namespace zandrel {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void StandardOutput::write(std::string_view bytes) {
    pending_ += bytes;
    if (pending_.size() >= 4096) flush();
}

void StandardOutput::flush() {
    if (pending_.empty()) return;
    write_all(fd_, pending_);  // a closed pipe or full disk on standard output is not ours to report
    pending_.clear();
}

}  // namespace zandrel
