// Redirected standard input and output on Windows: ReadFile and WriteFile on the standard handles.
#include "windows/standard_streams.hpp"

#include <thread>

#include "base/break_key.hpp"

namespace zandrel {
namespace {
constexpr unsigned char LF = LineEndFolding::LF;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

RedirectedHandleInput::RedirectedHandleInput(HANDLE input)
    : input_(input),
      pipe_(input != nullptr && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_PIPE) {
    at_end_ = input == nullptr || input == INVALID_HANDLE_VALUE;  // no standard input: an empty one
}

// A pipe is read only when it holds something, so the wait can give way to the break check.
bool RedirectedHandleInput::bytes_ready(std::chrono::milliseconds timeout) {
    if (!pipe_) return true;
    const bool unbounded = timeout == NO_TIMEOUT;
    const auto end =
        unbounded ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr))
            return true;  // ReadFile sees the end
        if (available > 0) return true;
        if (break_requested() || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(PIPE_POLL);
    }
}

bool RedirectedHandleInput::fill(std::chrono::milliseconds timeout) {
    if (begin_ < end_) return true;
    if (at_end_) return false;
    if (!bytes_ready(timeout)) return false;
    DWORD got = 0;
    const DWORD wanted = pipe_ ? 1 : static_cast<DWORD>(buffer_.size());  // nothing read ahead of a pipe
    if (!ReadFile(input_, buffer_.data(), wanted, &got, nullptr) || got == 0) {
        at_end_ = true;  // the end of a file, a closed pipe, or a read that fails
        return false;
    }
    begin_ = 0;
    end_ = got;
    return true;
}

bool RedirectedHandleInput::take_byte(unsigned char& byte) {
    for (;;) {
        if (begin_ == end_) return false;
        byte = buffer_[begin_++];
        if (line_ends_.makes_key(byte)) return true;
        if (!fill(std::chrono::milliseconds(0))) return false;
    }
}

InputEvent RedirectedHandleInput::next_key(std::chrono::milliseconds timeout) {
    unsigned char byte = 0;
    if (!fill(timeout) || !take_byte(byte)) {
        return {at_end_ ? InputEvent::Kind::EndOfInput : InputEvent::Kind::Timeout, {}};
    }
    const Key key = LineEndFolding::key_of(byte);
    line_begun_ = key.byte != LineEndFolding::CR;
    return {InputEvent::Kind::Key, key};
}

// A CR LF is one Enter: its LF must not reach the child as an empty reply.
void RedirectedHandleInput::take_line_feed_after_cr() {
    if (!line_ends_.after_cr()) return;
    line_ends_.forget_cr();
    if (begin_ == end_ && pipe_) {
        unsigned char next = 0;
        DWORD seen = 0;
        if (PeekNamedPipe(input_, &next, 1, &seen, nullptr, nullptr) && seen == 1 && next == LF)
            ReadFile(input_, &next, 1, &seen, nullptr);
        return;
    }
    if (fill(std::chrono::milliseconds(0)) && buffer_[begin_] == LF) ++begin_;
}

void RedirectedHandleInput::lend_input() {
    take_line_feed_after_cr();
    if (!pipe_ && begin_ < end_) {
        LARGE_INTEGER back{};
        back.QuadPart = -static_cast<LONGLONG>(end_ - begin_);
        SetFilePointerEx(input_, back, nullptr, FILE_CURRENT);
    }
    begin_ = end_ = 0;
    line_begun_ = false;
}

void RedirectedHandleInput::take_input_back() {
    // The child may have left the position anywhere, even before the end.
    begin_ = end_ = 0;
    at_end_ = input_ == nullptr || input_ == INVALID_HANDLE_VALUE;
    line_ends_.forget_cr();
    line_begun_ = false;
}

// Once a line has begun, a pipe's next byte counts as waiting, as a file's does: the look waits for
// it (or the end, or a break), so that characters are grouped as from a file whatever the timing.
bool RedirectedHandleInput::key_waiting() {
    if (begin_ < end_) return true;
    return fill(pipe_ && line_begun_ ? NO_TIMEOUT : std::chrono::milliseconds(0));
}

void RedirectedHandleOutput::write(std::string_view bytes) {
    pending_ += bytes;
    if (pending_.size() >= 4096) flush();
}

// A closed pipe or a full disk on standard output is not ours to report.
void RedirectedHandleOutput::flush() {
    std::string_view rest = pending_;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!WriteFile(output_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
            written == 0)
            break;
        rest.remove_prefix(written);
    }
    pending_.clear();
}

void StandardErrorReport::line(std::string_view what) const {
    if (!enabled_ || error_ == nullptr || error_ == INVALID_HANDLE_VALUE) return;
    const std::string text = "zandrel: " + std::string(what) + "\n";
    DWORD written = 0;
    WriteFile(error_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace zandrel
