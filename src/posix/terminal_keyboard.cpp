// Reading the terminal's keyboard: wait, read what is there, decode, hand out keys in order.
#include "posix/terminal_keyboard.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/break_key.hpp"
#include "posix/wake_signal.hpp"
#include "posix_calls/system_calls.hpp"
#include "terminal/cursor_report.hpp"
#include "terminal/sequences.hpp"

namespace zandrel {
namespace {

constexpr std::size_t READ_CHUNK = 1024;
// Reads in one go when taking what is readable now; more waits for the next look.
constexpr int MAX_READS_AT_ONCE = 256;

}  // namespace

InputEvent TerminalKeyboard::next_key(std::chrono::milliseconds timeout) {
    const bool break_pending = break_requested();
    std::optional<Clock::time_point> end;
    if (timeout != NO_TIMEOUT) end = Clock::now() + timeout;
    for (;;) {
        // An expired decoder deadline is settled before the queue is looked at, so a lone Esc
        // whose time has run out can be handed out in this same pass.
        advance_decoder();
        if (std::optional<Key> key = decoder_.take_key()) return {InputEvent::Kind::Key, *key};
        // Checked after the queue, so keys read before a hang-up are still delivered one per call
        // before the end is reported.
        if (at_end_) return {InputEvent::Kind::EndOfInput, {}};
        if (!break_pending && break_requested()) return {InputEvent::Kind::Timeout, {}};
        // The sleep lasts to the earlier of two moments. With the caller's end 500 ms away and the
        // decoder's deadline 50 ms away, it waits 50 ms, gets Nothing, and goes round again
        // because the caller's end is not reached.
        std::optional<Clock::time_point> until = end;
        if (std::optional<Clock::time_point> due = decoder_.deadline())
            until = until ? std::min(*until, *due) : *due;
        const ReadResult result = read_input(wait_until(until));
        const bool over = result == ReadResult::Interrupted ||
                          (result == ReadResult::Nothing && end && Clock::now() >= *end);
        if (!over) continue;
        // The decoder's deadline may have passed during that last wait; a key it completes wins
        // over the Timeout.
        advance_decoder();
        if (std::optional<Key> key = decoder_.take_key()) return {InputEvent::Kind::Key, *key};
        return {InputEvent::Kind::Timeout, {}};
    }
}

bool TerminalKeyboard::key_waiting() {
    if (decoder_.has_key()) return true;
    const Clock::time_point now = Clock::now();
    // With the terminal seen empty at 0 µs, a call at 400 µs answers from the decoder alone and
    // one at 1000 µs reads again.
    if (!seen_empty_ || now - *seen_empty_ >= LOOK_LASTS) read_available();
    advance_decoder();
    return decoder_.has_key() || decoder_.mid_sequence();
}

void TerminalKeyboard::discard_type_ahead() {
    if (!at_end_) ::tcflush(fd_, TCIFLUSH);
    // Input can keep arriving after the flush, so the reads are bounded. Each chunk still passes
    // through feed, so a break among the dropped bytes is requested all the same.
    for (int i = 0; i < MAX_READS_AT_ONCE; ++i) {
        decoder_.discard_input();
        if (read_input(0) != ReadResult::Data) break;
    }
    // Needed when the loop stops at its limit: the last chunk read has not been dropped yet.
    decoder_.discard_input();
}

void TerminalKeyboard::feed_bytes(std::string_view bytes) {
    feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), Clock::now());
}

void TerminalKeyboard::advance_decoder() {
    if (decoder_.deadline()) decoder_.advance(Clock::now());
}

void TerminalKeyboard::poll_input() {
    read_available();
    advance_decoder();
}

