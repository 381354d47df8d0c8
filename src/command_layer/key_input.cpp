// One key from standard input for the deletion question: a terminal reads it at once, unechoed.
#include "command_layer/command_layer.hpp"

#include "posix_calls/key_mode.hpp"

namespace zandrel::command_layer {

int read_key_among(std::string_view accepted) {
    const SingleKeyMode mode;
    for (;;) {
        const int byte = read_input_byte();
        if (byte < 0) return -1;
        if (accepted.find(static_cast<char>(byte)) != std::string_view::npos) return byte;
    }
}

}  // namespace zandrel::command_layer
