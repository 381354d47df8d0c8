// The command line: the usage text, the version, or a usage error; no argument starts the screens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Exit statuses of the command line's own answers.
inline constexpr int EXIT_USAGE_ERROR = 2;

enum class CommandLineRequest { RunScreens, ShowUsage, ShowVersion, UsageError };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::RunScreens;
    std::string error;  // for UsageError: the one line for standard error, without its line end
};

// --help and -h ask for the usage text, --version and -V for the version; "--" ends the options.
// Any other word (an unknown option, an argument, anything after "--") is a usage error naming
// the first such word; the usage text wins over the version when both are asked for.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The word as it may be shown on a terminal: control bytes, which would act instead of showing,
// as '?'.
std::string shown(std::string_view word);

// The usage text and the version line, each ending with a line end.
std::string usage_text();
std::string version_text();

// Answers a command line that asks for something other than the screens: the usage text or the
// version on standard output (exit status 0; 1 when standard output refuses it), a usage error on
// standard error (exit status 2, nothing on standard output). Nothing when the screens should run.
std::optional<int> answer_command_line(int argc, char** argv);

}  // namespace zandrel
