// Tests of the choice of help file: the current directory's, else the first usable installed copy;
// and of the places the program's own files are looked for.
#include "file_actions/help_file.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "file_actions/command_runner.hpp"
#include "file_actions/file_actions.hpp"
#include "runtime/program_files.hpp"

namespace zandrel {
namespace {

using testing::ScratchWorkingDirectory;

// Sets up two separate scratch folders: one plays the installation and holds a usable copy, the
// other is the current directory and starts without a help file. Each test then adds only the
// files it is about.
class HelpFileTest : public ::testing::Test {
protected:
    HelpFileTest() {
        // The folder has to exist before the file can be written into it. Members are initialised
        // before this body runs, so installed_copy_ already holds its path.
        std::filesystem::create_directories(installed_.path() / "share/zandrel");
        testing::write_file(installed_copy_, "help\n");
    }

    testing::ScratchDirectory installed_;
    // Built from installed_, so it must stay declared after it: members are initialised in the
    // order of declaration.
    std::string installed_copy_ = installed_ / "share/zandrel/ZANDREL.TXT";
    ScratchWorkingDirectory here_;
};

TEST_F(HelpFileTest, TheCurrentDirectorysFileWinsUnderAnyCaseOfItsName) {
    // Each file is removed at the end of its round. Otherwise the first name would still be there
    // to satisfy the checks for the next two.
    for (const char* name : {"ZANDREL.TXT", "zandrel.txt", "Zandrel.Txt"}) {
        SCOPED_TRACE(name);
        testing::write_file((here_.path() / name).string(), "local help\n");
        EXPECT_TRUE(help_file_in_current_directory());
        // An installed copy is offered as well, so this shows the local file winning, and that the
        // answer is then the fixed HELP_COMMAND and not a line built from a path.
        EXPECT_EQ(help_command_line({installed_copy_}), HELP_COMMAND);
        std::filesystem::remove(here_.path() / name);
    }
    // The name begins with the right one, so a search that compared only the start would wrongly
    // take it.
    testing::write_file((here_.path() / "ZANDREL.TXT.BAK").string(), "");
    EXPECT_FALSE(help_file_in_current_directory()) << "only the exact name, in any case";
}

// Without one here: the first copy that is a regular file and fits a command line. Nothing at
// all when none does, so that no editor is started on a file that is not there.
TEST_F(HelpFileTest, OtherwiseTheFirstUsableInstalledCopy) {
    std::filesystem::create_directories(here_.path() / "blank dir");
    const std::string with_blank = (here_.path() / "blank dir/ZANDREL.TXT").string();
    testing::write_file(with_blank, "help\n");
    // create_directories makes the last part of the path a folder too, so this is a directory that
    // bears the help file's name: it exists but is not a regular file.
    std::filesystem::create_directories(here_.path() / "folder/ZANDREL.TXT");
    // The file name alone has MAX_COMMAND_LINE characters, so with its folder and "EDIT.COM " in
    // front the line is over the limit whatever the scratch path is.
    const std::string too_long = (here_.path() / std::string(MAX_COMMAND_LINE, 'x')).string();
    testing::write_file(too_long, "help\n");
    const std::string missing = installed_ / "missing/ZANDREL.TXT";

    struct Case {
        const char* name;
        std::vector<std::string> copies;
        std::string command_line;
    };
    // Where one copy is to be passed over, it stands first and the good one second, so a wrongly
    // accepted copy would show in the command line. An empty command line means that there is
    // nothing to start.
    const std::vector<Case> cases = {
        {"the copy", {installed_copy_}, "EDIT.COM " + installed_copy_},
        {"a missing one passed over", {missing, installed_copy_}, "EDIT.COM " + installed_copy_},
        {"a directory passed over", {(here_.path() / "folder/ZANDREL.TXT").string(), installed_copy_},
         "EDIT.COM " + installed_copy_},
        {"a path with a blank passed over", {with_blank, installed_copy_}, "EDIT.COM " + installed_copy_},
        {"a line over the limit passed over", {too_long, installed_copy_}, "EDIT.COM " + installed_copy_},
        {"none usable", {missing, with_blank}, ""},
        {"none at all", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(help_command_line(c.copies), c.command_line);
    }
    // The files made above lie in subfolders or have another name. This confirms that none of them
    // counted as a local help file, which would have decided every case before the list was looked
    // at.
    EXPECT_FALSE(help_file_in_current_directory()) << "nothing was made here";
}

TEST(ProgramFiles, InstalledFolderFirstThenBesideTheProgram) {
    // The ".." is worked out in the result: "/usr/bin" with "../share/zandrel" gives
    // "/usr/share/zandrel". The order matters, because the first usable candidate wins in
    // help_command_line().
    EXPECT_EQ(program_file_candidates("/usr/bin", "../share/zandrel", "ZANDREL.TXT"),
              (std::vector<std::string>{"/usr/share/zandrel/ZANDREL.TXT", "/usr/bin/ZANDREL.TXT"}));
    EXPECT_EQ(program_file_candidates("/opt/z/bin", "../libexec/zandrel", "zandrel-command"),
              (std::vector<std::string>{"/opt/z/libexec/zandrel/zandrel-command", "/opt/z/bin/zandrel-command"}));
    // An empty relative folder, like "." below, means the program's own folder. Both candidates
    // would then be the same path, and it is listed once.
    EXPECT_EQ(program_file_candidates("/usr/bin", "", "x"), (std::vector<std::string>{"/usr/bin/x"}));
    EXPECT_EQ(program_file_candidates("/usr/bin", ".", "x"), (std::vector<std::string>{"/usr/bin/x"}));
    // Without a program folder there are no candidates, rather than paths that would be taken from
    // the root or the current directory.
    EXPECT_TRUE(program_file_candidates("", "../share/zandrel", "x").empty());
}

TEST(ProgramFiles, ProgramDirectoryIsTheFolderOfTheRunningExecutable) {
    const std::string folder = program_directory();
    // This has to stop the test: with an empty folder the path below would be relative and look in
    // the current directory instead.
    ASSERT_FALSE(folder.empty());
    // Relies on the test executable being named zandrel_unit_tests; renaming it means changing
    // this line.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "zandrel_unit_tests")) << folder;
}

}  // namespace
}  // namespace zandrel
