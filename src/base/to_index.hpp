// A non-negative int as a container index, for the rows, columns, bytes and signal numbers that
// the code counts in int.
#pragma once

#include <cstddef>

namespace zandrel {

constexpr std::size_t to_index(int value) noexcept { return static_cast<std::size_t>(value); }

}  // namespace zandrel
