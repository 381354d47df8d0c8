// Writing to a file descriptor across partial writes, interrupted calls and a full non-blocking pipe.
#pragma once

#include <string_view>

namespace zandrel {

// Every byte of `bytes`, or false when the descriptor refuses (closed pipe, hung-up terminal).
bool write_all(int fd, std::string_view bytes);

}  // namespace zandrel
