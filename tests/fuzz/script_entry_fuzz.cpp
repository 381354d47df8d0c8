// libFuzzer target for the conversions for scripts: no entry crashes them; an entry accepted
// gives bytes of 0..127 that convert back to its number; and the same bytes as a MIDI stream and
// as hex text give whole messages only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/conversion_rows.hpp"
#include "base/midi_stream.hpp"
#include "base/nrpn_wire.hpp"

namespace {

// The entry is a view with no terminating null, so its length goes in as the precision. The abort
// is what makes libFuzzer count the input as a failure and keep it.
[[noreturn]] void fail(std::string_view entry, const char* what) {
    std::fprintf(stderr, "entry [%.*s]: %s\n", static_cast<int>(entry.size()), entry.data(), what);
    std::abort();
}

void check_entry(std::string_view entry) {
    using enum zandrel::ConversionMode;
    for (const zandrel::ConversionMode mode : {Any, ToBytes, ToValue, Parameter}) {
        const zandrel::ConvertedEntry converted = zandrel::convert_entry(mode, entry);
        if (!converted.conversion) {
            if (converted.refusal.empty()) fail(entry, "refused without a reason");
            continue;
        }
        const zandrel::Conversion& c = *converted.conversion;
        if (c.pair.msb > 127 || c.pair.lsb > 127) fail(entry, "a byte above 127");
        // The way back depends on the kind of row: a parameter's pair is read by pair_number, a
        // value's by pair_value.
        const int back = c.parameter ? zandrel::pair_number(c.pair) : zandrel::pair_value(c.pair);
        if (back != c.number) fail(entry, "the bytes do not carry the number");
        if (c.parameter != (mode == Parameter)) fail(entry, "a row of the other kind");
    }
}

// One stream and one receiver take the whole input, so state left by earlier bytes meets the later
// ones. A byte that completes no message yields nothing and is skipped.
void check_stream(const std::uint8_t* data, std::size_t size) {
    zandrel::MidiStream stream;
    zandrel::NrpnReceiver receiver;
    for (std::size_t i = 0; i < size; ++i) {
        const auto message = stream.feed(data[i]);
        if (!message) continue;
        // The empty test has to come first, since the last test reads byte 0. A whole message here
        // is one to three bytes, the first a status byte with its top bit set.
        if (message->empty() || message->size() > 3 || !((*message)[0] & 0x80)) fail({}, "not a whole message");
        if (const auto setting = receiver.feed(*message)) {
            if (setting->data_msb > 127 || setting->data_lsb > 127) fail({}, "a received byte above 127");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The length limit holds for the entry check alone; the stream and hex checks below take input
    // of whatever size.
    if (size <= 255) check_entry(text);
    check_stream(data, size);
    const zandrel::HexLine hex = zandrel::hex_line_bytes(text);
    check_stream(hex.bytes.data(), hex.bytes.size());
    return 0;
}
