// Taking a sequence's parameter bytes apart into fields and sub-fields.
#include "terminal/sequence_parameters.hpp"

#include <algorithm>

#include "base/to_index.hpp"

namespace zandrel {
namespace {

using Parameters = SequenceParameters;

// Splits parameter bytes into numbered fields in one pass and answers queries about them.
// parse_parameters tracks the current field and sub-field and hands digits to add_digit, which
// drops those past the limits; value and subfields then read the result. For "1;5" the count
// reaches 2, with 1 in field 0 and 5 in field 1.
void add_digit(Parameters& params, int field, int sub, std::uint8_t digit) {
    if (field >= Parameters::MAX_FIELDS || sub >= Parameters::MAX_SUBFIELDS) return;
    int& v = params.fields[to_index(field)].sub[to_index(sub)];
    // Capping at every digit keeps the product within int: at most 1,000,000 * 10 + 9.
    v = std::min(Parameters::MAX_VALUE, (v < 0 ? 0 : v) * 10 + (digit - '0'));
}

}  // namespace

int SequenceParameters::value(int field, int sub, int missing) const {
    if (field >= count || field >= MAX_FIELDS || sub >= MAX_SUBFIELDS) return missing;
    const int v = fields[to_index(field)].sub[to_index(sub)];
    return v < 0 ? missing : v;
}

int SequenceParameters::subfields(int field) const {
    return field < count && field < MAX_FIELDS ? fields[to_index(field)].count : 0;
}

SequenceParameters parse_parameters(std::span<const std::uint8_t> bytes) {
    Parameters params;
    std::size_t i = 0;
    if (!bytes.empty() && bytes[0] >= '<' && bytes[0] <= '?') params.marker = bytes[i++];
    int field = 0, sub = 0;
    for (; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x20 && b <= 0x2F) {
            params.intermediate = true;
            continue;
        }
        params.count = std::max(params.count, std::min(field + 1, Parameters::MAX_FIELDS));
        if (b >= '0' && b <= '9') {
            add_digit(params, field, sub, b);
        } else if (b == ':') {
            ++sub;
            // The count may reach one past MAX_SUBFIELDS, so dropped sub-fields still show.
            if (field < Parameters::MAX_FIELDS)
                params.fields[to_index(field)].count = std::min(sub + 1, Parameters::MAX_SUBFIELDS + 1);
        } else if (b == ';') {
            ++field;
            sub = 0;
            // Counting at the ';' makes an empty last field present: "1;" has two fields, the
            // second without a value.
            params.count = std::min(field + 1, Parameters::MAX_FIELDS);
        } else {
            params.malformed = true;  // a marker byte in the middle
        }
    }
    return params;
}

}  // namespace zandrel
