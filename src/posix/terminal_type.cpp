// Reading the terminal's type, and refusing a terminal that cannot address the cursor before
// anything is sent to it.
#include "posix/terminal_type.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/platform.hpp"
#include "posix_calls/system_calls.hpp"

namespace zandrel {

// Turns the value of TERM into a verdict: unset, empty and "dumb" each give their own ending to
// one sentence, and any other value passes. refuse_unusable_terminal prints that sentence and
// hands back an exit status.
std::optional<std::string> unusable_terminal(const char* term) {
    constexpr std::string_view NEED =
        "zandrel: Zandrel needs a terminal that can address the cursor, but TERM ";
    if (term == nullptr) return std::string(NEED) + "is not set";
    const std::string_view type(term);
    if (type.empty()) return std::string(NEED) + "is empty";
    if (type == "dumb") return std::string(NEED) + "is dumb";
    return std::nullopt;
}

// An unset TERM and an empty one look alike here; unusable_terminal tells them apart by the null
// pointer.
std::string_view terminal_type() {
    const char* term = std::getenv("TERM");
    return term == nullptr ? std::string_view{} : std::string_view(term);
}

std::optional<int> refuse_unusable_terminal() {
    // Redirected input skips the test, so a run fed from a pipe goes on even with TERM unset.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    const std::optional<std::string> reason = unusable_terminal(std::getenv("TERM"));
    if (!reason) return std::nullopt;
    write_all(STDERR_FILENO, *reason + "\n");
    return EXIT_UNUSABLE_TERMINAL;
}

}  // namespace zandrel
