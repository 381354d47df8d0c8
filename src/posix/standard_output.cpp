// Buffered writes to a redirected standard output.
#include "posix/standard_output.hpp"

#include "posix_calls/system_calls.hpp"

namespace zandrel {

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
