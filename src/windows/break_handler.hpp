// The break on Windows: Ctrl+C and Ctrl+Break from the console's control handler, and the restore
// of the console when the window is closed or the system ends the program.
#pragma once

namespace zandrel {

// Installs the control handler (once). Ctrl+Break, and Ctrl+C where the console sends it as a
// signal rather than as a key, request the break; while a child runs, both belong to the child.
// A closed window, a logoff or a shutdown run `restore_console` before the program is ended.
void install_break_handler(void (*restore_console)() noexcept);

// What the handler does with a control event (the console calls it on a thread of its own):
// true when the event is handled here, false when the system's default (ending the program) is
// to follow.
bool handle_control_event(unsigned long event) noexcept;

// While an object lives, a child program owns Ctrl+C and Ctrl+Break.
class ChildOwnsBreak {
public:
    ChildOwnsBreak();
    ~ChildOwnsBreak();
    ChildOwnsBreak(const ChildOwnsBreak&) = delete;
    ChildOwnsBreak& operator=(const ChildOwnsBreak&) = delete;
};

}  // namespace zandrel
