// The MIDI options read word by word, refused before anything is sent, and the modes run.
#include "main/midi_command_line.hpp"

#include <cctype>
#include <climits>
#include <cstdio>

#include "base/whole_entry.hpp"
#include "main/command_line.hpp"
#include "platform/midi_modes.hpp"

namespace zandrel {
namespace {

#ifdef _WIN32
// Turns the command line's words into a MIDI command and carries it out. The words are first
// scanned for a mode; only when one is named does Reader go through them, gathering options into
// one command and checking at the end that they fit together. A command comes out only when there
// is neither an error nor a request for help; otherwise answer_midi_usage replies. A finished
// command goes either to run_midi_command, which maps the mode's outcome to an exit status, or to
// open_output_for_screens, which hands back an open port.
constexpr int BREAK_STATUS = static_cast<int>(0xC000013AU);
#else
constexpr int BREAK_STATUS = 130;
#endif

// The upper bound is INT_MAX because whole() returns an int, although the count is stored as a
// long.
constexpr WholeRange COUNT_RANGE{1, INT_MAX};
constexpr std::string_view SEE_HELP = "; see 'zandrel --help'";

// "-100" and "-&H10" are values, not options.
bool is_option(std::string_view word) {
    // A lone "-" is too short to be an option, so it is read as a value.
    if (word.size() < 2 || word.front() != '-') return false;
    // isdigit is undefined for a negative char, which a non-ASCII byte can be, hence the cast.
    const auto next = static_cast<unsigned char>(word[1]);
    return !(std::isdigit(next) || next == '.' || next == '&');
}

bool names_a_mode(std::string_view word) {
    return word == "--ports" || word == "--send" || word == "--listen";
}

// The words of one command line, read in order.
class Reader {
public:
    // Keeps a reference to the words, so the vector must outlive the Reader.
    explicit Reader(const std::vector<std::string_view>& words) : words_(words) {}

    MidiCommandLine read() {
        // Stops after the first word that fails. argument() also advances at_, so a word taken as
        // an option's argument is not read again here.
        for (; at_ < words_.size() && result_.error.empty(); ++at_) read_word(words_[at_]);
        // Waits until all the words are read, so options may come before or after their mode:
        // "--channel 2 --send PORT" is as good as the reverse.
        if (result_.error.empty()) check_combination();
        if (result_.error.empty() && !result_.usage) result_.command = command_;
        return result_;
    }

private:
    void read_word(std::string_view word) {
        if (options_ended_ || !is_option(word)) return read_value(word);
        if (word == "--") {
            options_ended_ = true;
        } else if (word == "--help" || word == "-h") {
            result_.usage = true;
        } else if (word == "--ports") {
            mode(MidiCommand::Mode::Ports);
        } else if (word == "--send" || word == "--listen") {
            mode(word == "--send" ? MidiCommand::Mode::Send : MidiCommand::Mode::Listen);
            // The mode is recorded before the port is taken, so for a second mode without a port
            // the error kept is the one about two modes.
            if (const auto port = argument(word)) command_.port = *port;
        } else if (word == "--nrpn") {
            send_option(word);
            if (const auto entry = argument(word)) read_parameter(*entry);
        } else if (word == "--channel") {
            send_option(word);
            if (const auto entry = argument(word))
                command_.address.channel = whole(word, *entry, CHANNEL_RANGE);
        } else if (word == "--msb-only") {
            send_option(word);
            command_.address.msb_only = true;
        } else if (word == "--no-null") {
            send_option(word);
            command_.null_after = false;
        } else if (word == "--count") {
            listen_option_ = true;
            if (const auto entry = argument(word)) command_.count = whole(word, *entry, COUNT_RANGE);
        } else if (word == "--midi-api") {
            if (const auto entry = argument(word)) read_api(*entry);
        } else {
            fail("unknown option '" + shown(word) + "'" + std::string(SEE_HELP));
        }
    }

    // Values are converted as they are read and keep their order on the command line. After "--"
    // even a word such as "-x" arrives here and is judged as a number.
    void read_value(std::string_view word) {
        const WholeEntry entry = read_whole_entry(word, VALUE_RANGE);
        if (entry.refusal) return fail(shown(word) + ": " + refusal_text(*entry.refusal, VALUE_RANGE));
        command_.values.push_back(value_bytes(entry.number));
    }

    // Accepts the parameter either as a pair, joined into one number by pair_number, or as a
    // single whole number checked against PARAMETER_RANGE.
    void read_parameter(std::string_view entry) {
        if (is_pair_entry(entry)) {
            const PairEntry pair = read_pair_entry(entry);
            if (pair.refusal) return fail("--nrpn " + shown(entry) + ": parameter " + refusal_text(pair));
            command_.address.parameter = pair_number(pair.pair);
            has_parameter_ = true;
            return;
        }
        command_.address.parameter = whole("--nrpn", entry, PARAMETER_RANGE);
        has_parameter_ = true;
    }

    void read_api(std::string_view entry) {
        if (entry == "alsa") {
            command_.api = MidiApi::AlsaSequencer;
        } else if (entry == "jack") {
            command_.api = MidiApi::Jack;
        } else {
            fail("--midi-api '" + shown(entry) + "': not alsa or jack");
        }
    }

    // Returns a number even after a refusal. That does no harm: fail() has set the error by then,
    // and read() hands out no command once there is one.
    int whole(std::string_view option, std::string_view entry, WholeRange range) {
        const WholeEntry read = read_whole_entry(entry, range);
        if (read.refusal)
            fail(std::string(option) + " " + shown(entry) + ": " + refusal_text(*read.refusal, range));
        return read.number;
    }

