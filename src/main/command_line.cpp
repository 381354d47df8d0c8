// The command line's answers: usage, version, usage errors; written before the terminal is touched.
#include "main/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "build_configuration.hpp"
#include "main/script_run.hpp"

namespace zandrel {
namespace {

#ifdef _WIN32
// The console's text: zandrel.exe, cmd.exe and the exit statuses this system can give; at most 24
// lines, the screen it describes.
constexpr std::string_view USAGE =
    R"(Usage: zandrel.exe [-h | --help | --version | /?]  or  zandrel.exe < replies.txt
       zandrel.exe --to-bytes VALUE... | --to-value MSB:LSB... | --param N...
       zandrel.exe --batch [FILE] | --decode [FILE]  [--format text|csv|json]
Zandrel converts a MIDI NRPN setting between its signed actual value
(-8192 to 8191) and its two Data Entry bytes, MSB and LSB. It runs full
screen in a console of at least 80x25 characters.
  -h, /?          show this text; --help: every option, by mode
  -V, --version   show the version and exit
Main menu (type the letter, then Enter): D actual value -> MSB and LSB,
A MSB and LSB -> actual value, R view RESULTS.TXT (M: EDIT.COM, W: Notepad),
F delete RESULTS.TXT, H open the help file ZANDREL.TXT, Q quit. At a number
prompt .1 returns to the main menu (&H7F is hex); Ctrl+C breaks off the run.
Every conversion is appended to RESULTS.TXT in the current folder. Scripting,
in cmd.exe: "zandrel.exe < values.txt" reads every reply from the file.
Environment:
  COMSPEC          the command interpreter for the file actions (cmd.exe)
  VISUAL, EDITOR   the editor of the EDIT.COM in tools\ beside zandrel.exe
                   (else the system's editor for text files, else Notepad)
Exit status: 0 the run ended; 1 a fatal run-time error ended the run, a
record could not be written or an entry was refused; 2 a usage error;
0xC000013A a break (Ctrl+C) ended the run. ZANDREL.TXT tells more.
)";
// help_text puts this name in front of its example command lines. The error messages don't use it:
// they begin with "zandrel:" on both systems.
constexpr std::string_view PROGRAM = "zandrel.exe";
#else
// At most 24 lines, the screen it describes; zandrel(1) says more.
constexpr std::string_view USAGE = R"(Usage: zandrel [-h | --help | --version]    or    zandrel < replies.txt
       zandrel --to-bytes VALUE... | --to-value MSB:LSB... | --param N...
       zandrel --batch [FILE] | --decode [FILE]   [--format FMT] [--log]
Converts a MIDI NRPN setting between its actual value (-8192 to 8191) and its
Data Entry bytes: actual value = MSB x 128 + LSB - 8192. Full screen, 80x25.
  -h: this text, --help: every option by mode; -V, --version: the version
Main menu (a letter, then Enter):
  D  actual value -> MSB, LSB           A  MSB, LSB -> actual value
  R  view RESULTS.TXT (M: terminal editor, W: desktop editor)
  F  delete RESULTS.TXT, after asking   H  open the help file ZANDREL.TXT
  Q  quit, with a farewell of coloured lines and tones
At a number prompt .1 returns to the menu (&H7F is hex); Ctrl+C breaks off.
Each conversion is appended to RESULTS.TXT in the current directory;
"zandrel < replies.txt" reads every reply from the file, one per line.
Environment:
  COMSPEC         the command interpreter (else zandrel's own zandrel-command)
  VISUAL, EDITOR  the editor zandrel-command opens (else editor, nano or vi)
  TERM            a terminal that can address the cursor (not dumb)
Exit status:
  0  the run ended
  1  a fatal error, a record not written, an entry refused, a dumb terminal
  2  a usage error
  130  a break (Ctrl+C) ended the run
)";
constexpr std::string_view PROGRAM = "zandrel";
#endif

// The rest of --help: the conversions for scripts, mode by mode, the same on both systems.
constexpr std::string_view SCRIPT_HELP = R"(
Conversions for scripts (no screen; rows on standard output, refusals on
standard error; no RESULTS.TXT unless --log):
  --to-bytes VALUE...     each signed value (-8192 to 8191) as its MSB and LSB,
                          the D screen's numbers
  --to-value MSB:LSB...   each pair (0 to 127 each) as its signed value, the A
                          screen's number
  --param N|MSB:LSB...    a parameter number (0 to 16383, MSB x 128 + LSB) as
                          its CC 99/98 bytes, or the bytes as the number
  --batch [FILE]          one entry a line from FILE or standard input: a
                          value, MSB:LSB or MSB LSB (with --to-bytes,
                          --to-value or --param, only that mode's); blank
                          lines and # comments are passed over; LF or CR LF
  --decode [FILE]         raw MIDI bytes, binary or hex text such as
                          "B0 63 0C B0 62 58 B0 06 3F B0 26 1C", read by a
                          receiver's rules (running status included): one row
                          for each NRPN or RPN value
  --format text|csv|json  text: one aligned line a value (the default);
                          csv: a header row, then value,msb,lsb,msb_hex,
                          lsb_hex,unsigned (the 14-bit number);
                          json: one object a line (JSON Lines), the same fields
  --log                   each conversion appended to RESULTS.TXT as the
                          screens append it
Numbers: 100, -8192, +5, 1e3, 12%, &H7F or 0x7F (hex), &O17 or &17 (octal);
&HFFFF is -1, as the screens read it. An entry out of range, a fraction or
not a number is refused, never guessed at: "zandrel: line N: ENTRY: REASON"
on standard error and no row; the others go on, and the exit status is 1.
Examples:
)";

// The MIDI modes of --help, after the conversions for scripts.
constexpr std::string_view MIDI_HELP = R"(
MIDI ports (--ports lists them; a PORT is its number or a part of its name):
  --ports                 the MIDI outputs and inputs, "output 0  NAME" a line
  --send PORT --nrpn PARAM [--channel N] [--msb-only] [--no-null] VALUE...
                          each signed VALUE (-8192 to 8191) as CC 99, 98 (the
                          parameter, 0 to 16383 or MSB:LSB), 6 and 38 (its MSB
                          and LSB) on channel N (1 to 16, default 1), then the
                          null RPN (CC 101, 100 = 127) unless --no-null;
                          --msb-only sends no CC 38; nothing is sent when any
                          entry is refused (exit status 2)
  --send PORT --nrpn PARAM (no VALUE)
                          the screens as ever, each D and A conversion also
                          sent; a send that fails ends the run with status 1
  --listen PORT [--count N]
                          each NRPN or RPN value that arrives, one line:
                          channel, parameter, MSB, LSB and the signed value;
                          until N values or Ctrl+C
)";
#ifndef _WIN32
// Goes straight behind MIDI_HELP, whose option table it continues, so it starts with the table's
// two-space indent and no empty line.
constexpr std::string_view MIDI_HELP_POSIX =
    R"(  --midi-api alsa|jack    the ALSA sequencer or a JACK server (default: the
                          ALSA sequencer when it runs, else JACK)
)";
#endif

