// Asking a terminal where its cursor is: the request, and the wait for the answer.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "console/screen_model.hpp"

namespace zandrel {

// How an answer is looked for, by whoever reads the terminal.
struct CursorReportReader {
    // The report, once it has been read.
    std::function<std::optional<CursorPosition>()> take_answer;
    // Reads what the terminal sends within `wait`; false when nothing more can come (a hang-up, a
    // break, a failed read, or nothing at all within the wait).
    std::function<bool(std::chrono::milliseconds wait)> read_more;
};

// Sends the request (ESC [ 6 n) through `send_request`, which returns false when the terminal
// refuses it, and waits up to `timeout` for the answer: 0-based, or none.
std::optional<CursorPosition> ask_cursor_position(const std::function<bool()>& send_request,
                                                  std::chrono::milliseconds timeout,
                                                  const CursorReportReader& reader);

}  // namespace zandrel
