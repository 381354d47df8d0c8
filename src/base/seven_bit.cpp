// The 7-bit bytes of values and parameter numbers, the values through the screens' own arithmetic.
#include "base/seven_bit.hpp"

#include "base/value_arithmetic.hpp"

namespace zandrel {
namespace {

constexpr int RADIX = 128;

std::uint8_t data_byte(float byte) { return static_cast<std::uint8_t>(byte); }

}  // namespace

BytePair value_bytes(int value) {
    const DataEntry bytes = value_to_data_entry(static_cast<float>(value));
    return {data_byte(bytes.msb), data_byte(bytes.lsb)};
}

int pair_value(BytePair pair) {
    return static_cast<int>(data_entry_to_value(static_cast<float>(pair.msb), static_cast<float>(pair.lsb)));
}

BytePair parameter_bytes(int number) {
    return {static_cast<std::uint8_t>(number / RADIX), static_cast<std::uint8_t>(number % RADIX)};
}

int pair_number(BytePair pair) { return pair.msb * RADIX + pair.lsb; }

}  // namespace zandrel
