// The command run's Windows part: argument quoting read back by the system's own parser, COMSPEC
// carrying out a command line as a child, its exit status, and the help file's place. (The
// sequence around the child is tested in tests/platform/command_run_test.cpp, under wine too.)
#include "windows/command_runner.hpp"

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"
#include "support/expect_run_time_error.hpp"

namespace zandrel {
namespace {

std::vector<std::wstring> parsed_by_windows(const std::wstring& command_line) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> parsed(arguments, arguments + count);
    LocalFree(arguments);
    return parsed;
}

TEST(QuoteWindowsArgument, QuotesOnlyWhereNeeded) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"/C", L"/C"},
        {L"C:\\windows\\system32\\cmd.exe", L"C:\\windows\\system32\\cmd.exe"},
        {L"EDIT.COM RESULTS.TXT", L"\"EDIT.COM RESULTS.TXT\""},
        {L"", L"\"\""},
        {L"C:\\Program Files\\dir\\", L"\"C:\\Program Files\\dir\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"tab\there", L"\"tab\there\""},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(quote_windows_argument(argument), quoted);
}

// Whatever the argument, the C runtime's parser gives it back unchanged, as the only argument
// after the program name.
TEST(QuoteWindowsArgument, TheSystemParserReadsEveryArgumentBack) {
    const std::vector<std::wstring> arguments = {
        L"plain", L"two words", L"", L"\"", L"\\", L"\\\\", L"trailing\\", L"C:\\Program Files\\",
        L"a\\\"b", L"\\\"\\\"", L" lead and trail ", L"x\"y z\\\\\"", L"DEL RESULTS.TXT /P"};
    for (const std::wstring& argument : arguments) {
        const std::vector<std::wstring> parsed = parsed_by_windows(L"program.exe " + quote_windows_argument(argument));
        ASSERT_EQ(parsed.size(), 2u) << std::string(argument.begin(), argument.end());
        EXPECT_EQ(parsed[1], argument) << std::string(argument.begin(), argument.end());
    }
}

TEST(InterpreterCommandLine, IsTheInterpreterSlashCAndTheLine) {
    EXPECT_EQ(interpreter_command_line(L"C:\\windows\\system32\\cmd.exe", "DEL RESULTS.TXT /P"),
              L"C:\\windows\\system32\\cmd.exe /C \"DEL RESULTS.TXT /P\"");
    EXPECT_EQ(parsed_by_windows(interpreter_command_line(L"C:\\My Tools\\cmd.exe", "EDIT.COM ZANDREL.TXT")),
              (std::vector<std::wstring>{L"C:\\My Tools\\cmd.exe", L"/C", L"EDIT.COM ZANDREL.TXT"}));
}

// An environment variable for one test, put back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
        had_ = length > 0;
        if (had_) {
            std::vector<wchar_t> old(length);
            saved_.assign(old.data(), GetEnvironmentVariableW(name, old.data(), length));
        }
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? saved_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    bool had_ = false;
    std::wstring saved_;
};

// COMSPEC for one test, put back afterwards.
class ScopedComspec : public ScopedVariable {
public:
    explicit ScopedComspec(const wchar_t* value) : ScopedVariable(L"COMSPEC", value) {}
};

// The Windows interpreter as the platform wires it, without a console.
CommandRun windows_run(std::function<void()> stop_sound = {}, std::function<void()> flush_output = {}) {
    return CommandRun(std::make_unique<WindowsCommandSystem>(), nullptr, std::move(stop_sound),
                      std::move(flush_output));
}

void run_line(CommandRun& runner, std::string_view line) {
    ScreenModel screen;
    runner.run_command(line, screen);
}

