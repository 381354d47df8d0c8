// The program's hold on its terminal: raw mode, signal handlers and the display, undone on every way out.
#pragma once

#include <memory>
#include <string>

#include "console/screen_model.hpp"
#include "posix/terminal_display.hpp"

namespace zandrel {

class TerminalKeyboard;

// Only one session exists at a time (signal handlers are process-wide). On construction it opens
// the display (standard output when it is a terminal, else the controlling terminal, else none),
// sets the cursor's shapes in the terms of the terminal's type (TERM), saves the terminal
// settings, enters raw mode and installs the signal handlers:
//   SIGINT                    the break (request_break), also when Ctrl+C arrives as a signal
//   SIGWINCH                  the terminal size changed: the next frame repaints
//   SIGTSTP                   terminal restored, the program stops; on SIGCONT raw mode and a repaint
//                             (while a child has the terminal, the modes are the child's: untouched)
//   SIGTERM SIGHUP SIGQUIT SIGPIPE SIGALRM SIGUSR1 SIGUSR2 SIGXCPU SIGXFSZ
//   SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS
//                             terminal restored, then the signal's former action
// Signals that were ignored when the session started stay ignored. The restore from a signal
// handler (or from exit() without unwinding) writes a byte string prepared after every frame and
// resets the settings, with write() and tcsetattr() alone.
class TerminalSession {
public:
    // The standard descriptors and the controlling terminal.
    TerminalSession();
    // Other descriptors (not owned) and another path for the controlling terminal (null: none);
    // an output descriptor of -1 draws on no terminal at all.
    TerminalSession(int input_fd, int output_fd, const char* controlling_terminal);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Null when there is no terminal to draw on.
    Display* display() { return display_.get(); }
    // Lends the display's terminal to a child; while it is lent, a stop and a resume (Ctrl+Z, fg)
    // leave the terminal's modes to the child.
    TerminalHandover* handover() { return display_ ? &lent_terminal_ : nullptr; }
    TerminalDisplay* terminal_display() { return display_.get(); }
    // Standard input is a terminal, in raw mode: the keyboard. -1 when it is redirected.
    int keyboard_fd() const { return keyboard_fd_; }
    // Bytes the display read from the keyboard's terminal while waiting for a cursor report.
    std::string take_pending_input() { return display_ ? display_->take_pending_input() : std::string{}; }
    // The keyboard that reads keyboard_fd(): when the display is the same terminal, the keyboard
    // reads the cursor reports on reclaim, so keys typed meanwhile stay in its queue in order.
    // The session does not own it; it must outlive the session's use of the display.
    void attach_keyboard(TerminalKeyboard& keyboard);

    // The regular end: presents the screen, then gives the terminal back (restore).
    void finish(const ScreenModel& screen);
    // Gives the terminal back: defaults and the cursor on a fresh line below the program's output,
    // the user's settings, the former signal handlers. Idempotent; the destructor calls it.
    void restore() noexcept;

private:
    // The display's hand-over, with the signal handlers told whether the terminal is lent.
    class LentTerminal final : public TerminalHandover {
    public:
        explicit LentTerminal(TerminalSession& session) : session_(session) {}
        void release(const ScreenModel& screen) override;
        void reclaim(ScreenModel& screen) override;

    private:
        TerminalSession& session_;
    };

    void open_display(int output_fd, const char* controlling_terminal);
    void arm_emergency_restore();

    int keyboard_fd_ = -1;
    int display_fd_ = -1;
    int owned_fd_ = -1;
    std::unique_ptr<TerminalModes> modes_;
    std::unique_ptr<TerminalDisplay> display_;
    bool restored_ = false;
    LentTerminal lent_terminal_{*this};
};

}  // namespace zandrel
