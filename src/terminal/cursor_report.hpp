// Asking a terminal where its cursor is: the request, the wait for the answer, and the answer
// found among other bytes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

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

// Sends the request (terminal_sequence::REQUEST_CURSOR_POSITION) through `send_request`, which
// returns false when the terminal refuses it, and waits up to `timeout` for the answer: 0-based,
// or none.
std::optional<CursorPosition> ask_cursor_position(const std::function<bool()>& send_request,
                                                  std::chrono::milliseconds timeout,
                                                  const CursorReportReader& reader);

// Takes the first complete cursor position report out of `bytes`, read as the key decoder reads
// them with a report expected, and returns it 0-based; the other bytes stay in order.
std::optional<CursorPosition> take_cursor_report(std::string& bytes);

}  // namespace zandrel
