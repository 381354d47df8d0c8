// The conversions for scripts, through the C library's streams and a fixed buffer each way, so
// that a batch of any length takes the same memory.
#include "main/script_run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/line_reader.hpp"
#include "base/midi_stream.hpp"
#include "base/nrpn_wire.hpp"
#include "base/record_text.hpp"
#include "base/run_time_error.hpp"
#include "main/lost_record.hpp"
#include "platform/platform.hpp"
#include "platform/record_file.hpp"
#include "screens/results_log.hpp"

namespace zandrel {
namespace {

// Rows are written out once this much is held.
constexpr std::size_t OUTPUT_CHUNK = 65536;
// A refused entry is shown up to this many characters.
constexpr std::size_t SHOWN_ENTRY = 60;

constexpr std::string_view BLANKS = " \t";
// The bytes that tell hex text from binary MIDI.
constexpr std::size_t LOOKED_AT_FOR_TEXT = 4096;

std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(BLANKS);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(BLANKS) - start + 1);
}

// The entry as a terminal may show it: control bytes as "?", a long one cut.
std::string shown_entry(std::string_view entry) {
    std::string text;
    for (const char c : entry.substr(0, SHOWN_ENTRY)) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (entry.size() > SHOWN_ENTRY) text += "...";
    return text;
}

// A script run's output: rows on standard output through a buffer of fixed size, a refusal's or
// a failure's line on standard error after the rows before it.
class ScriptOutput {
public:
    ScriptOutput() { out_.reserve(OUTPUT_CHUNK + LONGEST_ROW); }

    std::string& rows() { return out_; }
    void rows_added() {
        if (out_.size() >= OUTPUT_CHUNK) flush();
    }

    // `where` is "line N: " in a batch, empty for the command line's words.
    void refuse(std::string_view where, std::string_view entry, std::string_view reason) {
        flush();
        std::fprintf(stderr, "zandrel: %.*s%s: %.*s\n", static_cast<int>(where.size()), where.data(),
                     shown_entry(trimmed(entry)).c_str(), static_cast<int>(reason.size()), reason.data());
        failed_ = true;
    }

    void fail(const std::string& line) {
        flush();
        std::fprintf(stderr, "zandrel: %s\n", line.c_str());
        failed_ = true;
    }

    // The exit status: 1 when anything was refused or failed, or the rows were not all written.
    int finish() {
        flush();
        if (std::fflush(stdout) != 0 && !output_failed_) report_output_failure();
        return failed_ || output_failed_ ? 1 : 0;
    }

private:
    static constexpr std::size_t LONGEST_ROW = 256;

    void flush() {
        if (!out_.empty() && !output_failed_) {
            errno = 0;
            if (std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) report_output_failure();
        }
        out_.clear();
    }

    void report_output_failure() {
        output_failed_ = true;
        std::fprintf(stderr, "zandrel: cannot write to standard output: %s\n", std::strerror(errno));
    }

    std::string out_;
    bool failed_ = false;
    bool output_failed_ = false;
};

// The conversions of one run, with their records when asked.
class Conversions {
public:
    Conversions(const ScriptRequest& request, ScriptOutput& output) : request_(request), output_(output) {
        if (request.log) {
            store_ = std::make_unique<DiskResultsStore>();
            log_ = std::make_unique<ResultsLog>(*store_);
        }
        output_.rows() += row_header(request.format, request.mode);
    }

    void convert(std::string_view where, std::string_view entry) {
        const ConvertedEntry converted = convert_entry(request_.mode, entry);
        if (!converted.conversion) return output_.refuse(where, entry, converted.refusal);
        append_row(output_.rows(), request_.format, *converted.conversion);
        if (log_) log(*converted.conversion);
        output_.rows_added();
    }

private:
    // The screens' record, written out and closed at once: the same lock and the same durability.
    void log(const Conversion& c) {
        try {
            RecordBuffer buffer;  // written before it is read
            log_->append_record(
                write_record_text(static_cast<float>(c.number), c.pair.msb, c.pair.lsb, buffer));
            log_->close_all();
        } catch (const RunTimeError& error) {
            output_.fail(lost_record_report(error));
        }
    }

    const ScriptRequest& request_;
    ScriptOutput& output_;
    std::unique_ptr<ResultsStore> store_;
    std::unique_ptr<ResultsLog> log_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The input of a batch or a decoding: FILE, or standard input when none is named.
class ScriptInput {
public:
    ScriptInput(std::string_view input, ScriptOutput& output)
        : name_(input.empty() ? "standard input" : std::string(input)) {
        if (input.empty()) {
            file_ = stdin;
            return;
        }
        errno = 0;
        opened_.reset(std::fopen(name_.c_str(), "rb"));
        file_ = opened_.get();
        if (!file_) output.fail(name_ + ": cannot open: " + std::strerror(errno));
    }

    bool is_open() const { return file_ != nullptr; }
    const std::string& name() const { return name_; }

    // The bytes looked at before the input's kind was chosen come first.
    void put_back(std::string bytes) { put_back_ = std::move(bytes); }