TEST(RunCommand, TheInterpreterCarriesOutTheLineAndIsWaitedFor) {
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "zandrel-run-command.txt";
    std::filesystem::remove(out);
    int stops = 0;
    int flushes = 0;
    CommandRun runner = windows_run([&] { ++stops; }, [&] { ++flushes; });
    EXPECT_NO_THROW(run_line(runner, "ECHO carried out>" + out.string()));
    std::ifstream written(out, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(text, "carried out\r\n") << "the child had ended when run_command returned";
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(flushes, 1);
    written.close();
    std::filesystem::remove(out);
}

TEST(RunCommand, RefusalsAreIllegalFunctionCalls) {
    CommandRun runner = windows_run();
    EXPECT_RUN_TIME_ERROR(run_line(runner, std::string(125, 'x')), ErrorCode::IllegalFunctionCall);
    {
        const ScopedComspec missing(L"C:\\no\\such\\interpreter.exe");
        EXPECT_RUN_TIME_ERROR(run_line(runner, "DEL RESULTS.TXT /P"), ErrorCode::IllegalFunctionCall);
    }
    {
        const ScopedComspec unset(nullptr);
        EXPECT_RUN_TIME_ERROR(run_line(runner, "DEL RESULTS.TXT /P"), ErrorCode::IllegalFunctionCall);
    }
}

// A value in double quotes, as some installers write it, is taken without them, as cmd.exe does.
TEST(WindowsCommandSystem, TheInterpreterIsWhatComspecNames) {
    WindowsCommandSystem system;
    for (const wchar_t* value : {L"C:\\My Tools\\cmd.exe", L"\"C:\\My Tools\\cmd.exe\""}) {
        const ScopedComspec named(value);
        EXPECT_EQ(system.interpreter(), L"C:\\My Tools\\cmd.exe");
    }
    const ScopedComspec unset(nullptr);
    EXPECT_TRUE(system.interpreter().empty());
}

// The interpreter's exit status comes back to the command run; a missing interpreter is a start
// that failed, not one short of memory.
TEST(WindowsCommandSystem, StartAndWaitGivesTheExitStatusOrTheFailure) {
    WindowsCommandSystem system;
    const std::wstring interpreter = system.interpreter();
    ASSERT_FALSE(interpreter.empty()) << "wine sets COMSPEC";
    for (const int status : {0, 3, 255}) {
        const ChildOutcome outcome = system.start_and_wait(interpreter, "EXIT " + std::to_string(status));
        EXPECT_EQ(outcome.start, ChildOutcome::Start::Ran) << status;
        EXPECT_EQ(outcome.exit_status, status);
    }
    const ChildOutcome missing = system.start_and_wait(L"C:\\no\\such\\interpreter.exe", "REM nothing");
    EXPECT_EQ(missing.start, ChildOutcome::Start::Failed);
}

// COMSPEC as a bare name is looked up as cmd.exe looks up a command name: the current folder
// first, then PATH's folders in order (a quoted one too), with PATHEXT's extensions for a name
// without one. A name with a folder, or found nowhere, comes back as it is.
TEST(WindowsCommandSystem, ABareInterpreterNameIsLookedUpAsCmdDoes) {
    const std::filesystem::path saved = std::filesystem::current_path();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zandrel-path-" + std::to_string(GetCurrentProcessId()));
    const std::filesystem::path here = root / "here", empty = root / "empty", tools = root / "my tools";
    for (const std::filesystem::path& folder : {here, empty, tools}) std::filesystem::create_directories(folder);
    for (const std::filesystem::path& file : {tools / "zandrel-probe.exe", tools / "zandrel-twice.exe",
                                              here / "zandrel-twice.exe", tools / "zandrel-script.cmd"})
        std::ofstream(file) << "MZ";
    std::filesystem::create_directory(tools / "zandrel-folder.exe");  // a folder is no program
    std::filesystem::current_path(here);
    {
        const ScopedVariable path(L"PATH", (empty.native() + L";\"" + tools.native() + L"\"").c_str());
        const ScopedVariable extensions(L"PATHEXT", L".COM;.EXE;.CMD");
        const std::vector<std::pair<std::wstring, std::wstring>> cases = {
            {L"zandrel-probe.exe", (tools / "zandrel-probe.exe").native()},
            {L"zandrel-probe", (tools / "zandrel-probe.EXE").native()},
            {L"zandrel-script", (tools / "zandrel-script.CMD").native()},
            {L"zandrel-twice.exe", (here / "zandrel-twice.exe").native()},
            {L"zandrel-folder.exe", L"zandrel-folder.exe"},
            {L"zandrel-nowhere.exe", L"zandrel-nowhere.exe"},
            {L"sub\\zandrel-probe.exe", L"sub\\zandrel-probe.exe"},
            {L"C:zandrel-probe.exe", L"C:zandrel-probe.exe"},
        };
        WindowsCommandSystem system;
        for (const auto& [comspec, found] : cases) {
            const ScopedComspec named(comspec.c_str());
            EXPECT_EQ(system.interpreter(), found) << std::string(comspec.begin(), comspec.end());
        }
    }
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(root);
}

// With COMSPEC=cmd.exe, just cmd, or either quoted, the system's interpreter found on PATH carries out the line,
// and its exit status comes back from run_command; a bare name found nowhere cannot start.
TEST(RunCommand, ABareInterpreterNameOnPathRuns) {
    CommandRun runner = windows_run();
    ScreenModel screen;
    const std::wstring full = WindowsCommandSystem().interpreter();
    const std::wstring quoted = L"\"" + full + L"\"";
    for (const wchar_t* name : {L"cmd.exe", L"cmd", L"CMD", L"\"cmd.exe\"", quoted.c_str()}) {
        const ScopedComspec bare(name);
        EXPECT_EQ(runner.run_command("EXIT 3", screen), 3) << std::filesystem::path(name).string();
    }
    const ScopedComspec missing(L"zandrel-no-such-interpreter.exe");
    EXPECT_RUN_TIME_ERROR(run_line(runner, "EXIT 3"), ErrorCode::IllegalFunctionCall);
}

}  // namespace
}  // namespace zandrel
