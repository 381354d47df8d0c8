// Tests of the program's data files as a command line names them (the current directory's, else
// the first installed copy) and of the places the program's own files are looked for.
#include "posix/program_files.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/command_test_support.hpp"

namespace zandrel {
namespace {

using testing::ScratchWorkingDirectory;

class ProgramFileTest : public ::testing::Test {
protected:
    ProgramFileTest() {
        std::filesystem::create_directories(installed_.path() / "share/zandrel");
        testing::write_file(installed_copy_, "help\n");
    }

    testing::ScratchDirectory installed_;
    std::string installed_copy_ = installed_ / "share/zandrel/ZANDREL.TXT";
    ScratchWorkingDirectory here_;
};

TEST_F(ProgramFileTest, TheCurrentDirectorysFileWinsUnderAnyCaseOfItsName) {
    for (const char* name : {"ZANDREL.TXT", "zandrel.txt", "Zandrel.Txt"}) {
        SCOPED_TRACE(name);
        testing::write_file((here_.path() / name).string(), "local help\n");
        EXPECT_TRUE(in_current_directory("ZANDREL.TXT"));
        EXPECT_EQ(locate_program_file("ZANDREL.TXT", {installed_copy_}), "ZANDREL.TXT");
        std::filesystem::remove(here_.path() / name);
    }
    testing::write_file((here_.path() / "ZANDREL.TXT.BAK").string(), "");
    EXPECT_FALSE(in_current_directory("ZANDREL.TXT")) << "only the exact name, in any case";
}

// Without one here: the first copy that is a regular file; nothing when there is none, so that
// no editor is started on a file that is not there.
TEST_F(ProgramFileTest, OtherwiseTheFirstInstalledCopyThatIsAFile) {
    std::filesystem::create_directories(here_.path() / "folder/ZANDREL.TXT");
    const std::string missing = installed_ / "missing/ZANDREL.TXT";
    struct Case {
        const char* name;
        std::vector<std::string> copies;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"the copy", {installed_copy_}, installed_copy_},
        {"a missing one passed over", {missing, installed_copy_}, installed_copy_},
        {"a directory passed over", {(here_.path() / "folder/ZANDREL.TXT").string(), installed_copy_}, installed_copy_},
        {"none there", {missing}, std::nullopt},
        {"none at all", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locate_program_file("ZANDREL.TXT", c.copies), c.found);
    }
    EXPECT_FALSE(in_current_directory("ZANDREL.TXT")) << "nothing was made here";
}

TEST(ProgramFiles, InstalledFolderFirstThenBesideTheProgram) {
    EXPECT_EQ(program_file_candidates("/usr/bin", "../share/zandrel", "ZANDREL.TXT"),
              (std::vector<std::string>{"/usr/share/zandrel/ZANDREL.TXT", "/usr/bin/ZANDREL.TXT"}));
    EXPECT_EQ(program_file_candidates("/opt/z/bin", "../libexec/zandrel", "zandrel-command"),
              (std::vector<std::string>{"/opt/z/libexec/zandrel/zandrel-command", "/opt/z/bin/zandrel-command"}));
    EXPECT_EQ(program_file_candidates("/usr/bin", "", "x"), (std::vector<std::string>{"/usr/bin/x"}));
    EXPECT_EQ(program_file_candidates("/usr/bin", ".", "x"), (std::vector<std::string>{"/usr/bin/x"}));
    EXPECT_TRUE(program_file_candidates("", "../share/zandrel", "x").empty());
}

TEST(ProgramFiles, ProgramDirectoryIsTheFolderOfTheRunningExecutable) {
    const std::string folder = program_directory();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "zandrel_posix_tests")) << folder;
}

}  // namespace
}  // namespace zandrel
