// The command line: the usage text, the version, a usage error, or a conversion for a script; no
// argument starts the screens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/conversion_rows.hpp"

namespace zandrel {

// Exit statuses of the command line's own answers.
inline constexpr int EXIT_USAGE_ERROR = 2;

enum class CommandLineRequest { RunScreens, ShowUsage, ShowHelp, ShowVersion, UsageError, Convert, Decode };

// A conversion for a script: the entries of the command line, or the lines of a batch.
struct ScriptRequest {
    ConversionMode mode = ConversionMode::Any;
    RowFormat format = RowFormat::Text;
    std::vector<std::string_view> entries;  // the words of the command line
    bool batch = false;                     // entries from `input` instead, one a line
    std::string_view input;                 // --batch's or --decode's FILE; empty: standard input
    bool log = false;                       // each conversion appended to RESULTS.TXT too
};

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::RunScreens;
    std::string error;     // for UsageError: the one line for standard error, without its line end
    ScriptRequest script;  // for Convert and Decode
};

// -h asks for the short usage text, --help for the long one, --version and -V for the version;
// "--" ends the options. --to-bytes, --to-value and --param take the words that are no option as
// their entries ("-100" included); --batch [FILE] and --decode [FILE] read them from FILE (the
// next word, unless it starts with "-"; "-" is standard input) or standard input; --format FMT
// and --log go with them. Any other word is a usage error naming the first such word; the usage
// text wins over the version when both are asked for, and over a conversion.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The word as it may be shown on a terminal: control bytes, which would act instead of showing,
// as '?'.
std::string shown(std::string_view word);

// The usage text (one screen), the help text (the usage grouped by mode) and the version line,
// each ending with a line end.
std::string usage_text();
std::string help_text();
std::string version_text();

// Answers a command line that asks for something other than the screens: the usage text or the
// version on standard output (exit status 0; 1 when standard output refuses it), a usage error on
// standard error (exit status 2, nothing on standard output), a conversion for a script (its exit
// status). Nothing when the screens should run.
std::optional<int> answer_command_line(int argc, char** argv);

}  // namespace zandrel
