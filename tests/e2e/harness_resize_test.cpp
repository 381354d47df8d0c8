// Checks the harness's window resize against a shell that reports its size on SIGWINCH.
#include "e2e/support/terminal_harness.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

// Follows two live resizes through the harness, its cell grid and the shell's own stty output. The
// shell installs its trap before printing "ready", so waiting for that text ensures the first
// SIGWINCH is caught.
TEST(HarnessResize, ThePtyTheEmulatorAndTheProgramSeeTheNewSize) {
    LaunchOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "trap 'stty size' WINCH; printf 'ready\\r\\n'; while :; do sleep 0.02; done"};
    TerminalHarness h(options);
    ASSERT_TRUE(h.wait_for_text(1, "ready")) << h.screen_dump();
    h.resize(20, 60);
    EXPECT_EQ(h.rows(), 20);
    EXPECT_EQ(h.cols(), 60);
    ASSERT_TRUE(h.wait_for_text(2, "20 60")) << h.screen_dump();
    EXPECT_EQ(h.row_text(1).size(), 60u);
    // Positions count from 1, so row 21 and column 61 are the first outside 20 by 60.
    EXPECT_THROW(h.cell(21, 1), std::out_of_range);
    EXPECT_THROW(h.cell(1, 61), std::out_of_range);

    h.resize(30, 100);
    ASSERT_TRUE(h.wait_for_text_anywhere("30 100")) << h.screen_dump();
    EXPECT_EQ(h.cell(30, 100).code_point, U' ');
    EXPECT_THROW(h.resize(0, 80), std::invalid_argument);
}

}  // namespace
}  // namespace zandrel::e2e
