// A record that cannot be written: the conversion screen starts again as ever, and at the full
// screen one line on the bottom row names the file and the reason until the next key; a script
// hears of it on standard error only.
#include "e2e/support/zandrel_run.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

constexpr int BOTTOM_ROW = 25;
constexpr std::string_view NOTICE = "RESULTS.TXT could not be written: Path/File access error";

// A folder of that name: every opening of the results file is refused.
void results_file_is_a_folder(LaunchOptions&, const TempDirectory& dir) {
    std::filesystem::create_directory(dir.file("RESULTS.TXT"));
}

TEST(LostRecord, TheBottomRowSaysSoUntilTheNextKey) {
    ZandrelRun run(results_file_is_a_folder);
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(open_data_entry(h)) << h.screen_dump();
    ASSERT_TRUE(h.send("100\r"));
    // The screen starts again, cleared, its prompt on row 1; the notice stands on row 25.
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return shows_entry(t, 1, VALUE_PROMPT, "", {1, static_cast<int>(VALUE_PROMPT.size()) + 1}) &&
               t.row_text_trimmed(2).empty() && t.row_text_trimmed(BOTTOM_ROW) == NOTICE;
    })) << h.screen_dump();
    // The next key takes it away and is typed as ever.
    ASSERT_TRUE(h.send("5"));
    EXPECT_TRUE(h.wait_until([](const TerminalHarness& t) {
        return shows_entry(t, 1, VALUE_PROMPT, "5", {1, static_cast<int>(VALUE_PROMPT.size()) + 2}) &&
               t.row_text_trimmed(BOTTOM_ROW).empty();
    })) << h.screen_dump();
    // A record that is written says nothing.
    std::filesystem::remove(run.dir.file("RESULTS.TXT"));
    ASSERT_TRUE(h.send("\r"));
    EXPECT_TRUE(h.wait_until([&](const TerminalHarness& t) {
        return t.find_text("Data Entry LSB # = 5").has_value() &&
               run.dir.read_file("RESULTS.TXT").find("Actual NRPN Value = 5 ") == 0 &&
               t.row_text_trimmed(BOTTOM_ROW).empty();
    })) << h.screen_dump();
}

// Redirected input on the terminal, or redirected output: the line goes to standard error, the
// exit status is 1, and no notice is shown. The script ends right after the lost record, so that
// no later key could have taken a notice away.
TEST(LostRecord, AScriptGetsTheStandardErrorLineAndNoNotice) {
    for (const bool output_redirected : {false, true}) {
        SCOPED_TRACE(output_redirected ? "output redirected" : "input redirected");
        ZandrelRun run([&](LaunchOptions& options, const TempDirectory& dir) {
            results_file_is_a_folder(options, dir);
            dir.write_file("script", "d\n100\n");
            options.stdin_file = dir.file("script");
            options.stderr_file = dir.file("errors");
            if (output_redirected) options.stdout_file = dir.file("output");
        });
        TerminalHarness& h = run.term;
        const std::optional<ExitStatus> status = h.wait_exit();
        ASSERT_TRUE(status.has_value()) << h.screen_dump();
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, 1);
        EXPECT_NE(run.dir.read_file("errors").find("zandrel: RESULTS.TXT: could not be written: Path/File access error\n"),
                  std::string::npos)
            << run.dir.read_file("errors");
        EXPECT_EQ(h.screen_text().find("could not be written"), std::string::npos) << h.screen_dump();
        EXPECT_EQ(run.dir.read_file("output").find("could not be written"), std::string::npos);
    }
}

// A run that ends well, by the farewell, still tells its script of the one record it lost; the
// same run that loses none ends with 0.
TEST(LostRecord, OneLostRecordInARunThatEndsWellIsExitStatus1) {
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "one record lost" : "no record lost");
        ZandrelRun run([&](LaunchOptions& options, const TempDirectory& dir) {
            if (lost) results_file_is_a_folder(options, dir);
            dir.write_file("script", "d\n100\n.1\nq\n");
            options.stdin_file = dir.file("script");
            options.stdout_file = dir.file("output");
            options.stderr_file = dir.file("errors");
        });
        const std::optional<ExitStatus> status = run.term.wait_exit();
        ASSERT_TRUE(status.has_value()) << run.term.screen_dump();
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, lost ? 1 : 0) << run.dir.read_file("errors");
        EXPECT_EQ(run.dir.read_file("errors"),
                  lost ? "zandrel: RESULTS.TXT: could not be written: Path/File access error\n" : "");
    }
}

}  // namespace
}  // namespace zandrel::e2e
