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

// A copy is taken only where no other user could have planted or swapped it: a build folder
// made right under /tmp makes "../libexec/zandrel" a folder that anyone may create there.
TEST_F(ProgramFileTest, ACopyOthersCouldHavePlantedIsPassedOver) {
    namespace fs = std::filesystem;
    const fs::path root = installed_.path();
    const std::string beside = root / "bin/zandrel-command";
    const std::string planted = root / "libexec/zandrel/zandrel-command";
    fs::create_directories(root / "bin");
    testing::write_program(beside, "#!/bin/sh\n");
    const auto plant = [&](fs::perms folder, fs::perms file, uid_t owner) {
        fs::remove_all(root / "libexec");
        fs::create_directories(root / "libexec/zandrel");
        testing::write_program(planted, "#!/bin/sh\n");
        fs::permissions(root / "libexec", folder);
        fs::permissions(planted, file);
        return ::chown(planted.c_str(), owner, static_cast<gid_t>(-1)) == 0;
    };
    constexpr uid_t NOBODY = 65534;
    const fs::perms kept = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms file;
        uid_t owner;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"the user's copy in the user's folders", kept, kept, ::geteuid(), true},
        {"under a folder anyone may write to", fs::perms::all, kept, ::geteuid(), false},
        {"under a folder its group may write to", kept | fs::perms::group_write, kept, ::geteuid(), false},
        {"under a sticky folder anyone may write to", fs::perms::all | fs::perms::sticky_bit, kept, ::geteuid(), true},
        {"a file others may write to", kept, kept | fs::perms::others_write, ::geteuid(), false},
        {"another user's file", kept, kept, NOBODY, false},
    };
    const std::vector<std::string> candidates = {planted, beside};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!plant(c.folder, c.file, c.owner)) GTEST_SKIP() << "files cannot be given to another user here";
        EXPECT_EQ(first_trusted_file(candidates), c.taken ? planted : beside);
    }
    fs::permissions(root / "libexec", kept);
    // A link is taken as the file it leads to, when that file is to be trusted.
    fs::remove(planted);
    fs::create_symlink(beside, planted);
    EXPECT_EQ(trusted_file(planted), beside);
    EXPECT_EQ(first_trusted_file({root / "missing", root / "bin"}), "") << "a missing file, a folder";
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