std::optional<CursorPosition> TerminalKeyboard::request_cursor_position(int output_fd,
                                                                        std::chrono::milliseconds timeout) {
    decoder_.take_cursor_report();  // an old one answers nothing asked now
    if (at_end_) return std::nullopt;
    const bool break_pending = break_requested();
    const auto send_request = [&] {
        if (!write_all(output_fd, terminal_sequence::REQUEST_CURSOR_POSITION)) return false;
        // Set only once the request is written, and before any reading, so a failed write leaves
        // no report expected.
        decoder_.expect_cursor_report();
        return true;
    };
    const CursorReportReader reader{
        [this] { return decoder_.take_cursor_report(); },
        [&](std::chrono::milliseconds wait) {
            if (at_end_ || (!break_pending && break_requested())) return false;
            // The result can be ignored: a hang-up sets at_end_, which ends the wait at the next
            // call.
            read_input(static_cast<int>(wait.count()));  // a break wakes it
            advance_decoder();
            return true;
        },
    };
    return ask_cursor_position(send_request, timeout, reader);
}

TerminalKeyboard::~TerminalKeyboard() {
    if (reader_ >= 0) ::close(reader_);
}

TerminalKeyboard::ReadResult TerminalKeyboard::read_input(int wait) {
    if (at_end_) return ReadResult::End;
    unsigned char buffer[READ_CHUNK];
    ssize_t got = 0;
    // Made at the first wait without a timeout and kept until destruction; close-on-exec keeps it
    // out of programs started later.
    if (wait < 0 && reader_ < 0) reader_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    switch (wait < 0 ? read_until_woken(fd_, reader_, buffer, sizeof buffer, got)
                     : read_when_ready(fd_, wait, buffer, sizeof buffer, got)) {
    case InputWait::Readable: break;
    case InputWait::Nothing:
        if (wait == 0) seen_empty_ = Clock::now();
        return ReadResult::Nothing;
    case InputWait::Interrupted:
    case InputWait::Woken: return ReadResult::Interrupted;  // a break or a resize to look at
    case InputWait::Closed:
    case InputWait::Failed: mark_end(); return ReadResult::End;
    }
    if (got > 0) {
        const Clock::time_point now = Clock::now();
        // A read that did not fill the buffer took all there was.
        if (static_cast<std::size_t>(got) < sizeof buffer) {
            seen_empty_ = now;
        } else {
            // A full buffer may have left more behind, so key_waiting must look again at once.
            seen_empty_.reset();
        }
        feed(buffer, static_cast<std::size_t>(got), now);
        return ReadResult::Data;
    }
    // A descriptor in non-blocking mode with nothing to read is not a hang-up.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::Nothing;
    mark_end();  // end of file, or EIO: the terminal hung up
    return ReadResult::End;
}

void TerminalKeyboard::read_available() {
    // The queue is checked before each read, not within one, so a chunk of up to 1024 bytes can
    // carry it past the limit.
    for (int i = 0; i < MAX_READS_AT_ONCE && decoder_.queued_keys() < MAX_QUEUED_KEYS; ++i) {
        if (read_input(0) != ReadResult::Data) break;
    }
}

void TerminalKeyboard::feed(const unsigned char* bytes, std::size_t count, Clock::time_point now) {
    for (std::size_t i = 0; i < count; ++i) decoder_.feed(bytes[i], now);
    if (decoder_.take_break()) request_break();
    // Without a listener the report is left in the decoder for take_keyboard_flags_report.
    if (protocol_listener_ && decoder_.take_keyboard_flags_report()) protocol_listener_();
}

// What was unfinished when the input ended is completed (a last lone Esc is still a key).
void TerminalKeyboard::mark_end() {
    at_end_ = true;
    decoder_.flush();
}

int TerminalKeyboard::wait_until(std::optional<Clock::time_point> end) const {
    if (!end) return -1;
    const Clock::time_point now = Clock::now();
    if (*end <= now) return 0;
    // Rounded up, since 0.4 ms cut to 0 would make next_key spin without sleeping until the end
    // came.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - now).count();
    // Capped to what an int holds; a wait cut short this way only sends next_key round its loop
    // again.
    return static_cast<int>(std::min<decltype(left)>(left, std::numeric_limits<int>::max()));
}

}  // namespace zandrel
