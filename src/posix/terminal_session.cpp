// Entering and leaving the terminal: settings, signal handlers and the emergency restore.
#include "posix/terminal_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "base/break_key.hpp"
#include "base/to_index.hpp"
#include "posix/terminal_keyboard.hpp"
#include "posix/terminal_type.hpp"
#include "posix/wake_signal.hpp"
#include "posix_calls/system_calls.hpp"

namespace zandrel {
namespace {

constexpr std::array<int, 16> ENDING_SIGNALS{SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                             SIGUSR2, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,
                                             SIGILL,  SIGABRT, SIGTRAP, SIGSYS};
constexpr std::array<int, 3> OTHER_SIGNALS{SIGINT, SIGWINCH, SIGTSTP};
constexpr std::size_t END_CAPACITY = 128;
constexpr int MAX_TERMINALS = 2;

// Everything a signal handler needs, prepared in normal context. The end bytes live in two slots:
// the main line fills the one not in use and then switches, so a handler always sees a whole one.
struct EmergencyState {
    std::atomic<bool> armed{false};
    std::atomic<bool> lent{false};  // a child has the terminal: its modes are the child's
    int display_fd = -1;
    int terminal_count = 0;
    std::array<int, MAX_TERMINALS> terminal_fd{};
    std::array<termios, MAX_TERMINALS> user{};
    std::array<termios, MAX_TERMINALS> program{};
    std::array<std::array<char, END_CAPACITY>, 2> end_bytes{};
    std::array<std::atomic<std::size_t>, 2> end_length{};
    std::atomic<int> active_slot{0};
    std::array<struct sigaction, NSIG> previous{};
    std::array<bool, NSIG> installed{};
};
EmergencyState emergency;
std::atomic<bool> session_open{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free);

void publish_end_bytes(std::string_view bytes) {
    const int slot = 1 - emergency.active_slot.load();
    const std::size_t length = std::min(bytes.size(), END_CAPACITY);
    if (length > 0) std::memcpy(emergency.end_bytes[to_index(slot)].data(), bytes.data(), length);
    emergency.end_length[to_index(slot)].store(length);
    emergency.active_slot.store(slot);
}

// Async-signal-safe.
void write_end_bytes() noexcept {
    if (emergency.display_fd < 0) return;
    const int slot = emergency.active_slot.load();
    const char* bytes = emergency.end_bytes[to_index(slot)].data();
    std::size_t left = emergency.end_length[to_index(slot)].load();
    while (left > 0) {
        const ssize_t written =
            retry_on_interrupt([&] { return ::write(emergency.display_fd, bytes, left); });
        if (written <= 0) return;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe.
void apply_settings(const std::array<termios, MAX_TERMINALS>& settings) noexcept {
    for (int i = 0; i < emergency.terminal_count; ++i) {
        retry_on_interrupt(
            [&] { return tcsetattr(emergency.terminal_fd[to_index(i)], TCSANOW, &settings[to_index(i)]); });
    }
}

// Async-signal-safe; only the first call does anything.
void emergency_restore() noexcept {
    if (!emergency.armed.exchange(false)) return;
    write_end_bytes();
    apply_settings(emergency.user);
}

void on_break(int) { request_break(); }
void on_resize(int) { note_terminal_resized(); }

// The shell gets its terminal back while the program stands still; raw mode and a full repaint
// once it goes on. While a child has the terminal, its modes are the child's: neither is done.
void on_stop(int signal) {
    const int saved_errno = errno;
    const bool armed = emergency.armed.load() && !emergency.lent.load();
    if (armed) {
        write_end_bytes();
        apply_settings(emergency.user);
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(signal, &stop, &ours);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &unblock, nullptr);
    sigaction(signal, &ours, nullptr);
    if (armed && emergency.armed.load() && !emergency.lent.load()) {
        apply_settings(emergency.program);
        note_terminal_resized();
    }
    errno = saved_errno;
}

bool instruction_fault_signal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

// A fault that an instruction caused happens again when the handler returns; any other signal
// (sent by a process, or by the kernel, as the SIGHUP of a terminal that hung up) must be raised.
bool faulting_instruction_repeats(int signal, const siginfo_t* info) {
    return instruction_fault_signal(signal) && info != nullptr && info->si_code > 0;
}

// Restores the terminal, then lets the signal take its former course.
void on_ending(int signal, siginfo_t* info, void*) {
    emergency_restore();
    struct sigaction former = emergency.previous[to_index(signal)];
    if (!(former.sa_flags & SA_SIGINFO) && former.sa_handler == SIG_IGN) {
        former.sa_handler = SIG_DFL;
        former.sa_flags = 0;
    }
    sigaction(signal, &former, nullptr);
    if (!faulting_instruction_repeats(signal, info)) raise(signal);
}

void at_exit_restore() { emergency_restore(); }

bool ignored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : ENDING_SIGNALS) sigaddset(&set, signal);
    for (int signal : OTHER_SIGNALS) sigaddset(&set, signal);
    return set;
}

// Puts `action` in with one call and, where the signal was ignored and is to stay so, puts the
// former course back; the handled signals are blocked meanwhile (install_handlers), so that none
// comes to a handler before its former course is noted, and one that was ignored stays unseen.
void install(int signal, const struct sigaction& action, bool keep_ignored) {
    struct sigaction former {};
    if (sigaction(signal, &action, &former) != 0) return;
    if (keep_ignored && ignored(former)) {
        sigaction(signal, &former, nullptr);
        return;
    }
    emergency.previous[to_index(signal)] = former;
    emergency.installed[to_index(signal)] = true;
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    install(signal, action, signal != SIGWINCH);
}

void install_ending(int signal) {
    struct sigaction action {};
    action.sa_sigaction = on_ending;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int other : ENDING_SIGNALS) sigaddset(&action.sa_mask, other);
    install(signal, action, !instruction_fault_signal(signal));
}

void install_handlers() {
    const sigset_t blocked = handled_signals();
    sigset_t former_mask;
    sigprocmask(SIG_BLOCK, &blocked, &former_mask);
    install(SIGINT, on_break, SA_RESTART);
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGTSTP, on_stop, SA_RESTART);
    for (int signal : ENDING_SIGNALS) install_ending(signal);
    sigprocmask(SIG_SETMASK, &former_mask, nullptr);
}

