// How long a program of ours waits for the results file's lock, whichever program holds it: the
// record's opening and zandrel-command's deletion wait alike.
#pragma once

#include <chrono>

namespace zandrel {

inline constexpr std::chrono::milliseconds RESULTS_LOCK_WAIT{3000};

}  // namespace zandrel
