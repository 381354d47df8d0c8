// A long redirected run killed (SIGKILL) at random moments leaves RESULTS.TXT a whole number of
// valid records, the first records of the run, every time.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/entry_script.hpp"
#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

// One record in the exact four-line layout: each number is the sign position and a body in fixed
// or exponent notation, then one space.
const std::string NUMBER = R"([ -](?:[0-9]+|[0-9]*\.[0-9]+|[1-9](?:\.[0-9]*[1-9])?E[+-][0-9]{2}))";

std::regex record_layout() {
    std::string pattern =
        "Actual NRPN Value =(?:N) \r\nData Entry MSB # =(?:N) \r\nData Entry LSB # =(?:N) \r\n\r\n";
    for (std::size_t at; (at = pattern.find("(?:N)")) != std::string::npos;) {
        pattern.replace(at, 5, "(?:" + NUMBER + ")");
    }
    return std::regex(pattern);
}

// How many whole records `file` holds, or what is wrong with it: it must be a run of records in
// the exact layout, nothing before, between or after them.
struct FileCheck {
    std::size_t records = 0;
    std::string fault;
};

FileCheck check_layout(const std::string& file) {
    static const std::regex layout = record_layout();
    FileCheck result;
    auto at = file.cbegin();
    std::smatch match;
    while (at != file.cend()) {
        if (!std::regex_search(at, file.cend(), match, layout, std::regex_constants::match_continuous)) {
            result.fault = "not a whole record at byte " + std::to_string(at - file.cbegin()) + ": " +
                           printable(std::string(at, std::min(at + 120, file.cend())));
            return result;
        }
        at = match[0].second;
        ++result.records;
    }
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
}

// Each run starts on a fresh file and is killed after a random delay. The file must then hold the
// first records of the script in full, and nothing else.
TEST(KilledRun, RandomKillsNeverLeaveAPartialRecord) {
    constexpr int KILLS = 30;
    const EntryScript script = EntryScriptGenerator(31337).generate(30'000, model::Place::Value);
    const std::vector<std::string>& expected = script.session.records();
    TempDirectory dir("zandrel-kill");
    dir.write_file("input.txt", script.bytes(LineEnds::Lf));
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> delay_us(0, 120'000);
    int killed_running = 0;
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
        ASSERT_EQ(layout.fault, "") << "kill " << kill << " after " << delay << " us";
        ASSERT_LE(layout.records, expected.size());
        std::string first;
        for (std::size_t i = 0; i < layout.records; ++i) first += expected[i];
        ASSERT_TRUE(file == first) << "kill " << kill << ": the records are not the run's first "
                                   << layout.records;
        most_records = std::max(most_records, layout.records);
    }
    std::cout << "[ kills    ] " << killed_running << " of " << KILLS << " killed while running; up to "
              << most_records << " records on the disk\n";
    EXPECT_EQ(killed_running, KILLS) << "the run is long enough to be killed every time";
    EXPECT_GT(most_records, 10u) << "some kills came after records were written";
}

}  // namespace
}  // namespace zandrel::e2e
