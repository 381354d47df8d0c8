// System calls across interruptions: the retry on EINTR, and writing every byte to a descriptor
// (standard output among them) across partial writes and a full non-blocking pipe.
#pragma once

#include <cerrno>
#include <string_view>

namespace zandrel {

// Makes `call` again for as long as it fails with EINTR (a signal arrived); returns its result.
// For calls that report failure as -1 and set errno.
template <typename Call>
auto retry_on_interrupt(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// Every byte of `bytes`, or false when the descriptor refuses (closed pipe, hung-up terminal).
bool write_all(int fd, std::string_view bytes);
// write_all to standard output.
bool write_standard_output(std::string_view bytes);

}  // namespace zandrel
