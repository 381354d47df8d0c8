// One key from standard input for the deletion question: a terminal reads it at once, unechoed.
#include "zandrel_command/zandrel_command.hpp"

#include "posix_calls/key_mode.hpp"

namespace zandrel::zandrel_command {

int read_key_among(std::string_view accepted) {
    const SingleKeyMode mode;
    for (;;) {
        const int byte = read_input_byte();
        if (byte < 0) return -1;
        if (accepted.find(static_cast<char>(byte)) != std::string_view::npos) return byte;
    }
}

}  // namespace zandrel::zandrel_command
