// The two conversion screens as the real program draws them on an 80x25 terminal: the rows of a
// pass, returns to the menu, the silent restart, scrolling, and a results file that is read-only.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/conversion_model.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/zandrel_run.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int ROWS = 25;

// The rows a user sees, trailing blanks left out (a result line's own trailing space included).
using Rows = std::vector<std::string>;

std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// The result lines of one pass, as the screen shows them.
Rows result_rows(const std::string& value, const std::string& msb, const std::string& lsb) {
    return {"Actual NRPN Value =" + value, "Data Entry MSB # =" + msb, "Data Entry LSB # =" + lsb};
}

// Rows 1 to 25 as given, the rest blank.
Rows whole_screen(Rows top) {
    for (auto& row : top) row = trimmed(row);
    top.resize(ROWS);
    return top;
}

Rows screen_rows(const TerminalHarness& h) {
    Rows rows;
    for (int row = 1; row <= ROWS; ++row) rows.push_back(h.row_text_trimmed(row));
    return rows;
}

// The screen holds exactly `rows`, with the visible cursor at `cursor`.
bool shows(const TerminalHarness& h, const Rows& rows, Position cursor) {
    return screen_rows(h) == rows && h.cursor() == cursor && h.cursor_visible();
}

Position behind(int row, std::string_view text) { return {row, static_cast<int>(text.size()) + 1}; }

// A screen just started (or restarted): its first prompt alone on row 1, everything else blank.
Rows fresh_screen(std::string_view prompt) { return whole_screen({std::string(prompt)}); }

class ConversionScreen : public ::testing::Test {
protected:
    // Starts the program in a fresh directory, as `program` with `args` (the binary by default).
    void start(std::string program = ZANDREL_BINARY, std::vector<std::string> args = {}) {
        LaunchOptions options;
        options.program = std::move(program);
        options.args = std::move(args);
        options.working_directory = dir_.path();
        term_ = std::make_unique<TerminalHarness>(options);
        ASSERT_TRUE(wait_for_menu()) << h().screen_dump();
    }

    TerminalHarness& h() { return *term_; }

    bool wait_for_menu() { return e2e::wait_for_menu(h()); }

    // Types `keys` and waits until the screen shows `rows` with the cursor at `cursor` and, if
    // given, RESULTS.TXT holds `results`, all at once.
    ::testing::AssertionResult type_and_expect(const std::string& keys, const Rows& rows, Position cursor,
                                               const std::optional<std::string>& results = std::nullopt) {
        if (!h().send(keys)) return ::testing::AssertionFailure() << "could not type " << printable(keys);
        if (h().wait_until([&](const TerminalHarness& t) {
                return shows(t, rows, cursor) && (!results || this->results() == *results);
            })) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "after typing " << printable(keys) << ", expected cursor at " << cursor.row << ","
                << cursor.col << " and rows:\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].empty()) failure << "  " << i + 1 << ": " << rows[i] << "\n";
        }
        if (results) failure << "and RESULTS.TXT " << printable(*results) << ", holding " << printable(this->results()) << "\n";
        return failure << "got:\n" << h().screen_dump();
    }

    // From the menu into a screen, whose first prompt stands alone on row 1.
    ::testing::AssertionResult open(const std::string& letter, std::string_view prompt) {
        return type_and_expect(letter + "\r", fresh_screen(prompt), behind(1, prompt));
    }

    // Types an entry that goes back to the main menu.
    ::testing::AssertionResult back_to_menu(const std::string& entry) {
        if (!h().send(entry + "\r")) return ::testing::AssertionFailure() << "could not type";
        if (wait_for_menu()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printable(entry) << " did not return to the menu\n"
                                             << h().screen_dump();
    }

    std::string results() const { return dir_.read_file("RESULTS.TXT"); }

    TempDirectory dir_{"zandrel-conversion"};
    std::unique_ptr<TerminalHarness> term_;
};

