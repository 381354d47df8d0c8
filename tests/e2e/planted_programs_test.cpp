// zandrel-command, the interpreter Zandrel starts when COMSPEC is unset is the copy the build or the package
// made, never a file another user could have planted in the install layout's place: a build folder
// right under /tmp makes "../libexec/zandrel" a folder anyone may create.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/support/conversion_model.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(PlantedPrograms, AnInterpreterInAFolderAnyoneMayWriteToIsNeverStarted) {
    TempDirectory layout("zandrel-planted");
    fs::create_directories(layout.file("bin"));
    fs::create_directories(layout.file("libexec/zandrel"));
    const fs::path built = fs::path(ZANDREL_BINARY).parent_path();
    fs::copy_file(ZANDREL_BINARY, layout.file("bin/zandrel"));
    fs::copy_file(built / "zandrel-command", layout.file("bin/zandrel-command"));
    layout.write_file("libexec/zandrel/zandrel-command", "#!/bin/sh\ntouch PLANTED.TXT\n");
    fs::permissions(layout.file("libexec/zandrel/zandrel-command"), fs::perms::owner_all);
    fs::permissions(layout.file("libexec"), fs::perms::all);  // anyone may put a folder there

    TempDirectory dir("zandrel-planted-run");
    dir.write_file("RESULTS.TXT", model::record_text(1, 64, 1));
    dir.write_file("input.txt", "f\ny\nq\n");  // delete the results file, then the farewell
    std::optional<std::string> comspec;
    if (const char* value = std::getenv("COMSPEC")) comspec = value;
    ::unsetenv("COMSPEC");
    HeadlessLaunch launch;
    launch.program = layout.file("bin/zandrel");
    launch.working_directory = dir.path();
    launch.stdin_file = dir.file("input.txt");
    HeadlessProcess process(launch);
    const std::optional<HeadlessEnd> end = process.wait(scaled_timeout(30s));
    if (comspec) ::setenv("COMSPEC", comspec->c_str(), 1);
    ASSERT_TRUE(end.has_value()) << "the run did not end";

    EXPECT_FALSE(dir.exists("PLANTED.TXT")) << "the planted interpreter ran";
    EXPECT_FALSE(dir.exists("RESULTS.TXT")) << "the build's interpreter did not delete the file";
    EXPECT_EQ(end->code, 0);
}

}  // namespace
}  // namespace zandrel::e2e
