// The program's data files on Windows: the help file here, else beside the program.
#include "windows/program_files.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/command_interpreter.hpp"

namespace zandrel {
namespace {

// The help file: the current directory's in any case of its name, else the copy beside the
// program (the build folder has one beside the test program), else none.
TEST(LocateProgramFile, HereInAnyCaseThenBesideTheProgram) {
    const std::filesystem::path saved = std::filesystem::current_path();
    const std::filesystem::path here =
        std::filesystem::temp_directory_path() / ("zandrel-help-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(here);
    std::filesystem::current_path(here);
    InstalledProgramFiles files;
    const ProgramFile beside = files.locate("ZANDREL.TXT", MAX_COMMAND_LINE);
    ASSERT_TRUE(beside.found);
    EXPECT_TRUE(beside.word.ends_with("\\ZANDREL.TXT")) << beside.word;
    EXPECT_TRUE(std::filesystem::is_regular_file(beside.word)) << beside.word;
    EXPECT_FALSE(files.locate("NO-SUCH.TXT", MAX_COMMAND_LINE).found);
    std::ofstream(here / "zandrel.txt") << "help\r\n";
    EXPECT_EQ(files.locate("ZANDREL.TXT", MAX_COMMAND_LINE).word, "ZANDREL.TXT");
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(here);
}

}  // namespace
}  // namespace zandrel
