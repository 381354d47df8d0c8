// Checks the terminal harness itself against /bin/sh scripts whose screens are known exactly.
#include "e2e/support/terminal_harness.hpp"

#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/command_test_support.hpp"
#include "support/scratch_directory.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

// The script goes to sh as the single argument after -c, so it needs no quoting beyond its own. In
// the C++ strings a doubled backslash reaches the script as one, so the script's printf, not the
// compiler, turns \\033 into an escape byte. Tests change the returned options before launching.
LaunchOptions shell(const std::string& script) {
    LaunchOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

// Runs the script to its end and expects a clean exit.
void run_to_end(TerminalHarness& h) {
    // An empty status means the wait ran out while the program was still running. The ASSERT
    // macros leave only this helper, so after a failure the calling test carries on with its own
    // checks.
    auto status = h.wait_exit();
    ASSERT_TRUE(status.has_value()) << h.screen_dump();
    ASSERT_TRUE(status->exited) << h.screen_dump();
    ASSERT_EQ(status->code, 0) << h.screen_dump();
}

// A process that has gone or is only a zombie no longer runs.
bool process_alive(pid_t pid) {
    // The stat line starts with the pid, the name in parentheses and a state letter. Splitting on
    // blanks finds the state only when the name contains none, as with the sleep process checked
    // here.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    if (!(stat >> pid_field >> name >> state)) return false;
    return state != "Z" && state != "X";
}

TEST(HarnessScreen, TextLandsInRowsAndCursorFollows) {
    // Positions are one-based, row before column. The escape moves to row 10, column 20; writing X
    // there leaves the cursor at column 21.
    TerminalHarness h(shell("printf 'first\\r\\nsecond\\033[10;20HX'"));
    run_to_end(h);
    EXPECT_EQ(h.row_text_trimmed(1), "first");
    EXPECT_EQ(h.row_text_trimmed(2), "second");
    EXPECT_EQ(h.row_text(1).size(), 80u) << "row_text keeps the trailing blanks";
    EXPECT_EQ(h.cell(10, 20).code_point, U'X');
    EXPECT_EQ(h.cursor(), (Position{10, 21}));
    EXPECT_EQ(h.find_text("X"), (Position{10, 20}));
    EXPECT_FALSE(h.find_text("absent").has_value());
    // The last cell was never written and reads as a space, while row 26 and row 0 lie just
    // outside the screen and must throw.
    EXPECT_EQ(h.cell(25, 80).code_point, U' ');
    EXPECT_THROW(h.cell(26, 1), std::out_of_range);
    EXPECT_THROW(h.row_text(0), std::out_of_range);
}

TEST(HarnessScreen, TheTerminalIs80By25WithXtermName) {
    // stty reads the size from its standard input, so this also shows that the script's input is
    // the terminal. It prints rows before columns.
    TerminalHarness h(shell("stty size; printf '%s' \"$TERM\""));
    run_to_end(h);
    EXPECT_EQ(h.row_text_trimmed(1), "25 80");
    EXPECT_EQ(h.row_text_trimmed(2), "xterm-256color");
}

TEST(HarnessScreen, Utf8BoxDrawingCharacterReadsBack) {
    // U+2500, the single horizontal line, which code page 437 has at 196.
    TerminalHarness h(shell("printf 'a\\342\\224\\200\\342\\224\\200b'"));
    run_to_end(h);
    // Three bytes, octal 342 224 200, must end up as one character in one cell. The b is the
    // eighth byte sent but stands in column 4.
    EXPECT_EQ(h.cell(1, 2).code_point, U'\u2500');
    EXPECT_EQ(h.cell(1, 3).text, "\u2500");
    EXPECT_EQ(h.row_text_trimmed(1), "a\u2500\u2500b");
    EXPECT_EQ(h.find_text("b"), (Position{1, 4})) << "columns count characters, not bytes";
}

// The sgr text holds only the parameters, without the leading escape or the final m. The expected
// colours use PC numbering, with -1 for a colour that has no PC equivalent.
struct ColorCase {
    const char* sgr;
    int fg;
    int bg;
};

// Each SGR is written in front of one letter, reset after it; the cell must show the PC pair.
TEST(HarnessColors, SgrColoursMapToThePcPalette) {
    // ANSI and PC numbers swap the red and blue bits: ANSI 1 (31) becomes PC 4, ANSI 3 (33)
    // becomes 6, and bright ANSI 9 (91) becomes 12. The defaults are 7 on 0, which is why 39 and
    // 49 bring those values back.
    const std::vector<ColorCase> cases = {
        {"0", 7, 0},     {"30", 0, 0},    {"31", 4, 0},    {"32", 2, 0},    {"33", 6, 0},
        {"34", 1, 0},    {"35", 5, 0},    {"36", 3, 0},    {"37", 7, 0},    {"90", 8, 0},
        {"91", 12, 0},   {"92", 10, 0},   {"93", 14, 0},   {"94", 9, 0},    {"95", 13, 0},
        {"96", 11, 0},   {"97", 15, 0},   {"41", 7, 4},    {"44", 7, 1},    {"43;34", 1, 6},
        {"46;31", 4, 3}, {"101", 7, 12},  {"104", 7, 9},   {"38;5;11", 14, 0},
        {"38;5;12;48;5;3", 9, 6},         {"93;39", 7, 0}, {"44;49", 7, 0}, {"38;5;196", -1, 0},
    };
    std::string script = "printf '";
    // Each case prints exactly one x, so case i is found in column i + 1 of row 1. The list must
    // stay within 80 cases or the letters wrap to the next row.
    for (const auto& c : cases) script += std::string("\\033[") + c.sgr + "mx\\033[0m";
    script += "'";
    TerminalHarness h(shell(script));
    run_to_end(h);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Cell cell = h.cell(1, static_cast<int>(i) + 1);
        EXPECT_EQ(cell.code_point, U'x') << "SGR " << cases[i].sgr;
        EXPECT_EQ(cell.fg, cases[i].fg) << "SGR " << cases[i].sgr;
        EXPECT_EQ(cell.bg, cases[i].bg) << "SGR " << cases[i].sgr;
    }
}