    // The word after `option`, which it needs.
    std::optional<std::string_view> argument(std::string_view option) {
        // The next word is taken whatever it looks like, so "--send --listen" names a port
        // "--listen" and not a second mode.
        if (at_ + 1 < words_.size()) return words_[++at_];
        fail(std::string(option) + " needs an argument" + std::string(SEE_HELP));
        return std::nullopt;
    }

    void mode(MidiCommand::Mode mode) {
        // Counts mode words, not different modes, so giving --send twice is refused as well.
        if (modes_++ > 0) fail("give one of --ports, --send and --listen" + std::string(SEE_HELP));
        command_.mode = mode;
    }

    void send_option(std::string_view option) {
        // Keeps only the first one, which check_combination names if the mode turns out not to be
        // Send.
        if (first_send_option_.empty()) first_send_option_ = option;
    }

    // Relies on the mode, which is final only after the last word. The branches are exclusive, so
    // one fault is told: "--ports --channel 1 5" complains of --channel, not of the value 5.
    void check_combination() {
        const bool sends = command_.mode == MidiCommand::Mode::Send;
        if (!first_send_option_.empty() && !sends) {
            fail(first_send_option_ + " goes with --send" + std::string(SEE_HELP));
        } else if (listen_option_ && command_.mode != MidiCommand::Mode::Listen) {
            fail("--count goes with --listen" + std::string(SEE_HELP));
        } else if (sends && !has_parameter_) {
            fail("--send needs --nrpn PARAM" + std::string(SEE_HELP));
        } else if (!sends && !command_.values.empty()) {
            fail("a value goes with --send" + std::string(SEE_HELP));
        }
    }

    void fail(std::string what) {
        // The first error wins; later calls for the same word leave it alone.
        if (result_.error.empty()) result_.error = "zandrel: " + std::move(what);
    }

    const std::vector<std::string_view>& words_;
    std::size_t at_ = 0;
    MidiCommandLine result_;
    MidiCommand command_;
    int modes_ = 0;
    bool options_ended_ = false;
    bool has_parameter_ = false;
    bool listen_option_ = false;
    std::string first_send_option_;
};

// Flushes on each call, so a reader at the other end of a pipe gets the bytes at once, and a write
// error hidden by buffering shows up as false here.
bool write_to(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
}

int exit_status(MidiEnd end) {
    switch (end) {
    case MidiEnd::Done: return 0;
    case MidiEnd::Failed: return 1;
    case MidiEnd::Break: return BREAK_STATUS;
    }
    // Reached only by a value outside the three enumerators, which counts as a failure.
    return 1;
}

MidiStreams standard_streams() {
    return {[](std::string_view bytes) { return write_to(stdout, bytes); },
            [](std::string_view bytes) { return write_to(stderr, bytes); }};
}

}  // namespace

std::optional<MidiCommandLine> parse_midi_command_line(const std::vector<std::string_view>& arguments) {
    bool midi = false;
    for (const std::string_view word : arguments) {
        // Words after "--" are not options, so "-- --send" names no mode and gives nullopt; main
        // then passes the words to answer_command_line.
        if (word == "--") break;
        midi = midi || names_a_mode(word);
    }
    if (!midi) return std::nullopt;
    return Reader(arguments).read();
}

int answer_midi_usage(const MidiCommandLine& command_line, char* program_name) {
    // Help wins when both are set: "--help --send PORT" also fails the check for --nrpn, yet shows
    // the help text.
    if (!command_line.usage) {
        write_to(stderr, command_line.error + "\n");
        return EXIT_USAGE_ERROR;
    }
    // A writable array, because argv's elements are char* and a string literal cannot stand in for
    // one.
    char help[] = "--help";
    char* help_only[] = {program_name, help};
    return answer_command_line(2, help_only).value_or(0);
}

// Sets up no break handling, unlike run_midi_command, since the screens run afterwards.
std::unique_ptr<MidiOutput> open_output_for_screens(const MidiCommand& command) {
    const MidiStreams streams = standard_streams();
    MidiSystemOpening opening = open_midi_system(command.api);
    if (!opening.system) {
        streams.err("zandrel: " + opening.failure + "\n");
        return nullptr;
    }
    return open_named_output(*opening.system, command.port, streams);
}

int run_midi_command(const MidiCommand& command) {
    const MidiStreams streams = standard_streams();
    catch_break_without_screens();
    MidiSystemOpening opening = open_midi_system(command.api);
    if (!opening.system) {
        streams.err("zandrel: " + opening.failure + "\n");
        return 1;
    }
    // The system stays owned by `opening`, which lives to the end of the function. The output
    // below is declared later and so is destroyed first.
    MidiSystem& system = *opening.system;
    switch (command.mode) {
    case MidiCommand::Mode::Ports: return exit_status(list_ports(system, streams));
    case MidiCommand::Mode::Listen: return exit_status(listen(system, command.port, command.count, streams));
    // Sending needs an open output first, so it carries on below the switch. main brings Send here
    // only with at least one value.
    case MidiCommand::Mode::Send: break;
    }
    const std::unique_ptr<MidiOutput> output = open_named_output(system, command.port, streams);
    if (!output) return 1;
    return exit_status(send_values(*output, command.address, command.values, command.null_after, streams));
}

}  // namespace zandrel