// Kept out of USAGE because help_text starts with USAGE too. usage_text and help_text each add
// this line last, so it shows once, at the end.
constexpr std::string_view SEE_MORE_POSIX = "See zandrel(1) and ZANDREL.TXT for more.\n";

constexpr std::string_view SEE_HELP = "; see 'zandrel --help'";

// Makes the refusal that answer_command_line prints. The text goes in as it is, so words typed by
// the user must have been through quoted() first. No newline is added here; the printing adds it.
CommandLine usage_line(const std::string& text) {
    return {CommandLineRequest::UsageError, "zandrel: " + text + std::string(SEE_HELP), {}};
}

// Goes through shown(), so a control character in an argument can't act on the terminal when the
// message is printed.
std::string quoted(std::string_view word) { return "'" + shown(word) + "'"; }

// For example, "unknown option" and --foo give: zandrel: unknown option '--foo'; see 'zandrel
// --help'.
CommandLine usage_error(std::string_view what, std::string_view word) {
    return usage_line(std::string(what) + " " + quoted(word));
}

// A lone "-" is not an option: after --batch or --decode it stands in the place of a file name,
// and elsewhere it is treated like any plain word.
bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// Standard output takes the whole text or the answer is a failure (a full disk, a closed pipe).
int write_answer(std::string_view text) {
    // Cleared so that the message below can't show an error left over from some earlier call.
    errno = 0;
    // fwrite may only fill the stdio buffer, so a full disk can first show up in fflush; both have
    // to succeed. The flush is skipped after a short write, which leaves errno as fwrite set it.
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "zandrel: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

// Used both by the scan ahead of parsing and by the parsing loop, so a conversion added here is
// known to both.
std::optional<ConversionMode> conversion_option(std::string_view word) {
    if (word == "--to-bytes") return ConversionMode::ToBytes;
    if (word == "--to-value") return ConversionMode::ToValue;
    if (word == "--param") return ConversionMode::Parameter;
    return std::nullopt;
}

// The words of a conversion's command line that are no option are its entries.
bool is_conversion_option(std::string_view word) {
    // --decode is not in this test: a stray word on its command line is refused as an unexpected
    // argument and doesn't become an entry. The "=" in the prefix keeps a word such as --batchfoo
    // from matching.
    return conversion_option(word).has_value() || word == "--batch" || word.starts_with("--batch=");
}

// A word of a conversion that starts with "-" but is an entry: a negative number ("-100", "-.5",
// "-0x10", "-&H10" is not one: & takes no sign).
bool is_entry_word(std::string_view word) {
    // The size test comes first because word[1] is read next. The cast is needed because
    // std::isdigit is undefined for negative values other than EOF, and bytes from 0x80 up are
    // negative where char is signed.
    return word.size() > 1 && word[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The word after --batch or --decode is its FILE unless it is another option.
bool takes_file(std::string_view word) { return word == "-" || !word.starts_with('-'); }

// The match is exact, so "CSV" gives nothing and the caller refuses it as an unknown format.
std::optional<RowFormat> format_named(std::string_view name) {
    if (name == "text") return RowFormat::Text;
    if (name == "csv") return RowFormat::Csv;
    if (name == "json") return RowFormat::Json;
    return std::nullopt;
}

// The request once every word is read: a conversion needs its entries from the command line or
// a batch, not both; --format and --log need a conversion.
CommandLine script_command(CommandLineRequest mode, std::optional<std::string_view> mode_option,
                           std::optional<std::string_view> script_option, ScriptRequest script) {
    // Has to come before the next test, which looks at batch and mode together. It holds whichever
    // of the two options was typed first.
    if (script.batch && mode == CommandLineRequest::Decode)
        return usage_line("'--batch' cannot go with '--decode'");
    // --batch never sets the mode itself, so on its own it arrives here as RunScreens. With
    // --to-bytes, --to-value or --param the mode is Convert already.
    if (script.batch && mode == CommandLineRequest::RunScreens) mode = CommandLineRequest::Convert;
    if (mode == CommandLineRequest::RunScreens) {
        // No option that needs a mode was given, so the screens run. "--log" alone gets past this
        // line and is refused, with the first such option named in the message.
        if (!script_option) return {};
        return usage_line(quoted(*script_option) +
                          " goes with --to-bytes, --to-value, --param, --batch or --decode");
    }
    if (mode == CommandLineRequest::Decode && script.log)
        return usage_line("'--decode' cannot go with '--log'");
    if (script.mode == ConversionMode::Parameter && script.log) {
        return usage_line("'--log' cannot go with '--param': a record holds a value and its bytes");
    }
    // Convert without a batch can only come from choose_mode, which also set mode_option; that is
    // why *mode_option may be read below without a test.
    const bool takes_entries = mode == CommandLineRequest::Convert && !script.batch;
    if (takes_entries && script.entries.empty())
        return usage_line(quoted(*mode_option) + " needs at least one entry");
    // For example, "--batch values.txt 100" takes values.txt as the file, leaves 100 as an entry
    // and is refused here with '100' in the message.
    if (!takes_entries && !script.entries.empty()) {
        return usage_line("the entries come from the input, not the command line: " +
                          quoted(script.entries.front()));
    }
    return {mode, {}, std::move(script)};
}

}  // namespace

// Each control byte becomes one '?', so the length stays the same. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 text readable.
std::string shown(std::string_view word) {
    std::string text;
    for (const char c : word) {
        // Without the cast, a byte such as 0xC3 would be negative where char is signed, fall below
        // 0x20 and turn into '?'.
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return text;
}

// Reads the words once from left to right and returns at the first one it must refuse. Conflicts
// that depend on the whole line are left to script_command, and the help and version flags are
// only acted on after the loop, so "--help --foo" is still a usage error. The views kept along the
// way point into the arguments' text.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
    // Found out before the loop because it decides how earlier words are read: in "-100
    // --to-bytes" the -100 must already count as an entry when it is reached.
    const bool converting = std::any_of(arguments.begin(), arguments.end(), is_conversion_option);
    bool usage = false;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    std::optional<std::string_view> mode_option;
    std::optional<std::string_view> script_option;  // the first option that needs a mode
    ScriptRequest script;
    CommandLineRequest mode = CommandLineRequest::RunScreens;
    // Allows one mode option per command line; the same one given twice is refused as well. A
    // lambda can't return from the function around it, so it hands back the refusal, which the
    // loop keeps in "refused" and returns at its end.
    auto choose_mode = [&](std::string_view word, CommandLineRequest request) -> std::optional<CommandLine> {
        if (mode_option) return usage_line(quoted(*mode_option) + " cannot go with " + quoted(word));
        mode_option = word;
        mode = request;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
#ifdef _WIN32
        // After "--" this word is no longer a request for help and is treated like any other.
        if (!options_ended && word == "/?") {  // the system's own way to ask for help
            usage = true;
            continue;
        }
#endif
        // A word is an entry after "--", when it doesn't look like an option, or when it is a
        // negative number in a conversion. Without a conversion nothing takes entries, so even a
        // word after "--" is refused.
        if (options_ended || !is_option(word) || (converting && is_entry_word(word))) {
            if (!converting) return usage_error("unexpected argument", word);
            script.entries.push_back(word);
            continue;
        }
        std::optional<CommandLine> refused;
        if (word == "--") {
            options_ended = true;
        } else if (word == "--help") {
            help = true;
        } else if (word == "-h") {
            usage = true;
        } else if (word == "--version" || word == "-V") {
            version = true;
        } else if (const std::optional<ConversionMode> conversion = conversion_option(word)) {
            script.mode = *conversion;
            refused = choose_mode(word, CommandLineRequest::Convert);
        } else if (word == "--batch" || word == "--decode" || word.starts_with("--batch=") ||
                   word.starts_with("--decode=")) {
            // The branch condition has let in only the --batch and --decode forms, so this prefix
            // is enough to tell them apart.
            const bool batch = word.starts_with("--batch");
            const std::size_t equals = word.find('=');
            // "--batch=values.txt" has its "=" at index 7, so the name starts at 8. In the other
            // form the next word is taken only if it doesn't start with "-" or is "-" alone, and
            // ++i keeps the loop from reading it again.
            if (equals != std::string_view::npos) {
                script.input = word.substr(equals + 1);
            } else if (i + 1 < arguments.size() && takes_file(arguments[i + 1])) {
                script.input = arguments[++i];
            }
            // "-" is put back to the state of no file named, which the help text describes as
            // standard input.
            if (script.input == "-") script.input = {};
            if (batch) {
                // Repeats are caught here because --batch doesn't go through choose_mode; that is
                // what lets it be combined with a conversion option.
                if (script.batch) return usage_line(quoted(word) + " given twice");
                script.batch = true;
                if (!script_option) script_option = word;
            } else {
                refused = choose_mode(word, CommandLineRequest::Decode);
            }
        } else if (word == "--format" || word.starts_with("--format=")) {
            std::string_view name;
            // "--format" has 8 characters, so a longer word has the "=" at index 8 and the name
            // from 9 on: "--format=csv" gives "csv". "--format=" gives an empty name, which
            // format_named doesn't know.
            if (word.size() > 8) {
                name = word.substr(9);
            } else if (i + 1 < arguments.size()) {
                // The next word is taken whatever it looks like, so "--format --log" is refused as
                // an unknown format '--log'.
                name = arguments[++i];
            } else {
                return usage_line(quoted(word) + " needs a format: text, csv or json");
            }
            const std::optional<RowFormat> format = format_named(name);
            if (!format) return usage_line("unknown format " + quoted(name) + " (text, csv or json)");
            // When --format is repeated, the last one counts.
            script.format = *format;
            if (!script_option) script_option = word;
        } else if (word == "--log") {
            script.log = true;
            if (!script_option) script_option = word;
        } else {
            return usage_error("unknown option", word);
        }
        if (refused) return *refused;
    }
    // Help wins over usage, and usage over version, in whatever order they were typed. All three
    // skip script_command, so "--help --log" shows the help although --log alone would be refused.
    if (help) return {CommandLineRequest::ShowHelp, {}, {}};
    if (usage) return {CommandLineRequest::ShowUsage, {}, {}};
    if (version) return {CommandLineRequest::ShowVersion, {}, {}};
    return script_command(mode, mode_option, script_option, std::move(script));
}

std::string usage_text() {
#ifdef _WIN32
    return std::string(USAGE);
#else
    return std::string(USAGE) + std::string(SEE_MORE_POSIX);
#endif
}

// The order of the pieces matters: SCRIPT_HELP ends with its "Examples:" heading, so the
// conversion examples have to follow it directly, before MIDI_HELP starts the next section.
std::string help_text() {
    const std::string program(PROGRAM);
    std::string text = std::string(USAGE) + std::string(SCRIPT_HELP);
    // The result is fixed text and not computed: -100 + 8192 = 8092 = 63 x 128 + 28. It has to be
    // changed by hand if the text rows' layout changes.
    text += "  " + program + " --to-bytes -100          value  -100  MSB  63 0x3F  LSB  28 0x1C ...\n";
    text += "  " + program + " --param 1624 --format csv\n";
    text += "  " + program + " --batch values.txt --format json > values.jsonl\n";
    text += MIDI_HELP;
#ifndef _WIN32
    text += MIDI_HELP_POSIX;
#endif
    text += "Examples:\n";
    text += "  " + program + " --ports\n";
    text += "  " + program + " --send synth --nrpn 1624 --channel 3 -100\n";
    text += "  " + program + " --listen 0 --count 1\n";
#ifndef _WIN32
    text += SEE_MORE_POSIX;
#endif
    return text;
}

std::string version_text() { return "zandrel " + std::string(build::VERSION) + "\n"; }

// Nothing returned means that the caller should go on to the screens; a number is the exit status
// of a run that has been dealt with here. The conversion modes pass on the status of
// run_conversions or run_decode.
std::optional<int> answer_command_line(int argc, char** argv) {
    // Leaves out the program's name. With argc at 0 both ends are argv itself, which gives an
    // empty list instead of a range that starts past its end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CommandLine command_line = parse_command_line(arguments);
    switch (command_line.request) {
    case CommandLineRequest::RunScreens: return std::nullopt;
    case CommandLineRequest::ShowUsage: return write_answer(usage_text());
    case CommandLineRequest::ShowHelp: return write_answer(help_text());
    case CommandLineRequest::ShowVersion: return write_answer(version_text());
    case CommandLineRequest::Convert: return run_conversions(command_line.script);
    case CommandLineRequest::Decode: return run_decode(command_line.script);
    // Leaves the switch for the shared error exit below, where the message goes to standard error
    // so that redirected output holds no error text.
    case CommandLineRequest::UsageError: break;
    }
    std::fprintf(stderr, "%s\n", command_line.error.c_str());
    return EXIT_USAGE_ERROR;
}

}  // namespace zandrel
