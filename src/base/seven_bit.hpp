// The 7-bit bytes a device takes: a signed value's Data Entry MSB and LSB, a parameter number's
// CC 99/98 bytes, and the way back, for whole numbers already within their ranges.
#pragma once

#include <cstdint>

namespace zandrel {

inline constexpr int LOWEST_VALUE = -8192;
inline constexpr int HIGHEST_VALUE = 8191;
inline constexpr int HIGHEST_DATA_BYTE = 127;
inline constexpr int HIGHEST_PARAMETER = 16383;

// Two bytes of 0..127 each, the MSB first as they go on the wire.
struct BytePair {
    std::uint8_t msb = 0;
    std::uint8_t lsb = 0;
    friend bool operator==(BytePair, BytePair) = default;
};

// The D screen's MSB and LSB of a value in LOWEST_VALUE..HIGHEST_VALUE, by the same arithmetic.
BytePair value_bytes(int value);
// The A screen's actual value of two bytes: MSB x 128 + LSB - 8192.
int pair_value(BytePair pair);

// A parameter number 0..HIGHEST_PARAMETER as its CC 99 (number / 128) and CC 98 (number % 128).
BytePair parameter_bytes(int number);
// The unsigned 14-bit number of two bytes, MSB x 128 + LSB: a parameter number, or a value + 8192.
int pair_number(BytePair pair);

}  // namespace zandrel