TEST_F(ConversionScreen, OnePassOfTheDataEntryScreen) {
    start();
    ASSERT_TRUE(open("d", VALUE_PROMPT));
    Rows rows = {std::string(VALUE_PROMPT) + "100", ""};
    for (auto& line : result_rows(" 100 ", " 64 ", " 100 ")) rows.push_back(line);
    rows.push_back("");
    rows.emplace_back(VALUE_PROMPT);
    const std::string record = "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";
    ASSERT_TRUE(type_and_expect("100\r", whole_screen(rows), behind(7, VALUE_PROMPT), record));
    EXPECT_TRUE(h().wait_until([](const TerminalHarness& t) { return t.cursor_shape() == CursorShape::Underline; }));
    EXPECT_EQ(results().size(), 77u);
}

TEST_F(ConversionScreen, OnePassOfTheActualValueScreen) {
    start();
    ASSERT_TRUE(open("A", MSB_PROMPT));
    ASSERT_TRUE(type_and_expect("64\r", whole_screen({std::string(MSB_PROMPT) + "64", std::string(LSB_PROMPT)}), behind(2, LSB_PROMPT)));
    Rows rows = {std::string(MSB_PROMPT) + "64", std::string(LSB_PROMPT) + "0", ""};
    for (auto& line : result_rows(" 0 ", " 64 ", " 0 ")) rows.push_back(line);
    rows.push_back("");
    rows.emplace_back(MSB_PROMPT);
    ASSERT_TRUE(type_and_expect("0\r", whole_screen(rows), behind(8, MSB_PROMPT),
                                "Actual NRPN Value = 0 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 0 \r\n\r\n"));
}

struct ValueCase {
    const char* entry;
    const char* value;  // the number texts as shown, sign position included
    const char* msb;
    const char* lsb;
};

// One pass each, on a fresh run: the rows and the record.
TEST_F(ConversionScreen, DataEntryResultsOnScreenAndInTheFile) {
    const std::vector<ValueCase> cases = {
        {"-8192", "-8192", " 0", " 0"},          // the minus sign takes the blank after "="
        {"-.1", "-.1", " 63", " 0"},             // not the way back to the menu
        {"", " 0", " 64", " 0"},                 // an empty reply reads as 0
        {"8 192", " 8192", " 128", " 0"},        // no range check
        {"-8193", "-8193", "-1", "-1"},
        {"2147475328", " 2.147475E+09", " 1.677722E+07", " 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("entry \"") + c.entry + "\"");
        std::remove(dir_.file("RESULTS.TXT").c_str());
        start();
        ASSERT_TRUE(open("d", VALUE_PROMPT));
        Rows rows = {std::string(VALUE_PROMPT) + c.entry, ""};
        const std::string v = std::string(c.value) + " ", m = std::string(c.msb) + " ", l = std::string(c.lsb) + " ";
        for (auto& line : result_rows(v, m, l)) rows.push_back(line);
        rows.push_back("");
        rows.emplace_back(VALUE_PROMPT);
        ASSERT_TRUE(type_and_expect(std::string(c.entry) + "\r", whole_screen(rows), behind(7, VALUE_PROMPT),
                                    "Actual NRPN Value =" + v + "\r\nData Entry MSB # =" + m +
                                        "\r\nData Entry LSB # =" + l + "\r\n\r\n"));
    }
}