TEST(HarnessColors, ReverseVideoReportsTheColoursShown) {
    // Blue on brown is PC 1 on 6. With reverse on, the cell must report the colours already
    // exchanged, 6 on 1, along with the reverse flag.
    TerminalHarness h(shell("printf '\\033[34;43;7mR\\033[0mB\\033[1;33mY'"));
    run_to_end(h);
    Cell reversed = h.cell(1, 1);
    EXPECT_TRUE(reversed.reverse);
    EXPECT_EQ(reversed.fg, 6);
    EXPECT_EQ(reversed.bg, 1);
    EXPECT_FALSE(h.cell(1, 2).reverse);
    // Bold is kept apart: ESC[1;33m is bold brown, not yellow.
    EXPECT_TRUE(h.cell(1, 3).bold);
    EXPECT_EQ(h.cell(1, 3).fg, 6);
}

TEST(HarnessColors, TheTableRoundTrips) {
    // A round trip proves only that the two functions undo each other; the actual numbers are
    // pinned by the SGR cases above.
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_to_pc_color(pc_to_ansi_color(pc)), pc);
    EXPECT_EQ(ansi_to_pc_color(16), -1);
    EXPECT_EQ(ansi_to_pc_color(-1), -1);
}

TEST(HarnessCursor, VisibilityShapeAndBellAreTracked) {
    // Each read holds the script still until the test sends Enter, so the state between two steps
    // can be examined without a race.
    TerminalHarness h(shell("printf '\\033[?25l'; read a; printf '\\033[4 q\\033[?25h\\a\\a'; read b"));
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return !t.cursor_visible(); }))
        << h.screen_dump();
    // The script has not asked for a shape yet, so Block is the starting value.
    EXPECT_EQ(h.cursor_shape(), CursorShape::Block);
    ASSERT_TRUE(h.send("\r"));
    // The bells are the last bytes of this step. Once both are counted, the shape and visibility
    // sequences sent before them have been processed too.
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return t.bell_count() == 2; }));
    EXPECT_TRUE(h.cursor_visible());
    EXPECT_EQ(h.cursor_shape(), CursorShape::Underline);
    ASSERT_TRUE(h.send("\r"));
    run_to_end(h);
}

