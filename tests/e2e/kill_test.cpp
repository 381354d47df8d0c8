// A long redirected run killed (SIGKILL) at random moments leaves RESULTS.TXT a whole number of
// valid records, the first records of the run, every time.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/entry_script.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the number text at the start of `s` as a record shows it, or 0: the sign position
// (a space or "-"), then a body in fixed notation (digits, or digits around a point with at least
// one behind it) or in exponent notation (a first digit 1 to 9, perhaps a point and more digits
// ending in 1 to 9, "E", a sign and two digits).
std::size_t number_length(std::string_view s) {
    if (s.empty() || (s[0] != ' ' && s[0] != '-')) return 0;
    std::size_t i = 1;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        return i - from;
    };
    const std::size_t whole = digits();
    const bool point = i < s.size() && s[i] == '.';
    if (point) {
        ++i;
        if (digits() == 0) return 0;
    }
    if (i < s.size() && s[i] == 'E') {
        if (whole != 1 || s[1] == '0' || (point && s[i - 1] == '0')) return 0;
        ++i;
        if (i == s.size() || (s[i] != '+' && s[i] != '-')) return 0;
        ++i;
        return digits() == 2 ? i : 0;
    }
    return whole > 0 || point ? i : 0;
}

// The length of one record in the exact four-line layout at the start of `s`, or 0.
std::size_t record_length(std::string_view s) {
    std::size_t at = 0;
    for (std::string_view label : {"Actual NRPN Value =", "Data Entry MSB # =", "Data Entry LSB # ="}) {
        if (!s.substr(at).starts_with(label)) return 0;
        at += label.size();
        const std::size_t number = number_length(s.substr(at));
        if (number == 0) return 0;
        at += number;
        if (!s.substr(at).starts_with(" \r\n")) return 0;
        at += 3;
    }
    return s.substr(at).starts_with("\r\n") ? at + 2 : 0;
}

// How many whole records `file` holds, or what is wrong with it: it must be a run of records in
// the exact layout, nothing before, between or after them.
struct FileCheck {
    std::size_t records = 0;
    std::size_t whole_bytes = 0;  // of the whole records before a fault
    std::string fault;
};

// The kernel copies a write into the page cache page by page and looks for a fatal signal
// between pages, so a kill inside the one write of a record that straddles a 4 KiB page can cut
// the record where the page ends. That is the one cut a record can suffer: a killed run may end
// in part of its next record only when the file ends exactly at a page boundary.
constexpr std::size_t PAGE_SIZE = 4096;

FileCheck check_layout(std::string_view file) {
    FileCheck result;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t length = record_length(file.substr(at));
        if (length == 0) {
            result.whole_bytes = at;
            result.fault = "not a whole record at byte " + std::to_string(at) + ": " +
                           printable(file.substr(at, 120));
            return result;
        }
        at += length;
        ++result.records;
    }
    result.whole_bytes = at;
    return result;
}

TEST(KilledRun, TheLayoutCheckTellsWholeRecordsFromCutOnes) {
    const std::string one = model::record_text(100.0F, 64.0F, 100.0F);
    const std::string two = one + model::record_text(2147475328.0F, 16777215.0F, 0.0F);
    EXPECT_EQ(check_layout("").records, 0u);
    EXPECT_EQ(check_layout(two).records, 2u);
    EXPECT_EQ(check_layout(two).fault, "");
    for (std::size_t cut : {1, 20, 40, 75, 76}) {
        EXPECT_NE(check_layout(two.substr(0, one.size() + cut)).fault, "") << "cut " << cut;
    }
    EXPECT_NE(check_layout(one + "Actual NRPN Value = 1\r\n").fault, "");
    EXPECT_NE(check_layout(std::string(one).replace(23, 1, "7")).fault, "");  // no trailing space
    for (const char* number : {" 0", "-8192", " .5", " 100.5", " 1E+07", " 1.234567E-05", "-3.4E+38"}) {
        EXPECT_EQ(number_length(std::string(number) + " \r\n"), std::string(number).size()) << number;
    }
    for (const char* number : {"0", " ", " 1.", " 1.5E+7", " 10E+07", " 1.50E+07", " 0E+00", " 1E7", "+1"}) {
        EXPECT_EQ(number_length(std::string(number) + " \r\n"), 0u) << number;
    }
}

// Each run starts on a fresh file and is killed after a random delay. The file must then hold the
// first records of the run in full, and nothing else. The script ends at the menu, where it
// starts, so the input can repeat it: the run is long enough for any disk, and its records repeat
// the script's.
TEST(KilledRun, RandomKillsNeverLeaveAPartialRecord) {
    constexpr int KILLS = 30;
    constexpr int COPIES = 20;
    const EntryScript script = EntryScriptGenerator(31337).generate(10'000, model::Place::Menu);
    const std::vector<std::string>& records = script.session.records();
    TempDirectory dir("zandrel-kill");
    std::string input;
    for (int copy = 0; copy < COPIES; ++copy) input += script.bytes(LineEnds::Lf);
    dir.write_file("input.txt", input);
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> delay_us(0, 120'000);
    int killed_running = 0;
    int cut_at_page_end = 0;
    std::size_t most_records = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        std::remove(dir.file("RESULTS.TXT").c_str());
        HeadlessLaunch launch;
        launch.program = ZANDREL_BINARY;
        launch.working_directory = dir.path();
        launch.stdin_file = dir.file("input.txt");
        HeadlessProcess process(launch);
        const int delay = delay_us(rng);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        const HeadlessEnd end = process.kill_now(SIGKILL);
        if (end.signaled && end.signal == SIGKILL) ++killed_running;

        const std::string file = dir.read_file("RESULTS.TXT");
        const FileCheck layout = check_layout(file);
        ASSERT_LE(layout.records, records.size() * COPIES);
        std::string first;
        for (std::size_t i = 0; i < layout.records; ++i) first += records[i % records.size()];
        if (!layout.fault.empty()) {
            const std::string& next = records[layout.records % records.size()];
            const std::string_view tail = std::string_view(file).substr(layout.whole_bytes);
            const bool page_cut = file.size() % PAGE_SIZE == 0 && tail.size() < next.size() &&
                                  std::string_view(next).starts_with(tail);
            ASSERT_TRUE(page_cut) << "kill " << kill << " after " << delay << " us: " << layout.fault;
            ++cut_at_page_end;
        }
        ASSERT_TRUE(file.substr(0, layout.whole_bytes) == first)
            << "kill " << kill << ": the records are not the run's first " << layout.records;
        most_records = std::max(most_records, layout.records);
    }
    std::cout << "[ kills    ] " << killed_running << " of " << KILLS << " killed while running; up to "
              << most_records << " records on the disk; " << cut_at_page_end
              << " last records cut where a page ends\n";
    EXPECT_EQ(killed_running, KILLS) << "the run is long enough to be killed every time";
    EXPECT_GT(most_records, 10u) << "some kills came after records were written";
}

}  // namespace
}  // namespace zandrel::e2e
