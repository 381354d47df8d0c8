// The one wait for a cursor position report, and the report taken out of the bytes around it.
#include "terminal/cursor_report.hpp"

#include "terminal/input_parser.hpp"
#include "terminal/sequence_meaning.hpp"
#include "terminal/sequences.hpp"

namespace zandrel {
namespace {

// Notes the first cursor report among the pieces of the byte machine, and where its bytes end.
class ReportFinder final : public InputHandler {
public:
    std::optional<CursorPosition> report;
    std::size_t length = 0;  // of the report's bytes, the introducer and final byte included

    void text(char32_t, bool) override {}
    void invalid_text(bool) override {}
    void escape() override {}
    void escaped_byte(std::uint8_t) override {}
    void mouse_report() override {}
    void sequence(const InputSequence& complete) override {
        if (report || complete.type != InputSequence::Type::Csi) return;
        const SequenceMeaning meaning = csi_meaning(complete.parameters, complete.final_byte, true);
        if (meaning.kind != SequenceMeaning::Kind::CursorReport) return;
        report = meaning.position;
        length = terminal_sequence::CSI.size() + complete.parameters.size() + 1;
    }
};

}  // namespace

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

std::optional<CursorPosition> take_cursor_report(std::string& bytes) {
    ReportFinder finder;
    InputParser parser(finder);
    const InputParser::Clock::time_point now{};  // all at once: nothing times out
    for (std::size_t end = 0; end < bytes.size(); ++end) {
        parser.feed(static_cast<std::uint8_t>(bytes[end]), now);
        if (!finder.report) continue;
        bytes.erase(end + 1 - finder.length, finder.length);
        return finder.report;
    }
    return std::nullopt;
}

}  // namespace zandrel