TEST(HarnessCursor, AlternateScreenIsEmulated) {
    // Mode 1049 switches to a separate screen, and the following escape homes the cursor so that
    // "alt" starts in row 1. Leaving the mode must bring back "main", which was never rewritten.
    TerminalHarness h(shell("printf 'main\\033[?1049h\\033[Halt'; read a; printf '\\033[?1049l'"));
    ASSERT_TRUE(h.wait_for_text(1, "alt")) << h.screen_dump();
    EXPECT_TRUE(h.alternate_screen());
    EXPECT_EQ(h.row_text_trimmed(1), "alt");
    ASSERT_TRUE(h.send("\r"));
    run_to_end(h);
    EXPECT_FALSE(h.alternate_screen());
    EXPECT_EQ(h.row_text_trimmed(1), "main");
}

TEST(HarnessInput, SentBytesReachTheProgramAndEchoAppears) {
    TerminalHarness h(shell("printf 'name? '; read x; printf 'got:%s.' \"$x\""));
    // Waiting for the prompt keeps the echoed letters behind it. The echo comes from the terminal,
    // not the script, and the echoed Enter moves the answer to row 2.
    ASSERT_TRUE(h.wait_for_text(1, "name? "));
    ASSERT_TRUE(h.send("abc\r"));
    run_to_end(h);
    EXPECT_EQ(h.row_text_trimmed(1), "name? abc");
    EXPECT_EQ(h.row_text_trimmed(2), "got:abc.");
}

// The emulator answers a cursor position request, as a real terminal would.
TEST(HarnessInput, CursorPositionRequestIsAnswered) {
    TempDirectory dir;
    // Raw mode is needed because the reply has no line end, and a line-buffered terminal would
    // hold it back. Echo is off so the reply stays off the screen. dd stops after exactly the six
    // bytes of ESC[5;7R, and its relative file name lands in the working directory set below.
    LaunchOptions options = shell(
        "printf '\\033[5;7H'; stty raw -echo; printf '\\033[6n'; "
        "dd bs=1 count=6 of=reply 2>/dev/null; stty sane");
    options.working_directory = dir.path();
    TerminalHarness h(options);
    run_to_end(h);
    EXPECT_EQ(dir.read_file("reply"), "\x1b[5;7R");
    EXPECT_EQ(h.bytes_answered(), 6u);
}

TEST(HarnessInput, StandardInputFromAFileOrDevNull) {
    TempDirectory dir;
    dir.write_file("input.txt", "hello\n");
    LaunchOptions from_file = shell("read x; printf '[%s]' \"$x\"; [ -t 0 ] || printf ' not a tty'");
    from_file.stdin_file = dir.file("input.txt");
    TerminalHarness h(from_file);
    run_to_end(h);
    EXPECT_EQ(h.row_text_trimmed(1), "[hello] not a tty");

    // At end of input read fails, which is what makes the shell run the printf.
    LaunchOptions from_null = shell("read x || printf 'end of input'");
    from_null.stdin_file = "/dev/null";
    TerminalHarness n(from_null);
    run_to_end(n);
    EXPECT_EQ(n.row_text_trimmed(1), "end of input");
}

TEST(HarnessInput, StandardOutputToAFileLeavesTheScreenBlank) {
    TempDirectory dir;
    // Only standard output is redirected, so standard error must still reach the terminal.
    LaunchOptions options = shell("printf 'to the file'; printf 'to the screen' >&2");
    options.stdout_file = dir.file("out.txt");
    TerminalHarness h(options);
    run_to_end(h);
    EXPECT_EQ(dir.read_file("out.txt"), "to the file");
    EXPECT_EQ(h.row_text_trimmed(1), "to the screen");
}

