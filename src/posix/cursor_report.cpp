// The one wait for a cursor position report, until the answer or the deadline.
#include "posix/cursor_report.hpp"

namespace zandrel {

std::optional<CursorPosition> ask_cursor_position(const std::function<bool()>& send_request,
                                                  std::chrono::milliseconds timeout,
                                                  const CursorReportReader& reader) {
    if (!send_request()) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::optional<CursorPosition> report = reader.take_answer()) return report;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        if (!reader.read_more(std::chrono::ceil<std::chrono::milliseconds>(deadline - now)))
            return std::nullopt;
    }
}

}  // namespace zandrel
