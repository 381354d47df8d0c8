// Programs zandrel-command starts: found on the PATH, waited for, or left running detached.
#include "zandrel_command/zandrel_command.hpp"

#include <cstdlib>

#include "posix_calls/child_process.hpp"
#include "posix_calls/files.hpp"

namespace zandrel::zandrel_command {
namespace {

// Turns a program name into the path of an executable and starts programs from a word list. Both
// ways of starting one build the same null-terminated pointer array over a private copy of the
// words; only the call that takes it differs. The first word must already be a path, since the
// PATH is searched in find_program alone.
constexpr std::string_view FALLBACK_PATH = "/bin:/usr/bin";

// The pointers lead into argv's own strings, so argv must outlive them and stay unchanged while
// they are in use.
std::vector<char*> argument_pointers(Words& argv) {
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::string find_program(std::string_view name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        return is_executable_file(path) ? path : std::string{};
    }
    const char* variable = std::getenv("PATH");
    // The fallback serves only an unset PATH; one set to nothing holds a single empty entry and
    // finds no program.
    const std::string_view search = variable != nullptr ? std::string_view(variable) : FALLBACK_PATH;
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string_view::npos) end = search.size();
        const std::string_view directory = search.substr(start, end - start);
        if (!directory.empty()) {
            std::string candidate(directory);
            if (!candidate.ends_with('/')) candidate += '/';
            candidate += name;
            if (is_executable_file(candidate)) return candidate;
        }
        // Steps past the colon: "/bin:/usr/bin" has 13 characters, so start goes 0, 5, 14 and the
        // loop ends.
        start = end + 1;
    }
    return {};
}

bool run_and_wait(const Words& argv) {
    Words arguments = argv;
    std::vector<char*> pointers = argument_pointers(arguments);
    return run_child_and_wait(pointers[0], pointers.data()) == 0;
}

bool run_detached(const Words& argv) {
    Words arguments = argv;
    std::vector<char*> pointers = argument_pointers(arguments);
    return start_detached(pointers.data());
}

}  // namespace zandrel::zandrel_command