TEST(HarnessLaunch, EnvironmentAndWorkingDirectory) {
    TempDirectory dir;
    ::setenv("ZANDREL_HARNESS_INHERITED", "yes", 1);
    ::setenv("ZANDREL_HARNESS_REMOVED", "still here", 1);
    // The four values cover an inherited variable, one added, one removed and one overridden. The
    // form ${NAME-unset} prints "unset" only when the variable does not exist; one left empty
    // would print nothing, so the two cases stay distinct.
    LaunchOptions options = shell(
        "printf '%s|%s|%s|%s\\r\\n' \"$ZANDREL_HARNESS_INHERITED\" \"$ZANDREL_HARNESS_SET\" "
        "\"${ZANDREL_HARNESS_REMOVED-unset}\" \"$TERM\"; pwd");
    options.env["ZANDREL_HARNESS_SET"] = "set";
    options.env["ZANDREL_HARNESS_REMOVED"] = std::nullopt;
    options.env["TERM"] = "vt100";
    options.working_directory = dir.path();
    TerminalHarness h(options);
    run_to_end(h);
    ::unsetenv("ZANDREL_HARNESS_INHERITED");
    ::unsetenv("ZANDREL_HARNESS_REMOVED");
    EXPECT_EQ(h.row_text_trimmed(1), "yes|set|unset|vt100");
    // The scratch path has to fit in 80 columns, otherwise pwd's output would wrap into row 3.
    EXPECT_EQ(h.row_text_trimmed(2), dir.path());
}

TEST(HarnessLaunch, AProgramThatCannotStartThrows) {
    LaunchOptions missing;
    missing.program = "/nonexistent/program";
    // The braces matter: with parentheses the statement would declare a variable called missing
    // instead of launching anything.
    EXPECT_THROW(TerminalHarness{missing}, std::runtime_error);
    // The program itself is valid here and below, so only the directory or the input file can
    // cause the exception.
    LaunchOptions bad_directory = shell("true");
    bad_directory.working_directory = "/nonexistent/directory";
    EXPECT_THROW(TerminalHarness{bad_directory}, std::runtime_error);
    LaunchOptions bad_input = shell("true");
    bad_input.stdin_file = "/nonexistent/input";
    EXPECT_THROW(TerminalHarness{bad_input}, std::runtime_error);
}

TEST(HarnessExit, StatusCodeAndSignalAreReported) {
    TerminalHarness three(shell("exit 3"));
    // run_to_end accepts only code 0, so this test waits for the status directly.
    auto status = three.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 3);
    EXPECT_FALSE(three.running());

    // $$ is the shell's own pid, so the shell dies from the signal and must be reported as
    // signaled rather than exited with a code.
    TerminalHarness killed(shell("kill -TERM $$"));
    status = killed.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->signal, SIGTERM);
}

// Everything written before the exit is read, to the last byte.
TEST(HarnessExit, AllOutputBeforeTheEndIsCollected) {
    // The output is 200000 letters plus the three of END. That is far more than the 2000 cells of
    // the screen, so the raw byte stream is checked instead. No line ends are printed, so the
    // terminal adds no bytes to the count.
    TerminalHarness h(shell("head -c 200000 /dev/zero | tr '\\0' x; printf END"));
    run_to_end(h);
    EXPECT_EQ(h.bytes_received(), 200003u);
    EXPECT_EQ(h.raw_output().substr(h.bytes_received() - 4), "xEND");
    EXPECT_EQ(h.raw_output_since(200000), "END");
}

