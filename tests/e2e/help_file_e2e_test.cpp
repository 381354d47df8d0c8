// The help action from a folder without a help file: the copy beside the program in a build
// folder, and, with no copy anywhere, a notice instead of an editor on an empty new file.
#include "e2e/support/zandrel_run.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

constexpr int NOTICE_ROW = MENU_PROMPT_ROW + 1;

// Records its arguments, one "[...]" line each.
void write_recording_interpreter(const TempDirectory& dir) {
    dir.write_file("interpreter", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> \"$0.log\"\n");
    std::filesystem::permissions(dir.file("interpreter"), std::filesystem::perms::owner_all);
}

TEST(HelpFile, FromAnEmptyFolderTheBuildFoldersCopyOpens) {
    TempDirectory tools{"zandrel-tools"};
    write_recording_interpreter(tools);
    ZandrelRun run([&tools](LaunchOptions& options, const TempDirectory&) { options.env["COMSPEC"] = tools.file("interpreter"); });
    ASSERT_TRUE(wait_for_menu(run.term)) << run.term.screen_dump();
    ASSERT_TRUE(run.term.send("h\r"));
    const std::string copy = (std::filesystem::path(ZANDREL_BINARY).parent_path() / "ZANDREL.TXT").string();
    const std::string command = "[/C]\n[EDIT.COM " + copy + "]\n";
    ASSERT_TRUE(run.term.wait_until([&](const TerminalHarness& t) {
        return tools.read_file("interpreter.log") == command && menu_drawn(t);
    })) << tools.read_file("interpreter.log") << "\n" << run.term.screen_dump();
    EXPECT_TRUE(std::filesystem::is_empty(run.dir.path()));
}

// A program with no help file anywhere near: nothing runs, nothing is made, a notice says so and
// the next key returns to the main menu.
TEST(HelpFile, WithNoCopyAnywhereANoticeAndNoFile) {
    TempDirectory tools{"zandrel-tools"};
    write_recording_interpreter(tools);
    std::filesystem::create_directory(tools.file("bin"));
    const std::string lonely = tools.file("bin/zandrel");
    std::filesystem::copy_file(ZANDREL_BINARY, lonely);
    ZandrelRun run([&](LaunchOptions& options, const TempDirectory&) {
        options.program = lonely;
        options.env["COMSPEC"] = tools.file("interpreter");
    });
    ASSERT_TRUE(wait_for_menu(run.term)) << run.term.screen_dump();
    ASSERT_TRUE(run.term.send("H\r"));
    ASSERT_TRUE(run.term.wait_until([](const TerminalHarness& t) {
        return rows_read(t, {{MENU_PROMPT_ROW, std::string(MENU_PROMPT) + "H"},
                             {NOTICE_ROW, "Help file ZANDREL.TXT not found, neither here nor with the installed program"},
                             {NOTICE_ROW + 1, ""},
                             {NOTICE_ROW + 2, std::string(PRESS_ANY_KEY)}});
    })) << run.term.screen_dump();
    ASSERT_TRUE(run.term.send("q"));  // any key, Q too: back to the main menu
    ASSERT_TRUE(wait_for_menu(run.term)) << run.term.screen_dump();
    EXPECT_TRUE(run.term.running());
    EXPECT_FALSE(tools.exists("interpreter.log")) << "no command ran";
    EXPECT_TRUE(std::filesystem::is_empty(run.dir.path())) << "no help file was made";
}

}  // namespace
}  // namespace zandrel::e2e
