// Buffered writes to a redirected standard output, and standard error's lines.
#include "platform/standard_streams.hpp"

#include <utility>

namespace zandrel {
namespace {

constexpr std::size_t FLUSH_AT = 4096;

}  // namespace

RedirectedOutput::RedirectedOutput(StreamWrite write_out) : write_out_(std::move(write_out)) {}

RedirectedOutput::~RedirectedOutput() {
    if (!refused_ && !pending_.empty()) write_out_(pending_);
}

void RedirectedOutput::write(std::string_view bytes) {
    if (refused_) return;
    pending_ += bytes;
    if (pending_.size() >= FLUSH_AT) flush();
}

void RedirectedOutput::flush() {
    if (refused_ || pending_.empty()) return;
    refused_ = !write_out_(pending_);
    pending_.clear();
    if (refused_) throw StandardOutputRefused();
}

StandardErrorReport::StandardErrorReport(bool enabled, StreamWrite write_out, std::string_view line_end)
    : enabled_(enabled), write_out_(std::move(write_out)), line_end_(line_end) {}

void StandardErrorReport::line(std::string_view what) const {
    if (!enabled_) return;
    std::string text = "zandrel: ";
    text += what;
    text += line_end_;
    write_out_(text);  // nobody is left to tell when standard error refuses
}

}  // namespace zandrel
