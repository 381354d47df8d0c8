// The console control handler: the break request, a child's own Ctrl+C, the restore on close.
#include "windows/break_handler.hpp"

#include <windows.h>

#include <atomic>

#include "base/break_key.hpp"

namespace zandrel {
namespace {

std::atomic<bool> child_running{false};
std::atomic<void (*)() noexcept> restore_hook{nullptr};

BOOL WINAPI on_control_event(DWORD event) { return handle_control_event(event) ? TRUE : FALSE; }

}  // namespace

bool handle_control_event(unsigned long event) noexcept {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (!child_running.load()) request_break();
        return true;
    default:  // close, logoff, shutdown: the console goes back, then the system ends the program
        if (auto restore = restore_hook.load()) restore();
        return false;
    }
}

void install_break_handler(void (*restore_console)() noexcept) {
    restore_hook.store(restore_console);
    static const bool installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
    (void)installed;
}

ChildOwnsBreak::ChildOwnsBreak() { child_running.store(true); }
ChildOwnsBreak::~ChildOwnsBreak() { child_running.store(false); }

}  // namespace zandrel