void uninstall_handlers() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!emergency.installed[to_index(signal)]) continue;
        sigaction(signal, &emergency.previous[to_index(signal)], nullptr);
        emergency.installed[to_index(signal)] = false;
    }
}

bool readable(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

}  // namespace

TerminalSession::TerminalSession() : TerminalSession(STDIN_FILENO, STDOUT_FILENO, "/dev/tty") {}

TerminalSession::TerminalSession(int input_fd, int output_fd, const char* controlling_terminal) {
    if (session_open.exchange(true)) throw std::logic_error("a terminal session is already open");
    try {
        if (isatty(input_fd)) keyboard_fd_ = input_fd;
        open_display(output_fd, controlling_terminal);
        modes_ = std::make_unique<TerminalModes>(keyboard_fd_, display_fd_);
        if (display_fd_ >= 0) {
            const int report_fd = modes_->display_is_keyboard() ? keyboard_fd_
                                  : readable(display_fd_)       ? display_fd_
                                                                : -1;
            display_ = std::make_unique<TerminalDisplay>(display_fd_, report_fd, modes_.get());
            display_->set_cursor_shapes(terminal_sequence::cursor_shapes_for(terminal_type()));
        }
    } catch (...) {
        if (owned_fd_ >= 0) ::close(owned_fd_);
        session_open.store(false);
        throw;
    }
    // Nothing below throws: from here on the destructor undoes everything.
    arm_emergency_restore();
    modes_->enter_program_mode();
    wake_descriptor();  // made here, before a handler may write to it
    install_handlers();
}

TerminalSession::~TerminalSession() {
    restore();
    session_open.store(false);
}

void TerminalSession::open_display(int output_fd, const char* controlling_terminal) {
    if (isatty(output_fd)) {
        display_fd_ = output_fd;
        return;
    }
    if (controlling_terminal == nullptr) return;
    const int fd = ::open(controlling_terminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (!isatty(fd)) {
        ::close(fd);
        return;
    }
    display_fd_ = owned_fd_ = fd;
}

void TerminalSession::arm_emergency_restore() {
    static const bool registered = std::atexit(at_exit_restore) == 0;  // exit() without unwinding
    (void)registered;
    emergency.display_fd = display_fd_;
    emergency.terminal_count = 0;
    for (const TerminalModes::Saved& terminal : modes_->saved()) {
        if (emergency.terminal_count == MAX_TERMINALS) break;
        const int i = emergency.terminal_count++;
        emergency.terminal_fd[to_index(i)] = terminal.fd;
        emergency.user[to_index(i)] = terminal.user;
        emergency.program[to_index(i)] = terminal.program;
    }
    publish_end_bytes({});
    if (display_) display_->set_end_sequence_listener(publish_end_bytes);
    emergency.armed.store(true);
}

void TerminalSession::attach_keyboard(TerminalKeyboard& keyboard) {
    if (!display_ || !modes_->display_is_keyboard()) return;
    keyboard.feed_bytes(display_->take_pending_input());
    display_->set_cursor_reporter([&keyboard, fd = display_fd_] {
        return keyboard.request_cursor_position(fd, TerminalDisplay::CURSOR_REPORT_TIMEOUT);
    });
    TerminalDisplay* display = display_.get();
    keyboard.set_keyboard_protocol_listener([display] { display->enable_keyboard_protocol(); });
    display->query_keyboard_protocol();
}

// Marked lent before the display lets go and until it has taken the terminal back, so that a stop
// meanwhile never puts the program's modes on the child's terminal.
void TerminalSession::LentTerminal::release(const ScreenModel& screen) {
    emergency.lent.store(true);
    session_.display_->release(screen);
}

void TerminalSession::LentTerminal::reclaim(ScreenModel& screen) {
    session_.display_->reclaim(screen);
    emergency.lent.store(false);
}

void TerminalSession::finish(const ScreenModel& screen) {
    if (display_ && !restored_) display_->present(screen);
    restore();
}

// The signals wait while the terminal is given back; any that came meanwhile then take the
// course they would have taken without the session.
void TerminalSession::restore() noexcept {
    if (restored_) return;
    restored_ = true;
    const sigset_t blocked = handled_signals();
    sigset_t former_mask;
    sigprocmask(SIG_BLOCK, &blocked, &former_mask);
    emergency_restore();
    if (display_) display_->detach();
    uninstall_handlers();
    emergency.display_fd = -1;
    emergency.terminal_count = 0;
    emergency.lent.store(false);
    sigprocmask(SIG_SETMASK, &former_mask, nullptr);
    if (owned_fd_ >= 0) ::close(owned_fd_);
    owned_fd_ = -1;
}

}  // namespace zandrel
