// The terminal device: settings, size checks, the write loop, the cursor report and the hand-over.
#include "posix/terminal_display.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "posix/wake_signal.hpp"
#include "posix_calls/system_calls.hpp"
#include "terminal/cursor_report.hpp"

namespace zandrel {
namespace {

// Draws screen models on a terminal and lends that terminal to other programs in between. A frame
// passes a size check, is rendered to bytes and sent, after which the sequence that would leave
// the terminal tidy is published to a listener. A resize only raises this flag and wakes the
// waiters; the next size check lowers it and chooses between the frame and a notice. Releasing
// gives back the user's settings, reclaiming restores the program's and asks where the cursor was
// left, and a guard object pairs the two.
std::atomic<bool> terminal_resized{false};
// A lock-free atomic can be stored to from a signal handler without the risk of waiting on a lock
// the interrupted code holds.
static_assert(std::atomic<bool>::is_always_lock_free);

bool same_device(int a, int b) {
    struct stat first {
    }, second{};
    if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
    // The device numbers differ when one descriptor was opened through the alias, so the sessions
    // are compared too. The check for a negative result keeps two failed calls, both -1, from
    // passing as a match.
    return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) &&
           (first.st_rdev == second.st_rdev || (tcgetsid(a) >= 0 && tcgetsid(a) == tcgetsid(b)));  // /dev/tty
}

termios keyboard_settings(termios settings) {
    // With ICRNL off, Enter stays a CR (13) and is distinct from LF (10); with IXON off, Ctrl+S
    // arrives as a byte.
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// Keys typed there are not read, so they must not echo; Ctrl+C keeps sending SIGINT.
termios display_settings(termios settings) {
    // Without this, a Ctrl+S typed there would stop the screen's output.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

bool apply(int fd, const termios& settings) noexcept {
    return retry_on_interrupt([&] { return tcsetattr(fd, TCSANOW, &settings); }) == 0;
}

}  // namespace

TerminalModes::TerminalModes(int keyboard_fd, int display_fd) {
    termios settings{};
    if (keyboard_fd >= 0 && tcgetattr(keyboard_fd, &settings) == 0)
        saved_.push_back({keyboard_fd, settings, keyboard_settings(settings)});
    // One terminal gets one entry. With a second, the display settings would be applied after the
    // keyboard's and turn signals and CR translation back on as the user had them.
    display_is_keyboard_ = !saved_.empty() && display_fd >= 0 && same_device(keyboard_fd, display_fd);
    if (display_fd >= 0 && !display_is_keyboard_ && tcgetattr(display_fd, &settings) == 0)
        saved_.push_back({display_fd, settings, display_settings(settings)});
}

bool TerminalModes::enter_program_mode() const noexcept {
    bool ok = true;
    // The call stands before the && so that a failure on one terminal does not skip the next.
    for (const Saved& terminal : saved_) ok = apply(terminal.fd, terminal.program) && ok;
    return ok;
}

bool TerminalModes::enter_user_mode() const noexcept {
    bool ok = true;
    for (const Saved& terminal : saved_) ok = apply(terminal.fd, terminal.user) && ok;
    return ok;
}

void note_terminal_resized() noexcept {
    // Relaxed order is enough, since the flag carries no other data: the new size is asked from
    // the terminal itself.
    terminal_resized.store(true, std::memory_order_relaxed);
    wake_waiters();
}

namespace {

// The program's modes leave the output's settings as the user had them, so the mapping of a line
// feed read now holds for every frame.
bool maps_line_feed_to_return(int fd) {
    termios settings{};
    if (fd < 0 || tcgetattr(fd, &settings) != 0) return false;
    return (settings.c_oflag & OPOST) != 0 && (settings.c_oflag & ONLCR) != 0;
}

}  // namespace

TerminalDisplay::TerminalDisplay(int output_fd, int report_fd, const TerminalModes* modes)
    : output_fd_(output_fd), report_fd_(report_fd), modes_(modes) {
    renderer_.set_line_feed_returns(maps_line_feed_to_return(output_fd));
}

void TerminalDisplay::present(const ScreenModel& screen) {
    if (output_fd_ < 0 || terminal_too_small()) return;
    frame_.clear();
    renderer_.render(screen, frame_);
    send(frame_);
    publish_end_sequence_after_frame();
}

void TerminalDisplay::bell() { send(terminal_sequence::BELL); }

// This is more than a question: it may use up a pending resize and draw the notice.
bool TerminalDisplay::screen_hidden() { return output_fd_ >= 0 && terminal_too_small(); }

void TerminalDisplay::query_keyboard_protocol() {
    if (sent_) {
        send(terminal_sequence::QUERY_KEYBOARD_PROTOCOL);
    } else {
        held_ += terminal_sequence::QUERY_KEYBOARD_PROTOCOL;
    }
}

void TerminalDisplay::enable_keyboard_protocol() {
    // Pushed once only, because a single pop is sent on release and at the end.
    if (keyboard_protocol_ || output_fd_ < 0) return;
    keyboard_protocol_ = true;
    send(terminal_sequence::PUSH_KEYBOARD_PROTOCOL);
    publish_end_sequence();
}

void TerminalDisplay::release(const ScreenModel& screen) {
    present(screen);
    std::string bytes;
    // The flag stays set after the pop, so that reclaim() knows to push again.
    if (keyboard_protocol_) bytes += terminal_sequence::POP_KEYBOARD_PROTOCOL;
    renderer_.release(screen.cursor(), bytes);
    send(bytes);
    // The settings change last, after the closing bytes were written under the program's own.
    if (modes_) modes_->enter_user_mode();
}

void TerminalDisplay::reclaim(ScreenModel& screen) {
    // This must come before the cursor query: in line mode the answer would be held back until a
    // line end, and could be echoed on the screen.
    if (modes_) modes_->enter_program_mode();
    if (keyboard_protocol_) send(terminal_sequence::PUSH_KEYBOARD_PROTOCOL);
    send(terminal_sequence::HIDE_CURSOR);
    const std::optional<CursorPosition> cursor = output_fd_ < 0     ? std::nullopt
                                                 : cursor_reporter_ ? cursor_reporter_()
                                                                    : read_cursor_report();
    // Without a report the model keeps its cursor, while the renderer is told that the position is
    // unknown.
    if (cursor) screen.set_cursor(*cursor);
    renderer_.reclaim(cursor);
    // A child may have drawn over the notice: the next frame looks at the size afresh.
    if (notice_size_) {
        // Were the old size kept, a terminal still at, say, 60x20 would compare equal and the
        // notice would not be drawn again.
        notice_size_.reset();
        size_checked_ = false;
    }
}

void TerminalDisplay::set_glyph_encoding(const GlyphEncoding& encoding) {
    renderer_.set_glyph_encoding(encoding);
    publish_end_sequence();
}

void TerminalDisplay::set_cursor_shapes(const terminal_sequence::CursorShapes& shapes) {
    renderer_.set_cursor_shapes(shapes);
    publish_end_sequence();
}

// Negative descriptors and null pointers turn later calls into no-ops. The listener is dropped
// without a last call, and the terminal's settings are left as they are.
void TerminalDisplay::detach() {
    output_fd_ = report_fd_ = -1;
    modes_ = nullptr;
    end_listener_ = nullptr;
    cursor_reporter_ = nullptr;
}

std::string TerminalDisplay::take_pending_input() { return std::exchange(pending_input_, {}); }

std::string TerminalDisplay::end_sequence() const {
    std::string bytes;
    if (keyboard_protocol_) bytes += terminal_sequence::POP_KEYBOARD_PROTOCOL;
    if (!notice_size_) return bytes + renderer_.end_sequence();
    // The notice reset the scroll region and left the cursor behind its text.
    bytes += terminal_sequence::RESET_ATTRIBUTES;
    bytes += "\r\n";
    bytes += renderer_.cursor_shapes().terminal_default;
    bytes += terminal_sequence::SHOW_CURSOR;
    return bytes;
}

void TerminalDisplay::set_end_sequence_listener(std::function<void(std::string_view)> listener) {
    end_listener_ = std::move(listener);
    // A new listener gets the current sequence at once instead of at the next change.
    publish_end_sequence();
}

// Checks the size at the first frame and after every resize; draws the notice while it is too
// small and forgets the terminal's content, so that the next good frame repaints everything. A
// resize that left the size as it was changes nothing on the terminal, and nothing is sent.
bool TerminalDisplay::terminal_too_small() {
    // Reading and clearing are one step, so a resize that arrives just afterwards raises the flag
    // again for the next check.
    const bool resized = terminal_resized.exchange(false, std::memory_order_relaxed);
    if (size_checked_ && !resized) return notice_size_.has_value();
    size_checked_ = true;
    winsize size{};
    // A size of zero counts as unknown, and an unknown size is treated below as large enough.
    const bool size_known = ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    const std::optional<std::pair<int, int>> now =
        size_known ? std::optional<std::pair<int, int>>{{size.ws_col, size.ws_row}} : std::nullopt;
    // Compared before size_ is overwritten: going from 120x40 to 100x40 forces a full repaint, as
    // does a resize whose new size cannot be read.
    if (resized && (!now || now != size_)) renderer_.invalidate();
    size_ = now;
    if (!size_known || (size.ws_col >= SCREEN_COLUMNS && size.ws_row >= SCREEN_ROWS)) {
        notice_size_.reset();  // the notice left the renderer knowing nothing: it repaints
        return false;
    }
    if (notice_size_ != std::pair<int, int>{size.ws_col, size.ws_row}) show_notice(size.ws_col, size.ws_row);
    return true;
}

void TerminalDisplay::show_notice(int columns, int rows) {
    std::string bytes{terminal_sequence::HIDE_CURSOR};
    bytes += renderer_.ascii_set_sequence();
    // Attributes are reset before the erase, since many terminals fill erased cells with the
    // current background colour.
    bytes += terminal_sequence::RESET_ATTRIBUTES;
    bytes += terminal_sequence::RESET_REGION;
    bytes += terminal_sequence::ERASE_SCREEN;
    bytes += terminal_sequence::CURSOR_HOME;
    bytes += too_small_notice(columns, rows);
    send(bytes);
    renderer_.invalidate();
    // Set before publishing, because end_sequence() picks its form by whether a notice is up.
    notice_size_ = {columns, rows};
    publish_end_sequence();
}

// Waits up to the timeout for the terminal's answer; whatever else arrives meanwhile is kept.
std::optional<CursorPosition> TerminalDisplay::read_cursor_report() {
    if (report_fd_ < 0) return std::nullopt;
    std::string received;
    // The first function looks for a report in the bytes so far, the second waits for more. An
    // answer split over two reads is joined in `received`.
    const CursorReportReader reader{
        [&received] { return take_cursor_report(received); },
        [&](std::chrono::milliseconds wait) {
            pollfd input{report_fd_, POLLIN, 0};
            const int ready = poll(&input, 1, static_cast<int>(wait.count()));
            if (ready < 0 && errno == EINTR) return true;  // the wait is worked out afresh
            if (ready <= 0) return false;
            char buffer[256];
            const ssize_t got = retry_on_interrupt([&] { return ::read(report_fd_, buffer, sizeof buffer); });
            if (got <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(got));
            return true;
        },
    };
    const auto send_request = [this] {
        send(terminal_sequence::REQUEST_CURSOR_POSITION);
        return true;
    };
    std::optional<CursorPosition> report = ask_cursor_position(send_request, CURSOR_REPORT_TIMEOUT, reader);
    // Appended, so that keys kept from an earlier query stay ahead of these, and done even when no
    // report came.
    pending_input_ += received;
    return report;
}

// A terminal that fails a write is no longer known to show anything.
void TerminalDisplay::send(std::string_view bytes) {
    if (output_fd_ < 0 || bytes.empty()) return;
    sent_ = true;
    std::string held;
    if (!held_.empty()) {
        held = std::exchange(held_, {});
        bytes = held.append(bytes);
    }
    if (!write_all(output_fd_, bytes)) renderer_.invalidate();
}

void TerminalDisplay::publish_end_sequence() {
    published_end_ = PublishedEnd{renderer_.end_place(), notice_size_.has_value(), keyboard_protocol_};
    if (end_listener_) end_listener_(end_sequence());
}

// Most frames (a key's echo) leave the end sequence as it was: it is made and published again
// only when what it is made from changed.
void TerminalDisplay::publish_end_sequence_after_frame() {
    if (published_end_ == PublishedEnd{renderer_.end_place(), notice_size_.has_value(), keyboard_protocol_})
        return;
    publish_end_sequence();
}

}  // namespace zandrel
