// Quoting for cmd.exe: the words read back by the interpreter and the C runtime, and paths the
// ANSI code page cannot carry.
#include "windows/interpreter_quoting.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

TEST(InterpreterWord, QuotesWhatTheInterpreterTreatsSpecially) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"ZANDREL.TXT", L"ZANDREL.TXT"},
        {L"C:\\Zandrel\\ZANDREL.TXT", L"C:\\Zandrel\\ZANDREL.TXT"},
        {L"C:\\Program Files\\Zandrel\\ZANDREL.TXT", L"\"C:\\Program Files\\Zandrel\\ZANDREL.TXT\""},
        {L"C:\\Tom & Jerry\\ZANDREL.TXT", L"\"C:\\Tom & Jerry\\ZANDREL.TXT\""},
        {L"C:\\x^y\\(1)\\a;b,c=d!e'f+g`h~i[j]{k}", L"\"C:\\x^y\\(1)\\a;b,c=d!e'f+g`h~i[j]{k}\""},
        {L"C:\\100% sure\\ZANDREL.TXT", L"\"C:\\100% sure\\ZANDREL.TXT\""},
        {L"C:\\My Folder\\", L"\"C:\\My Folder\\\\\""},  // the closing quote stays a quote
    };
    for (const auto& [path, word] : cases) EXPECT_EQ(interpreter_word(path), word);
}

TEST(InterpreterWord, RefusesWhatCannotBePassed) {
    for (const std::wstring path : {L"", L"C:\\a\"b", L"C:\\%PATH%\\x", L"C:\\50%\\75%", L"C:\\line\nend", L"C:\\tab\there"})
        EXPECT_EQ(interpreter_word(path), std::nullopt) << std::string(path.begin(), path.end());
}

TEST(InterpreterTail, IsSlashCAndTheLineInTheQuotesTheInterpreterTakesOff) {
    EXPECT_EQ(interpreter_tail(L"DEL RESULTS.TXT /P"), L"/C \"DEL RESULTS.TXT /P\"");
    EXPECT_EQ(interpreter_tail(L"EDIT.COM \"C:\\Program Files\\ZANDREL.TXT\""),
              L"/C \"EDIT.COM \"C:\\Program Files\\ZANDREL.TXT\"\"");
}

// cmd.exe itself: a file named by a quoted word with blanks and special characters is found, and
// the echoed argument comes back as the word.
TEST(InterpreterWord, TheInterpreterFindsTheFileItNames) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (L"zandrel quoting & (" + std::to_wstring(GetCurrentProcessId()) + L")");
    std::filesystem::create_directories(folder);
    const std::wstring file = (folder / L"ZANDREL.TXT").wstring();
    std::ofstream(std::filesystem::path(file), std::ios::binary) << "help\r\n";
    const std::wstring out = (std::filesystem::temp_directory_path() / L"zandrel-quoting-out.txt").wstring();
    const std::optional<std::wstring> word = interpreter_word(file);
    ASSERT_TRUE(word.has_value());
    std::wstring line = L"cmd.exe " + interpreter_tail(L"TYPE " + *word + L" > \"" + out + L"\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::ifstream typed(std::filesystem::path(out), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(typed), {}), "help\r\n");
    typed.close();
    std::filesystem::remove(out);
    std::filesystem::remove_all(folder);
}

std::wstring widened(const std::string& bytes) {
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return wide;
}

// A path the code page carries comes as its word; one it does not, as a short form that names
// the same file; one that no form carries (a lone surrogate, which no code page has) not at all.
TEST(CommandLinePath, InTheCodePageElseTheShortFormElseNothing) {
    EXPECT_EQ(command_line_path(L"C:\\Program Files\\Zandrel\\ZANDREL.TXT", 115),
              "\"C:\\Program Files\\Zandrel\\ZANDREL.TXT\"");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (L"zandrel \x4E00\x0416 " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::wstring file = (folder / L"ZANDREL.TXT").wstring();
    std::ofstream(std::filesystem::path(file), std::ios::binary) << "help\r\n";
    const std::optional<std::string> carried = command_line_path(file, 115);
    ASSERT_TRUE(carried.has_value());
    std::wstring named = widened(*carried);
    if (named.front() == L'"') named = named.substr(1, named.size() - 2);
    std::vector<wchar_t> long_form(32768);
    const DWORD length = GetLongPathNameW(named.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
    EXPECT_EQ(std::wstring(long_form.data(), length), file) << *carried;
    std::filesystem::remove_all(folder);
    EXPECT_EQ(command_line_path(L"C:\\no such \xD800 folder\\ZANDREL.TXT", 115), std::nullopt);
}

// A path whose word would make the help's command line too long (a folder on a synced desktop) is
// given in its short form, which names the same file; with room for the full word, the full word.
TEST(CommandLinePath, TooLongForTheRoomIsTheShortForm) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (L"zandrel " + std::wstring(100, L'd') + L" " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::wstring file = (folder / L"ZANDREL.TXT").wstring();
    std::ofstream(std::filesystem::path(file), std::ios::binary) << "help\r\n";
    const std::string full = "\"" + std::string(file.begin(), file.end()) + "\"";
    ASSERT_GT(full.size(), 115U);
    EXPECT_EQ(command_line_path(file, full.size()), full);
    const std::optional<std::string> carried = command_line_path(file, 115);
    ASSERT_TRUE(carried.has_value());
    EXPECT_LE(carried->size(), 115U) << *carried;
    std::wstring named = widened(*carried);
    if (named.front() == L'"') named = named.substr(1, named.size() - 2);
    std::vector<wchar_t> long_form(32768);
    const DWORD length = GetLongPathNameW(named.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
    EXPECT_EQ(std::wstring(long_form.data(), length), file) << *carried;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zandrel
