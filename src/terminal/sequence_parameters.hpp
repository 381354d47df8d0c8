// The parameters of a complete CSI or SS3 sequence: fields separated by ';', sub-fields by ':'.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zandrel {

struct SequenceParameters {
    static constexpr int MAX_FIELDS = 6, MAX_SUBFIELDS = 4, MAX_VALUE = 1'000'000;

    struct Field {
        std::array<int, MAX_SUBFIELDS> sub{-1, -1, -1, -1};  // -1 is a missing value
        int count = 1;                                       // sub-fields present
    };

    std::uint8_t marker = 0;  // '<', '=', '>' or '?' before the parameters
    bool intermediate = false;
    bool malformed = false;
    std::array<Field, MAX_FIELDS> fields{};
    int count = 0;  // fields; 0 when there are no parameters

    // The value of a field's sub-field, `missing` when it is absent.
    int value(int field, int sub = 0, int missing = -1) const;
    int subfields(int field) const;
};

// Takes apart the bytes between the introducer and the final byte. Values stop at MAX_VALUE;
// fields and sub-fields past the maximum are dropped.
SequenceParameters parse_parameters(std::span<const std::uint8_t> bytes);

}  // namespace zandrel
