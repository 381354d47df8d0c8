// The console control handler: Ctrl+C and Ctrl+Break request the break unless a child owns them;
// a closed window gives the console back before the system ends the program.
#include "windows/break_handler.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/break_key.hpp"

namespace zandrel {
namespace {

// Calls the control handler directly with event codes, so no real console event is needed, and
// checks its return value, the break request and how often the restore callback ran. The request
// and the counter outlive a test, so the fixture resets both before each one.
int restores = 0;
void count_restore() noexcept { ++restores; }

class BreakHandlerTest : public ::testing::Test {
protected:
    BreakHandlerTest() {
        clear_break_request();
        restores = 0;
        install_break_handler(count_restore);
    }
    ~BreakHandlerTest() override { clear_break_request(); }
};

TEST_F(BreakHandlerTest, CtrlBreakAndCtrlCRequestTheBreak) {
    for (const DWORD event : {CTRL_BREAK_EVENT, CTRL_C_EVENT}) {
        // Without this, the request left by the first event would let the second one's check pass.
        clear_break_request();
        EXPECT_TRUE(handle_control_event(event)) << "event " << event;
        EXPECT_TRUE(break_requested()) << "event " << event;
    }
    EXPECT_EQ(restores, 0);
}

TEST_F(BreakHandlerTest, WhileAChildRunsTheBreakIsTheChilds) {
    {
        // Ownership ends with this block, so the same event requests the break below.
        const ChildOwnsBreak child;
        EXPECT_TRUE(handle_control_event(CTRL_BREAK_EVENT)) << "the program itself is not ended";
        EXPECT_TRUE(handle_control_event(CTRL_C_EVENT));
        EXPECT_FALSE(break_requested());
    }
    EXPECT_TRUE(handle_control_event(CTRL_BREAK_EVENT));
    EXPECT_TRUE(break_requested()) << "after the child, the break is the program's again";
}

TEST_F(BreakHandlerTest, ClosingTheWindowRestoresTheConsoleAndLetsTheSystemEndTheProgram) {
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        // FALSE passes the event on to the next handler, finally the system's default, which ends
        // the process.
        EXPECT_FALSE(handle_control_event(event)) << "event " << event;
    }
    // One restore for each of the three events.
    EXPECT_EQ(restores, 3);
    EXPECT_FALSE(break_requested());
}

}  // namespace
}  // namespace zandrel
