// The command line's answers: usage, version, usage errors; written before the terminal is touched.
#include "main/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "build_configuration.hpp"

namespace zandrel {
namespace {

#ifdef _WIN32
// The console's text: zandrel.exe, cmd.exe and the exit statuses this system can give.
constexpr std::string_view USAGE = R"(Usage: zandrel.exe [--help | --version | /?]

Zandrel converts a MIDI NRPN setting between its signed actual value
(-8192 to 8191) and its two Data Entry bytes, MSB and LSB. It runs full
screen in a console of at least 80x25 characters.

  -h, --help, /?  show this text and exit
  -V, --version   show the version and exit

Main menu (type the letter, then Enter): D actual value -> MSB and LSB,
A MSB and LSB -> actual value, R view RESULTS.TXT (M: EDIT.COM, W: Notepad),
F delete RESULTS.TXT, H open the help file ZANDREL.TXT, Q quit. At a number
prompt .1 returns to the main menu; Ctrl+C breaks off the run. Every
conversion is appended to RESULTS.TXT in the current folder. Scripting, in
cmd.exe: "zandrel.exe < values.txt" reads every reply from the file.

Environment:
  COMSPEC          the command interpreter for the file actions (cmd.exe)
  VISUAL, EDITOR   the editor of the EDIT.COM in tools\ beside zandrel.exe
                   (else the system's editor for text files, else Notepad)

Exit status: 0 the run ended; 1 a fatal run-time error ended the run or a
record could not be written; 2 a usage error; 0xC000013A a break (Ctrl+C)
ended the run. ZANDREL.TXT tells more.
)";
#else
// At most 24 lines, the screen it describes; zandrel(1) says more.
constexpr std::string_view USAGE = R"(Usage: zandrel [--help | --version]    or    zandrel < replies.txt
Converts a MIDI NRPN setting between its actual value (-8192 to 8191) and its
Data Entry bytes: actual value = MSB x 128 + LSB - 8192. Full screen, 80x25.
  -h, --help      show this text and exit
  -V, --version   show the version and exit
Main menu (a letter, then Enter):
  D  actual value -> MSB, LSB           A  MSB, LSB -> actual value
  R  view RESULTS.TXT (M: terminal editor, W: desktop editor)
  F  delete RESULTS.TXT, after asking   H  open the help file ZANDREL.TXT
  Q  quit, with a farewell of coloured lines and tones
At a number prompt .1 returns to the menu; Ctrl+C breaks off the run.
Each conversion is appended to RESULTS.TXT in the current directory;
"zandrel < replies.txt" reads every reply from the file, one per line.
Environment:
  COMSPEC         the command interpreter (else zandrel's own zandrel-command)
  VISUAL, EDITOR  the editor zandrel-command opens (else editor, nano or vi)
  TERM            a terminal that can address the cursor (not dumb)
Exit status:
  0  the run ended
  1  a fatal run-time error, a record not written, or no cursor addressing
  2  a usage error
  130  a break (Ctrl+C) ended the run
See zandrel(1) and ZANDREL.TXT for more.
)";
#endif

constexpr std::string_view SEE_HELP = "; see 'zandrel --help'";

CommandLine usage_error(std::string_view what, std::string_view word) {
    return {CommandLineRequest::UsageError,
            "zandrel: " + std::string(what) + " '" + shown(word) + "'" + std::string(SEE_HELP)};
}

bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// Standard output takes the whole text or the answer is a failure (a full disk, a closed pipe).
int write_answer(std::string_view text) {
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "zandrel: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

std::string shown(std::string_view word) {
    std::string text;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return text;
}

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
    bool usage = false;
    bool version = false;
    bool options_ended = false;
    for (const std::string_view word : arguments) {
#ifdef _WIN32
        if (!options_ended && word == "/?") {  // the system's own way to ask for help
            usage = true;
            continue;
        }
#endif
        if (options_ended || !is_option(word)) return usage_error("unexpected argument", word);
        if (word == "--") {
            options_ended = true;
        } else if (word == "--help" || word == "-h") {
            usage = true;
        } else if (word == "--version" || word == "-V") {
            version = true;
        } else {
            return usage_error("unknown option", word);
        }
    }
    if (usage) return {CommandLineRequest::ShowUsage, {}};
    if (version) return {CommandLineRequest::ShowVersion, {}};
    return {};
}

std::string usage_text() { return std::string(USAGE); }

std::string version_text() { return "zandrel " + std::string(build::VERSION) + "\n"; }

std::optional<int> answer_command_line(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CommandLine command_line = parse_command_line(arguments);
    switch (command_line.request) {
    case CommandLineRequest::RunScreens: return std::nullopt;
    case CommandLineRequest::ShowUsage: return write_answer(usage_text());
    case CommandLineRequest::ShowVersion: return write_answer(version_text());
    case CommandLineRequest::UsageError: break;
    }
    std::fprintf(stderr, "%s\n", command_line.error.c_str());
    return EXIT_USAGE_ERROR;
}

}  // namespace zandrel