TEST_F(ConversionScreen, ActualValueResultsHaveNoRangeCheck) {
    const std::vector<ValueCase> cases = {
        {"128 0", " 8192", " 128", " 0"},
        {"-1 0", "-8320", "-1", " 0"},
        {"1.5 2.5", "-7997.5", " 1.5", " 2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("entries ") + c.entry);
        std::remove(dir_.file("RESULTS.TXT").c_str());
        const std::string both = c.entry;
        const std::string msb = both.substr(0, both.find(' ')), lsb = both.substr(both.find(' ') + 1);
        start();
        ASSERT_TRUE(open("a", MSB_PROMPT));
        ASSERT_TRUE(h().send(msb + "\r"));
        Rows rows = {std::string(MSB_PROMPT) + msb, std::string(LSB_PROMPT) + lsb, ""};
        for (auto& line : result_rows(std::string(c.value) + " ", std::string(c.msb) + " ", std::string(c.lsb) + " ")) {
            rows.push_back(line);
        }
        rows.push_back("");
        rows.emplace_back(MSB_PROMPT);
        ASSERT_TRUE(type_and_expect(lsb + "\r", whole_screen(rows), behind(8, MSB_PROMPT),
                                    model::record_text(std::stof(c.value), std::stof(c.msb), std::stof(c.lsb))));
    }
}

// .1, 0.1 and 1E-1 at any prompt go back to the menu with nothing logged for the pass; choosing
// a screen again starts it on a cleared screen.
TEST_F(ConversionScreen, SentinelsReturnToTheMenuAndTheScreenStartsAgainCleared) {
    start();
    ASSERT_TRUE(open("d", VALUE_PROMPT));
    ASSERT_TRUE(h().send("5\r"));
    ASSERT_TRUE(h().wait_for_text(7, VALUE_PROMPT)) << h().screen_dump();
    for (const char* sentinel : {".1", "0.1", "1E-1"}) {
        SCOPED_TRACE(sentinel);
        ASSERT_TRUE(back_to_menu(sentinel));
        ASSERT_TRUE(open("D", VALUE_PROMPT));
    }
    ASSERT_TRUE(back_to_menu(".1"));
    ASSERT_TRUE(open("a", MSB_PROMPT));
    ASSERT_TRUE(back_to_menu("0.1")) << "at the MSB prompt";
    ASSERT_TRUE(open("a", MSB_PROMPT));
    ASSERT_TRUE(type_and_expect("64\r", whole_screen({std::string(MSB_PROMPT) + "64", std::string(LSB_PROMPT)}), behind(2, LSB_PROMPT)));
    ASSERT_TRUE(back_to_menu("0.1")) << "at the LSB prompt";
    ASSERT_TRUE(type_and_expect("a\r", fresh_screen(MSB_PROMPT), behind(1, MSB_PROMPT), model::record_text(5.0F, 64.0F, 5.0F)))
        << "the screen starts cleared; only the one pass is logged";
}

// A conversion out of range clears the screen and asks again on row 1; the file is untouched.
TEST_F(ConversionScreen, OutOfRangeRestartsTheScreenSilently) {
    start();
    ASSERT_TRUE(open("d", VALUE_PROMPT));
    ASSERT_TRUE(h().send("5\r"));
    ASSERT_TRUE(h().wait_for_text(7, VALUE_PROMPT)) << h().screen_dump();
    const std::string one_record = model::record_text(5.0F, 64.0F, 5.0F);
    std::string logged = one_record;
    for (const char* entry : {"3E9", "-3E9", "2147475456"}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(h().send("7\r"));  // a pass on the screen, so that the restart shows
        ASSERT_TRUE(h().wait_for_text(13, VALUE_PROMPT)) << h().screen_dump();
        logged += model::record_text(7.0F, 64.0F, 7.0F);
        ASSERT_TRUE(type_and_expect(std::string(entry) + "\r", fresh_screen(VALUE_PROMPT), behind(1, VALUE_PROMPT), logged));
        EXPECT_EQ(h().bell_count(), 0);
        ASSERT_TRUE(h().send("5\r"));
        ASSERT_TRUE(h().wait_for_text(7, VALUE_PROMPT)) << h().screen_dump();
        logged += one_record;
    }

    ASSERT_TRUE(back_to_menu(".1"));
    ASSERT_TRUE(type_and_expect("a\r", fresh_screen(MSB_PROMPT), behind(1, MSB_PROMPT), logged));
    ASSERT_TRUE(h().send("1\r1\r"));
    ASSERT_TRUE(h().wait_for_text(8, MSB_PROMPT)) << h().screen_dump();
    ASSERT_TRUE(h().send("1E37\r"));
    ASSERT_TRUE(h().wait_for_text(9, LSB_PROMPT)) << h().screen_dump();
    ASSERT_TRUE(type_and_expect("5\r", fresh_screen(MSB_PROMPT), behind(1, MSB_PROMPT),
                                logged + model::record_text(-8063.0F, 1.0F, 1.0F)));
}

// Passes follow each other down the screen; at the bottom of the text window the earliest rows
// scroll off the top, and row 25 stays blank.
TEST_F(ConversionScreen, PassesScrollTheEarliestRowsOffTheTop) {
    start();
    ASSERT_TRUE(open("d", VALUE_PROMPT));
    std::vector<std::string> lines;  // everything written, one entry per row
    for (int value = 1; value <= 7; ++value) {
        SCOPED_TRACE(value);
        const std::string text = std::to_string(value);
        lines.push_back(std::string(VALUE_PROMPT) + text);
        lines.push_back("");
        for (auto& line : result_rows(" " + text + " ", " 64 ", " " + text + " ")) lines.push_back(line);
        lines.push_back("");
        std::vector<std::string> all = lines;
        all.emplace_back(VALUE_PROMPT);
        const std::size_t first = all.size() > 24 ? all.size() - 24 : 0;
        const Rows visible(all.begin() + static_cast<long>(first), all.end());
        ASSERT_TRUE(type_and_expect(text + "\r", whole_screen(visible), behind(static_cast<int>(visible.size()), VALUE_PROMPT)));
    }
    EXPECT_NE(h().row_text_trimmed(1), std::string(VALUE_PROMPT) + "1") << "the first pass has scrolled off";
}

// The user the program runs as when the tests run as root, so that file permissions apply.
constexpr const char* UNPRIVILEGED_ID = "65534";

std::string setpriv_path() {
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

std::vector<std::string> setpriv_args(const std::vector<std::string>& command) {
    std::vector<std::string> args = {std::string("--reuid=") + UNPRIVILEGED_ID,
                                     std::string("--regid=") + UNPRIVILEGED_ID, "--clear-groups", "--"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// A read-only RESULTS.TXT: every pass is restarted right after its result lines and nothing is
// logged, until the file may be written again.
TEST_F(ConversionScreen, ReadOnlyResultsFileRestartsEveryPass) {
    const bool root = ::geteuid() == 0;
    const std::string setpriv = root ? setpriv_path() : "";
    if (root && setpriv.empty()) GTEST_SKIP() << "running as root and setpriv is missing: cannot make a file read-only";
    if (root) {
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        HeadlessLaunch probe;
        probe.program = setpriv;
        probe.args = setpriv_args({"/bin/sh", "-c", "cd \"$0\" && test -x \"$1\"", dir_.path(), ZANDREL_BINARY});
        HeadlessProcess process(probe);
        const auto end = process.wait(scaled_timeout(10s));
        if (!end || !end->exited || end->code != 0) {
            GTEST_SKIP() << "user " << UNPRIVILEGED_ID << " cannot enter " << dir_.path() << " or run " << ZANDREL_BINARY;
        }
    }
    const std::string before = model::record_text(1.0F, 64.0F, 1.0F);
    dir_.write_file("RESULTS.TXT", before);
    ASSERT_EQ(::chmod(dir_.file("RESULTS.TXT").c_str(), 0444), 0);
    if (root) {
        start(setpriv, setpriv_args({ZANDREL_BINARY}));
    } else {
        start();
    }
    ASSERT_TRUE(open("d", VALUE_PROMPT));
    for (const char* entry : {"100", "-5", "7"}) {
        SCOPED_TRACE(entry);
        const std::size_t mark = h().bytes_received();
        ASSERT_TRUE(h().send(std::string(entry) + "\r"));
        // The restart leaves the screen as it was before the entry, with the lost record named on
        // the bottom row; the file stays as it was.
        Rows restarted = fresh_screen(VALUE_PROMPT);
        restarted.back() = "RESULTS.TXT could not be written: Path/File access error";
        EXPECT_TRUE(h().wait_until([&](const TerminalHarness& t) {
            return t.bytes_received() > mark && shows(t, restarted, behind(1, VALUE_PROMPT)) && results() == before;
        })) << h().screen_dump();
    }
    ASSERT_EQ(::chmod(dir_.file("RESULTS.TXT").c_str(), root ? 0666 : 0644), 0);
    Rows rows = {std::string(VALUE_PROMPT) + "42", ""};
    for (auto& line : result_rows(" 42 ", " 64 ", " 42 ")) rows.push_back(line);
    rows.push_back("");
    rows.push_back(std::string(VALUE_PROMPT));
    ASSERT_TRUE(type_and_expect("42\r", whole_screen(rows), behind(7, VALUE_PROMPT),
                                before + model::record_text(42.0F, 64.0F, 42.0F)));
}

}  // namespace
}  // namespace zandrel::e2e