    std::ptrdiff_t read(char* buffer, std::size_t size) {
        if (!put_back_.empty()) {
            const std::size_t n = std::min(size, put_back_.size());
            std::memcpy(buffer, put_back_.data(), n);
            put_back_.erase(0, n);
            return static_cast<std::ptrdiff_t>(n);
        }
        const std::size_t got = std::fread(buffer, 1, size, file_);
        if (got == 0 && std::ferror(file_)) return -1;
        return static_cast<std::ptrdiff_t>(got);
    }

    LineReader lines() {
        return LineReader([this](char* buffer, std::size_t size) { return read(buffer, size); });
    }

    // After the lines: UTF-16 text and a failed read, each one line on standard error.
    void report(const LineReader& lines, ScriptOutput& output) const {
        if (lines.utf16()) output.fail(name_ + ": UTF-16 text cannot be read; save it as UTF-8 or ASCII");
        if (lines.read_failed()) output.fail(name_ + ": cannot read: " + std::strerror(errno));
    }

private:
    std::string name_;
    std::unique_ptr<std::FILE, FileCloser> opened_;
    std::FILE* file_ = nullptr;
    std::string put_back_;
};

std::string line_place(std::size_t number) { return "line " + std::to_string(number) + ": "; }

void run_batch(Conversions& conversions, ScriptOutput& output, std::string_view name) {
    ScriptInput input(name, output);
    if (!input.is_open()) return;
    LineReader lines = input.lines();
    std::size_t number = 0;
    while (const std::optional<std::string_view> line = lines.next_line()) {
        ++number;
        const std::string_view entry = trimmed(*line);
        if (entry.empty() || entry.front() == '#') continue;
        conversions.convert(line_place(number), entry);
    }
    input.report(lines, output);
}

// What the decoder makes of the bytes: a row for each value the receiver reads.
class Decoder {
public:
    Decoder(RowFormat format, ScriptOutput& output) : format_(format), output_(output) {
        output_.rows() += setting_header(format);
    }

    void take(std::uint8_t byte) {
        const std::optional<std::span<const std::uint8_t>> message = stream_.feed(byte);
        if (!message) return;
        if (const std::optional<ReceivedSetting> setting = receiver_.feed(*message)) {
            append_setting_row(output_.rows(), format_, *setting);
            output_.rows_added();
        }
    }

private:
    RowFormat format_;
    ScriptOutput& output_;
    MidiStream stream_;
    NrpnReceiver receiver_;
};

void decode_hex_text(ScriptInput& input, Decoder& decoder, ScriptOutput& output) {
    LineReader lines = input.lines();
    std::size_t number = 0;
    while (const std::optional<std::string_view> line = lines.next_line()) {
        ++number;
        const HexLine hex = hex_line_bytes(*line);
        if (hex.bad_word) {  // the line is refused whole: no byte of it is guessed at
            output.refuse(line_place(number), *hex.bad_word, "not a hex byte");
            continue;
        }
        for (const std::uint8_t byte : hex.bytes) decoder.take(byte);
    }
    input.report(lines, output);
}

void decode_binary(ScriptInput& input, Decoder& decoder, ScriptOutput& output) {
    std::vector<char> buffer(LineReader::BUFFER_SIZE);
    for (;;) {
        const std::ptrdiff_t got = input.read(buffer.data(), buffer.size());
        if (got < 0) output.fail(input.name() + ": cannot read: " + std::strerror(errno));
        if (got <= 0) return;
        for (std::ptrdiff_t i = 0; i < got; ++i)
            decoder.take(static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i)]));
    }
}

// Hex text or binary, told by the first bytes: text is printable ASCII and line ends (after a
// UTF-8 byte order mark, if any); UTF-16 text is refused.
void run_decode(const ScriptRequest& request, ScriptOutput& output) {
    ScriptInput input(request.input, output);
    if (!input.is_open()) return;
    std::string first(LOOKED_AT_FOR_TEXT, '\0');
    std::size_t have = 0;
    while (have < first.size()) {
        const std::ptrdiff_t got = input.read(first.data() + have, first.size() - have);
        if (got < 0) return output.fail(input.name() + ": cannot read: " + std::strerror(errno));
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    first.resize(have);
    const TextStart start = text_start(first);
    const bool text = start != TextStart::Plain || looks_like_hex_text(first);
    input.put_back(std::move(first));
    Decoder decoder(request.format, output);
    if (text) {
        decode_hex_text(input, decoder, output);
    } else {
        decode_binary(input, decoder, output);
    }
}

}  // namespace

int run_conversions(const ScriptRequest& request) {
    prepare_script_streams();
    ScriptOutput output;
    Conversions conversions(request, output);
    if (request.batch) {
        run_batch(conversions, output, request.input);
    } else {
        for (const std::string_view entry : request.entries) conversions.convert({}, entry);
    }
    return output.finish();
}

int run_decode(const ScriptRequest& request) {
    prepare_script_streams();
    ScriptOutput output;
    run_decode(request, output);
    return output.finish();
}

}  // namespace zandrel
