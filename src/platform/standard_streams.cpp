// Buffered writes to a redirected standard output, and standard error's lines.
#include "platform/standard_streams.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace zandrel {

RedirectedOutput::RedirectedOutput(StreamWrite write_out) : write_out_(std::move(write_out)) {}

RedirectedOutput::~RedirectedOutput() {
    if (!refused_ && held_size_ != 0) write_out_({held_.data(), held_size_});
}

void RedirectedOutput::write(std::string_view bytes) {
    if (refused_) return;
    if (bytes.size() > held_.size() - held_size_) return write_joined(bytes);
    std::copy(bytes.begin(), bytes.end(), held_.begin() + static_cast<std::ptrdiff_t>(held_size_));
    held_size_ += bytes.size();
    if (held_size_ >= FLUSH_AT) flush();
}

// Longer than the room left: it goes out at once, behind what is held, as one piece. Out of line,
// so that the usual write sets up no frame for the text it joins.
[[gnu::noinline]] void RedirectedOutput::write_joined(std::string_view bytes) {
    std::string joined(held_.data(), held_size_);
    joined += bytes;
    held_size_ = 0;
    write_out(joined);
}

void RedirectedOutput::flush() {
    if (refused_ || held_size_ == 0) return;
    const std::size_t size = std::exchange(held_size_, 0);
    write_out({held_.data(), size});
}

void RedirectedOutput::write_out(std::string_view bytes) {
    refused_ = !write_out_(bytes);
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
