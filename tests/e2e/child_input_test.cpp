// Commands started from the file actions read a redirected standard input from the first byte the
// program has not used, and the program reads on from where they stopped: through a pipe, from a
// regular file, and from a file whose command lines lie past the first block the program reads.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/conversion_model.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

enum class Feed { Pipe, File };

struct ChildInputCase {
    const char* name;
    Feed feed;
    const char* line_end;
    int padding_replies;  // menu replies that only redraw the menu, before the file actions
};

// An editor that reads one line of its standard input and keeps it beside the file it was given.
constexpr std::string_view LINE_READING_EDITOR =
    "#!/bin/sh\n"
    "IFS= read -r line\n"
    "printf '%s|' \"$line\" >> EDITOR_READ.TXT\n";

// Sets the environment zandrel-command sees for the test's lifetime, and puts it back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

std::string input_lines(const std::vector<std::string>& lines, std::string_view line_end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + std::string(line_end);
    return bytes;
}

// F answers the deletion question with y (zandrel-command reads it), the key wait takes the
// rest of that line, H starts the editor, which reads its own line; two conversions follow.
TEST(ChildInput, CommandsReadTheirOwnLineAndTheProgramReadsOnAfterThem) {
    const std::vector<ChildInputCase> cases = {
        {"pipe, LF", Feed::Pipe, "\n", 0},
        {"pipe, CR LF", Feed::Pipe, "\r\n", 0},
        {"pipe, past the first 4096 bytes", Feed::Pipe, "\n", 2100},
        {"file, LF", Feed::File, "\n", 0},
        {"file, CR LF", Feed::File, "\r\n", 0},
        {"file, past the first 4096 bytes", Feed::File, "\n", 2100},
        {"file, CR LF past the first 4096 bytes", Feed::File, "\r\n", 1400},
        // A bare CR ends a line too; the byte after it is the child's, as after an LF.
        {"pipe, CR", Feed::Pipe, "\r", 0},
        {"file, CR", Feed::File, "\r", 0},
    };
    TempDirectory tools("zandrel-child-input-tools");
    tools.write_file("editor", LINE_READING_EDITOR);
    std::filesystem::permissions(tools.file("editor"), std::filesystem::perms::owner_all);
    const ScopedVariable editor("EDITOR", tools.file("editor").c_str());
    const ScopedVariable visual("VISUAL", nullptr);
    const ScopedVariable interpreter("COMSPEC", nullptr);  // zandrel-command beside the binary

    for (const ChildInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir("zandrel-child-input");
        dir.write_file("RESULTS.TXT", model::record_text(1, 64, 1));
        // The editor reads up to an LF, which a CR-only input has none of: there it is not started.
        const bool editor = std::string_view(c.line_end) != "\r";
        std::vector<std::string> lines(static_cast<std::size_t>(c.padding_replies), "x");
        for (const char* line : {"f", "y", "h", "the editor's line", "d", "100", "-8192", ".1"}) {
            if (editor || (std::string_view(line) != "h" && std::string_view(line) != "the editor's line"))
                lines.push_back(line);
        }
        const std::string input = input_lines(lines, c.line_end);
        ASSERT_TRUE(c.padding_replies == 0 || input.size() > 4096 + 32);
        dir.write_file("input.txt", input);

        HeadlessLaunch launch;
        launch.working_directory = dir.path();
        if (c.feed == Feed::Pipe) {
            launch.program = "/bin/sh";
            launch.args = {"-c", "cat input.txt | \"$0\"", ZANDREL_BINARY};
        } else {
            launch.program = ZANDREL_BINARY;
            launch.stdin_file = dir.file("input.txt");
        }
        HeadlessProcess process(launch);
        ASSERT_TRUE(process.wait(scaled_timeout(30s)).has_value()) << "the run did not end";

        const std::string read_by_editor = std::string("the editor's line") + (c.line_end[0] == '\r' ? "\r" : "") + "|";
        EXPECT_EQ(dir.read_file("EDITOR_READ.TXT"), editor ? read_by_editor : "");
        const std::string expected = model::record_text(100, 64, 100) + model::record_text(-8192, 0, 0);
        EXPECT_EQ(printable(dir.read_file("RESULTS.TXT")), printable(expected))
            << "the old record deleted, both conversions after the editor logged";
    }
}

}  // namespace
}  // namespace zandrel::e2e
