// The two conversions between an NRPN actual value and its Data Entry MSB and LSB.
#pragma once

namespace zandrel {

// Added to the actual value to get the unsigned 14-bit data; subtracted on the way back.
inline constexpr float NRPN_VALUE_OFFSET = 8192.0F;
// Weight of the MSB; divisor for the LSB.
inline constexpr float DATA_ENTRY_RADIX = 128.0F;

struct DataEntry {
    float msb;
    float lsb;
};

// Each step is one correctly rounded single-precision operation; no range is enforced on the
// value. Raises "Overflow" when the sum value + 8192, rounded to the nearest integer, does not fit
// in a signed 32-bit integer. Tiny (subnormal) values are carried through like any other.
DataEntry value_to_data_entry(float value);

// value = MSB * 128 + LSB - 8192, one rounding per step; MSB and LSB are not limited to 0..127.
// Raises "Overflow" when MSB * 128 or that plus the LSB is beyond the single-precision range.
float data_entry_to_value(float msb, float lsb);

}  // namespace zandrel
