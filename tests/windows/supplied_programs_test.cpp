// The interpreter's environment: the supplied programs' folder at the end of PATH.
#include "windows/supplied_programs.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

std::wstring block(const std::vector<std::wstring>& entries) {
    std::wstring text;
    for (const std::wstring& entry : entries) text += entry + L'\0';
    return text + L'\0';
}

TEST(EnvironmentWithPathAppended, TheFolderComesLastOnPath) {
    const std::wstring folder = L"C:\\Zandrel\\tools";
    const std::vector<std::pair<std::vector<std::wstring>, std::vector<std::wstring>>> cases = {
        {{L"=C:=C:\\work", L"ComSpec=C:\\windows\\system32\\cmd.exe", L"Path=C:\\windows\\system32;C:\\windows",
          L"TEMP=C:\\temp"},
         {L"=C:=C:\\work", L"ComSpec=C:\\windows\\system32\\cmd.exe",
          L"Path=C:\\windows\\system32;C:\\windows;C:\\Zandrel\\tools", L"TEMP=C:\\temp"}},
        {{L"PATH=C:\\bin;"}, {L"PATH=C:\\bin;C:\\Zandrel\\tools"}},
        {{L"PATH="}, {L"PATH=C:\\Zandrel\\tools"}},
        // No PATH: one in its sorted place, after the hidden drive entries.
        {{L"=C:=C:\\", L"COMSPEC=cmd.exe", L"TEMP=C:\\temp"},
         {L"=C:=C:\\", L"COMSPEC=cmd.exe", L"PATH=C:\\Zandrel\\tools", L"TEMP=C:\\temp"}},
        {{L"A=1"}, {L"A=1", L"PATH=C:\\Zandrel\\tools"}},
        {{}, {L"PATH=C:\\Zandrel\\tools"}},
        // Names that only begin like PATH are other variables.
        {{L"PATHEXT=.COM;.EXE", L"PATH=C:\\bin"}, {L"PATHEXT=.COM;.EXE", L"PATH=C:\\bin;C:\\Zandrel\\tools"}},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(environment_with_path_appended(block(given), folder), block(expected));
}

}  // namespace
}  // namespace zandrel
