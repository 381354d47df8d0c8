// write_all: one loop for every descriptor the programs write to, standard output among them.
#include "posix_calls/system_calls.hpp"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace zandrel {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = retry_on_interrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

bool write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

}  // namespace zandrel
