// libFuzzer target for the entry parsers: no entry crashes them, a number read is finite, and a
// decimal entry gives what the exact rational reference gives.
#include "base/number_parse.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reference/number_reference.hpp"

namespace {

using zandrel::NumberEntry;
using zandrel::reference::DecimalEntryResult;

constexpr std::size_t MAX_ENTRY_LENGTH = 255;

[[noreturn]] void fail(std::string_view entry, const char* what) {
    std::fprintf(stderr, "entry [%.*s]: %s\n", static_cast<int>(entry.size()), entry.data(), what);
    std::abort();
}

bool agrees(const NumberEntry& got, const DecimalEntryResult& want) {
    switch (want.status) {
    case DecimalEntryResult::Status::Ok:
        return got.status == NumberEntry::Status::Ok && std::signbit(got.value) == std::signbit(want.value) &&
               got.value == want.value;
    case DecimalEntryResult::Status::Overflow: return got.status == NumberEntry::Status::Overflow;
    case DecimalEntryResult::Status::RedoFromStart: return got.status == NumberEntry::Status::RedoFromStart;
    case DecimalEntryResult::Status::NotChecked: return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const NumberEntry got = zandrel::parse_number_entry(entry);
    if (got.status == NumberEntry::Status::Ok && !std::isfinite(got.value)) fail(entry, "not finite");
    const auto text = zandrel::parse_text_entry(entry);
    if (text && text->size() > entry.size()) fail(entry, "text longer than the entry");
    // The reference is cheap for the entries a prompt can hold.
    if (size <= MAX_ENTRY_LENGTH && !agrees(got, zandrel::reference::parse_decimal_entry_reference(entry))) {
        fail(entry, "differs from the exact reference");
    }
    return 0;
}