TEST(HarnessExit, WaitsAreBoundedAndTheGroupIsKilled) {
    pid_t background = 0;
    {
        // $! is the pid of the background sleep. The dot after it shows that all digits have
        // arrived, and stoi stops reading there.
        TerminalHarness h(shell("sleep 30 & printf '%s.' $!; sleep 30"));
        ASSERT_TRUE(h.wait_for_text(1, "."));
        background = std::stoi(h.row_text_trimmed(1));
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(h.wait_for_text(2, "never", 200ms));
        EXPECT_FALSE(h.wait_exit(200ms).has_value());
        // The two waits should take about 400ms together; the generous limit only catches a wait
        // that ignores its timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - started, scaled_timeout(3000ms));
        EXPECT_TRUE(h.running());
        // Without this check the final one would also pass if the background process had never
        // run. It is a child of the shell, so ending the harness must reach more than the process
        // it launched.
        EXPECT_TRUE(process_alive(background));
    }
    // Allow the killed background process a moment to disappear from /proc.
    for (int i = 0; i < 100 && process_alive(background); ++i) {
        // At most 100 pauses of 10ms, about one second in all.
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(process_alive(background));
}

TEST(HarnessExit, ScreenStabilityNeedsQuiet) {
    TerminalHarness busy(shell("while :; do printf x; sleep 0.02; done"));
    // Output arrives about every 20ms, so a quiet stretch of 300ms cannot occur within the 800ms
    // allowed.
    EXPECT_FALSE(busy.wait_for_screen_stable(300ms, 800ms));
    TerminalHarness idle(shell("printf ready; sleep 30"));
    ASSERT_TRUE(idle.wait_for_text(1, "ready"));
    // The script is still sleeping, so stability depends on silence and not on the program's exit.
    EXPECT_TRUE(idle.wait_for_screen_stable(100ms, 2000ms));
}

// The modes of the pty can be read after the program has ended, and compared with the start.
TEST(HarnessTermios, ModesAfterExitShowWhetherTheProgramRestoredThem) {
    // stty -g prints the modes in a form that stty accepts back as an argument, so the last
    // command restores them.
    TerminalHarness restored(shell("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
    run_to_end(restored);
    termios after = restored.current_termios();
    EXPECT_TRUE(termios_equal(restored.termios_at_start(), after))
        << describe_termios_difference(restored.termios_at_start(), after);

    TerminalHarness left_raw(shell("stty raw -echo"));
    run_to_end(left_raw);
    after = left_raw.current_termios();
    EXPECT_FALSE(termios_equal(left_raw.termios_at_start(), after));
    EXPECT_TRUE(left_raw.termios_at_start().c_lflag & ECHO);
    EXPECT_FALSE(after.c_lflag & (ECHO | ICANON));
    // A leading minus in the description marks a flag that was on at the start and is now off.
    EXPECT_NE(describe_termios_difference(left_raw.termios_at_start(), after).find("-ECHO"),
              std::string::npos);
}

TEST(HarnessTermios, InitialModesCanBeSet) {
    // One word per line lets grep -x match the whole word, so echoe or echok do not count. The -e
    // is required because the pattern -echo starts with a dash.
    LaunchOptions options = shell("stty -a | tr ' ' '\\n' | grep -x -e -echo -e echo");
    termios raw{};
    {
        // A short run supplies a complete set of working modes, so that only ECHO differs in the
        // launch below.
        TerminalHarness probe(shell("true"));
        raw = probe.termios_at_start();
    }
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    options.initial_termios = raw;
    TerminalHarness h(options);
    run_to_end(h);
    EXPECT_EQ(h.row_text_trimmed(1), "-echo");
}

// The helpers write only inside a scratch folder alive now: a path elsewhere, one that climbs out,
// one through a link that leads out, and one in a folder already removed are refused before any
// call is made, and a folder that is not a scratch folder is never removed.
TEST(HarnessScratch, PathsOutsideTheScratchFoldersAreRefused) {
    TempDirectory dir;
    // The link lies inside the scratch folder by name but leads outside it, so comparing path text
    // alone would not be enough.
    std::filesystem::create_directory_symlink("/dev", dir.file("devices"));
    std::string removed;
    {
        // The folder is removed at the end of this block, while the path string lives on for the
        // checks below.
        const testing::ScratchDirectory gone;
        removed = gone / "file";
    }
    for (const std::string& path : {std::string("/dev/null"), dir.file("../zandrel-escape"),
                                    dir.file("devices/null"), removed}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(testing::write_file(path, "x"), std::logic_error);
    }
    EXPECT_THROW(dir.write_file("../zandrel-escape", "x"), std::logic_error);
    // The refused write must not have created the removed folder again, nor replaced the device
    // with an ordinary file.
    EXPECT_FALSE(std::filesystem::exists(removed));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // The folder sub is never created; the path counts as inside once the two dots are resolved.
    EXPECT_NO_THROW(testing::write_file(dir.file("sub/../inside"), "x")) << "a path that stays inside";
    EXPECT_NO_THROW(dir.write_file("inside", "y"));
    EXPECT_EQ(dir.read_file("inside"), "y");
    EXPECT_FALSE(testing::remove_scratch_folder("/dev"));
    // The link's own name is within the scratch folder, yet removal must be refused and /dev left
    // in place.
    EXPECT_FALSE(testing::remove_scratch_folder(dir.file("devices")));
    EXPECT_TRUE(std::filesystem::is_directory("/dev"));
}

}  // namespace
}  // namespace zandrel::e2e
