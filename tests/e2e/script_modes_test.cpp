// The conversions for scripts on the real binary: standard output, standard error and the exit
// status byte for byte, every value and every pair against the exact arithmetic, and --log's
// records against the screens' own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/headless_run.hpp"
#include "e2e/support/terminal_harness.hpp"
#include "reference/arithmetic_reference.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

// Starts the real binary without a terminal, once per case, and compares exit status, both output
// streams and RESULTS.TXT with exact text. The tests share one helper that gives each run a fresh
// folder and feeds it through files; the last test launches by itself because it needs a full
// device as output. Expected rows are either written out in tables, computed by the reference
// arithmetic, or taken from a second run that goes through the screens. Exit status 0 means all
// was converted, 1 that something was refused or failed, and 2 that the command line itself was
// wrong.
struct ScriptRun {
    // Stays -1 when the run timed out or ended by a signal, which matches no status the tests
    // expect.
    int status = -1;
    std::string out;
    std::string err;
    std::string results;  // RESULTS.TXT afterwards
};

// Runs zandrel with `args` in a folder of its own, `input` on standard input and, when given,
// `file` as values.txt beside it; RESULTS.TXT holds `results_before` at the start when given.
ScriptRun run_zandrel(const std::vector<std::string>& args, const std::string& input = "",
                      const std::string& file = "", const std::string& results_before = "") {
    TempDirectory dir{"zandrel-scripts"};
    // Written even when input is empty, so a run that reads standard input meets the end of the
    // file at once and does not wait.
    dir.write_file("stdin", input);
    // An empty string means "no such file" here and for results_before, so a test cannot ask for
    // an existing but empty file through this helper.
    if (!file.empty()) dir.write_file("values.txt", file);
    if (!results_before.empty()) dir.write_file("RESULTS.TXT", results_before);
    HeadlessLaunch launch;
    launch.program = ZANDREL_BINARY;
    launch.args = args;
    launch.working_directory = dir.path();
    launch.stdin_file = dir.file("stdin");
    launch.stdout_file = dir.file("stdout");
    launch.stderr_file = dir.file("stderr");
    HeadlessProcess process(launch);
    const std::optional<HeadlessEnd> end = process.wait(scaled_timeout(30s));
    ScriptRun run;
    // Records the failure without ending the test, as this function returns a value. The caller
    // goes on with status -1 and empty texts.
    if (!end) {
        ADD_FAILURE() << "the run did not end in time";
        return run;
    }
    if (end->exited) run.status = end->code;
    run.out = dir.read_file("stdout");
    run.err = dir.read_file("stderr");
    run.results = dir.read_file("RESULTS.TXT");
    return run;
}

// One row of the table below: the command line, what the run may read, and the three things it
// must give back. The name appears in the failure message through SCOPED_TRACE.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input; values.txt holds the same
    std::string out;
    std::string err;
    int status;
};

// The CSV header of the conversions; --decode has a longer one of its own. It is a plain pointer,
// so an expected text that begins with it needs std::string(HEADER) before a literal can be added.
constexpr const char* HEADER = "value,msb,lsb,msb_hex,lsb_hex,unsigned\n";

// The rows follow from unsigned = value + 8192, MSB = unsigned / 128 and LSB = the remainder. For
// 1e3 that is 9192, which gives 71 and 104, as 71 * 128 = 9088. In the running status case 0xB2
// means channel 3, the clock byte 0xF8 leaves the running status alone, and the system exclusive
// ends it, so the closing 06 40 gives no row.
TEST(ScriptModes, EachModeAndFormatByteForByte) {
    // Literals are split after a hex escape because the escape would otherwise swallow following
    // characters that are hex digits, such as the B0 after the byte order mark. Texts with zero
    // bytes are built with an explicit length, since a std::string made from a bare pointer stops
    // at the first zero; keep the 8 and the 4 in step with the bytes when editing them.
    const std::vector<Case> cases = {
        {"to bytes",
         {"--to-bytes", "0", "-100", "8191", "-8192", "0x40", "&H1FFF", "1e3"},
         "",
         "value     0  MSB  64 0x40  LSB   0 0x00  unsigned  8192\n"
         "value  -100  MSB  63 0x3F  LSB  28 0x1C  unsigned  8092\n"
         "value  8191  MSB 127 0x7F  LSB 127 0x7F  unsigned 16383\n"
         "value -8192  MSB   0 0x00  LSB   0 0x00  unsigned     0\n"
         "value    64  MSB  64 0x40  LSB  64 0x40  unsigned  8256\n"
         "value  8191  MSB 127 0x7F  LSB 127 0x7F  unsigned 16383\n"
         "value  1000  MSB  71 0x47  LSB 104 0x68  unsigned  9192\n",
         "",
         0},
        {"to value, csv",
         {"--to-value", "64:0", "0:127", "63 28", "--format", "csv"},
         "",
         std::string(HEADER) +
             "0,64,0,0x40,0x00,8192\n-8065,0,127,0x00,0x7F,127\n-100,63,28,0x3F,0x1C,8092\n",
         "",
         0},
        {"parameters both ways, json",
         {"--param", "1624", "12:88", "0x3FFF", "--format=json"},
         "",
         R"({"parameter":1624,"msb":12,"lsb":88,"msb_hex":"0x0C","lsb_hex":"0x58"})"
         "\n"
         R"({"parameter":1624,"msb":12,"lsb":88,"msb_hex":"0x0C","lsb_hex":"0x58"})"
         "\n"
         R"({"parameter":16383,"msb":127,"lsb":127,"msb_hex":"0x7F","lsb_hex":"0x7F"})"
         "\n",
         "",
         0},
        {"refused words: the others go on, exit 1",
         {"--to-bytes", "100", "8192", "1.5", "abc", "", "-1"},
         "",
         "value   100  MSB  64 0x40  LSB 100 0x64  unsigned  8292\n"
         "value    -1  MSB  63 0x3F  LSB 127 0x7F  unsigned  8191\n",
         "zandrel: 8192: out of range (-8192 to 8191)\n"
         "zandrel: 1.5: not a whole number\n"
         "zandrel: abc: not a number\n"
         "zandrel: : not a number\n",
         1},
        {"refused pairs and parameters",
         {"--param", "16384", "12:128", "-5"},
         "",
         "",
         "zandrel: 16384: out of range (0 to 16383)\n"
         "zandrel: 12:128: LSB out of range (0 to 127)\n"
         "zandrel: -5: out of range (0 to 16383)\n",
         1},
        {"batch from standard input: comments, blank lines, CR LF, both forms",
         {"--batch", "--format", "csv"},
         "# values\r\n100\r\n\r\n  64:0  \r\n\t63 28\n-8192\n",
         std::string(HEADER) + "100,64,100,0x40,0x64,8292\n0,64,0,0x40,0x00,8192\n-100,63,28,0x3F,0x1C,8092\n"
                               "-8192,0,0,0x00,0x00,0\n",
         "",
         0},
        {"batch refusals name their lines",
         {"--batch", "-"},
         "1\n\n8192\n64:200\nx\x1b[2J\n2\n",
         "value     1  MSB  64 0x40  LSB   1 0x01  unsigned  8193\n"
         "value     2  MSB  64 0x40  LSB   2 0x02  unsigned  8194\n",
         "zandrel: line 3: 8192: out of range (-8192 to 8191)\n"
         "zandrel: line 4: 64:200: LSB out of range (0 to 127)\n"
         "zandrel: line 5: x?[2J: not a number\n",
         1},
        {"batch of one mode refuses the other form",
         {"--to-bytes", "--batch"},
         "5\n64:0\n",
         "value     5  MSB  64 0x40  LSB   5 0x05  unsigned  8197\n",
         "zandrel: line 2: 64:0: not a number\n",
         1},
        {"a Windows file: mark, CR LF, no line end at the end",
         {"--batch", "values.txt", "--format", "json"},
         "\xEF\xBB\xBF"
         "-100\r\n63:28",
         R"({"value":-100,"msb":63,"lsb":28,"msb_hex":"0x3F","lsb_hex":"0x1C","unsigned":8092})"
         "\n"
         R"({"value":-100,"msb":63,"lsb":28,"msb_hex":"0x3F","lsb_hex":"0x1C","unsigned":8092})"
         "\n",
         "",
         0},
        {"UTF-16 refused",
         {"--batch", "values.txt"},
         std::string("\xFF\xFE"
                     "1\0\r\0\n\0",
                     8),
         "",
         "zandrel: values.txt: UTF-16 text cannot be read; save it as UTF-8 or ASCII\n",
         1},
        {"UTF-16 on standard input",
         {"--batch"},
         std::string("\xFF\xFE"
                     "1\0",
                     4),
         "",
         "zandrel: standard input: UTF-16 text cannot be read; save it as UTF-8 or ASCII\n",
         1},
        {"decode hex text: CC 6 alone, then CC 38 refines it",
         {"--decode"},
         "B0 63 0C B0 62 58 B0 06 3F B0 26 1C\n",
         "channel 1  NRPN 1624 (12:88)  MSB 63  LSB 0  value -128\n"
         "channel 1  NRPN 1624 (12:88)  MSB 63  LSB 28  value -100\n",
         "",
         0},
        {"decode binary with running status, a clock byte and a system exclusive",
         {"--decode", "values.txt", "--format", "csv"},
         "\xB2\x63\x0C\x62\x58\x06\x3F\xF8\x26\x1C\xF0\x01\x02\xF7\x06\x40",
         "channel,kind,parameter,parameter_msb,parameter_lsb,value,msb,lsb,msb_hex,lsb_hex,unsigned\n"
         "3,NRPN,1624,12,88,-128,63,0,0x3F,0x00,8064\n3,NRPN,1624,12,88,-100,63,28,0x3F,0x1C,8092\n",
         "",
         0},
        {"decode: a refused line gives no byte, the rest go on",
         {"--decode", "--format", "json"},
         "\xEF\xBB\xBF"
         "B0 65 00 B0 64 00 # RPN 0\r\nB0 06 zz\r\nB0 06 02",
         R"({"channel":1,"kind":"RPN","parameter":0,"parameter_msb":0,"parameter_lsb":0,"value":-7936,)"
         R"("msb":2,"lsb":0,"msb_hex":"0x02","lsb_hex":"0x00","unsigned":256})"
         "\n",
         "zandrel: line 2: zz: not a hex byte\n",
         1},
        {"an empty batch: the header alone", {"--batch", "--format", "csv"}, "", HEADER, "", 0},
        {"a batch file that is not there",
         {"--batch", "missing.txt"},
         "",
         "",
         "zandrel: missing.txt: cannot open: No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is passed twice, as standard input and as values.txt, so the arguments alone
        // decide which of them a case reads.
        const ScriptRun run = run_zandrel(c.args, c.input, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(printable(run.out), printable(c.out));
        EXPECT_EQ(printable(run.err), printable(c.err));
        // No case in the table uses --log, so this holds for refused and accepted entries alike.
        EXPECT_EQ(run.results, "") << "no RESULTS.TXT without --log";
    }
}

// Several cases hold a good entry next to the mistake, such as "--to-bytes 1 --bogus". The empty
// output shows that the whole command line is judged before the first row is written.
TEST(ScriptModes, UsageErrorsConvertNothing) {
    // The second half of each pair leaves out the closing hint to --help, which is the same for
    // all and is added in the comparison below.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--to-bytes"}, "zandrel: '--to-bytes' needs at least one entry"},
        {{"--to-bytes", "1", "--to-value", "64:0"}, "zandrel: '--to-bytes' cannot go with '--to-value'"},
        {{"--format", "csv"},
         "zandrel: '--format' goes with --to-bytes, --to-value, --param, --batch or --decode"},
        {{"--log"}, "zandrel: '--log' goes with --to-bytes, --to-value, --param, --batch or --decode"},
        {{"--to-bytes", "1", "--format", "xml"}, "zandrel: unknown format 'xml' (text, csv or json)"},
        {{"--to-bytes", "1", "--format"}, "zandrel: '--format' needs a format: text, csv or json"},
        {{"--batch", "values.txt", "100"},
         "zandrel: the entries come from the input, not the command line: '100'"},
        {{"--param", "5", "--log"},
         "zandrel: '--log' cannot go with '--param': a record holds a value and its bytes"},
        {{"--to-bytes", "1", "--bogus"}, "zandrel: unknown option '--bogus'"},
        {{"100"}, "zandrel: unexpected argument '100'"},
        {{"--decode", "--log"}, "zandrel: '--decode' cannot go with '--log'"},
        {{"--decode", "--batch"}, "zandrel: '--batch' cannot go with '--decode'"},
        {{"--decode", "--to-bytes", "1"}, "zandrel: '--decode' cannot go with '--to-bytes'"},
    };
    for (const auto& [args, line] : cases) {
        SCOPED_TRACE(line);
        // No values.txt is made, though one case names it: the usage error has to come before any
        // attempt to open the file.
        const ScriptRun run = run_zandrel(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, line + "; see 'zandrel --help'\n");
    }
}

// Every value and every pair there is, in one batch each, against the exact arithmetic of the
// screens (rational, rounded to single at each step).
TEST(ScriptModes, EveryValueAndEveryPairAgreeWithTheScreensArithmetic) {
    // The input and the expected output grow side by side, so that all 16384 values go through a
    // single process.
    std::string values;
    std::string expected_values = HEADER;
    for (int value = -8192; value <= 8191; ++value) {
        values += std::to_string(value) + "\n";
        // The cast loses nothing, as a float holds whole numbers of this size exactly. Any
        // difference therefore comes from the arithmetic and not from the input.
        const reference::ExactDataEntry bytes = reference::value_to_data_entry(static_cast<float>(value));
        const auto msb = static_cast<int>(bytes.msb);
        const auto lsb = static_cast<int>(bytes.lsb);
        // Room enough: "0x3F,0x1C" is nine characters and the closing zero, and both bytes stay
        // below 128, so two hex digits do.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X,0x%02X", msb, lsb);
        // The unsigned column is put together from the reference's bytes and not from value +
        // 8192, so it also ties the two together: for -100 it is 63 * 128 + 28 = 8092.
        expected_values += std::to_string(value) + "," + std::to_string(msb) + "," + std::to_string(lsb) +
                           "," + hex + "," + std::to_string(msb * 128 + lsb) + "\n";
    }
    const ScriptRun by_value = run_zandrel({"--batch", "--format", "csv"}, values);
    EXPECT_EQ(by_value.status, 0);
    EXPECT_EQ(by_value.err, "");
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts, hundreds of kilobytes, on
    // a failure. The size is a first hint whether rows are missing or merely differ.
    EXPECT_TRUE(by_value.out == expected_values) << by_value.out.size() << " bytes";

    std::string pairs;
    std::string expected_pairs = HEADER;
    // 128 * 128 pairs are again 16384, one for each value. They run in rising order, from 0:0 for
    // -8192 to 127:127 for 8191.
    for (int msb = 0; msb <= 127; ++msb) {
        for (int lsb = 0; lsb <= 127; ++lsb) {
            pairs += std::to_string(msb) + ":" + std::to_string(lsb) + "\n";
            // The opposite direction: here the bytes are the input and the reference supplies the
            // value column, 63 and 28 giving -100.
            const reference::ExactSingle value =
                reference::data_entry_to_value(static_cast<float>(msb), static_cast<float>(lsb));
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%02X,0x%02X", msb, lsb);
            expected_pairs += std::to_string(static_cast<int>(value.value)) + "," + std::to_string(msb) +
                              "," + std::to_string(lsb) + "," + hex + "," + std::to_string(msb * 128 + lsb) +
                              "\n";
        }
    }
    const ScriptRun by_pair = run_zandrel({"--batch", "--format", "csv"}, pairs);
    EXPECT_EQ(by_pair.status, 0);
    EXPECT_EQ(by_pair.err, "");
    EXPECT_TRUE(by_pair.out == expected_pairs) << by_pair.out.size() << " bytes";
}

// --log appends each conversion as the screens do: the same bytes as the D and A screens give for
// the same numbers, behind what the file held, a refused entry leaving no record.
TEST(ScriptModes, LogAppendsTheScreensRecords) {
    // Both runs start with this text in their RESULTS.TXT, so a run that replaced the file instead
    // of adding to it would be noticed.
    const std::string before = "earlier notes\r\n";
    // Both ends of the range, an ordinary value on each side, and the step of the MSB around zero:
    // -1 is 63:127 while 0 is 64:0.
    const std::vector<int> values = {-8192, -100, -1, 0, 1, 100, 8191};
    std::string batch;
    // The replies for the screens are built next to the batch from the same numbers. This first
    // one opens the D screen, which then takes one value after another.
    std::string screen_replies = "d\n";
    for (const int value : values) {
        batch += std::to_string(value) + "\n";
        screen_replies += std::to_string(value) + "\n";
    }
    batch += "9000\n0:127\n127 127\n";
    // ".1" leaves the D screen and "a" opens the A screen, which asks for MSB and LSB in turn: 0
    // and 127, then 127 and 127. The second ".1" returns to the menu for "q".
    screen_replies += ".1\na\n0\n127\n127\n127\n.1\nq\n";
    const ScriptRun logged = run_zandrel({"--batch", "--log"}, batch, "", before);
    // The refused 9000 makes the status 1, yet the lines after it are still converted and logged,
    // as the comparison of the two files shows.
    EXPECT_EQ(logged.status, 1);
    EXPECT_EQ(logged.err, "zandrel: line 8: 9000: out of range (-8192 to 8191)\n");
    // Without arguments the program runs its screens and takes the replies from standard input.
    const ScriptRun screens = run_zandrel({}, screen_replies, "", before);
    EXPECT_EQ(screens.status, 0) << screens.err;
    EXPECT_EQ(printable(logged.results), printable(screens.results));
    // Equal files could both be wrong, so the start is checked against fixed text too. The minus
    // sign of -8192 takes the place that is a blank before a positive number, as in "= 100".
    EXPECT_TRUE(logged.results.starts_with(before + "Actual NRPN Value =-8192 \r\n"));

    // The same for an entry on the command line and in the other direction: 64 * 128 + 100 - 8192
    // = 100. Nothing was in the folder before, so the file must hold this one record.
    const ScriptRun words = run_zandrel({"--to-value", "64:100", "--log"});
    EXPECT_EQ(words.status, 0);
    EXPECT_EQ(words.results,
              "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n");
}

// The screens fed replies files made on Windows: a byte order mark and an unended last line are
// taken as typed; UTF-16 is refused in one line, before any reply.
TEST(ScriptModes, TheScreensTakeRepliesFilesMadeOnWindows) {
    const std::string record =
        "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";
    // The mark stands in a literal of its own because the "d" after it is a hex digit and would be
    // read as part of the last escape. The "q" has no line end on purpose.
    const ScriptRun marked = run_zandrel({},
                                         "\xEF\xBB\xBF"
                                         "d\r\n100\r\n.1\r\nq");
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.results, record);
    // The echoed "d" must follow the prompt directly and the next prompt must follow the "d",
    // which leaves no room for the three bytes of the mark.
    EXPECT_TRUE(marked.out.starts_with("Select option [D,A,R,H,Q]? dEnter"))
        << "the mark is no key: " << printable(marked.out.substr(0, 40));
    EXPECT_NE(marked.out.find("? q"), std::string::npos) << "the unended last reply, entered";

    // Fourteen bytes: two for the mark and six for each reply with its CR LF. The length must be
    // given because of the zero bytes, and the split before "1" keeps "\0" and "1" from being read
    // as one octal escape.
    const std::string utf16(
        "\xFF\xFE"
        "d\0\r\0\n\0"
        "1\0\r\0\n\0",
        14);
    const ScriptRun refused = run_zandrel({}, utf16);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "zandrel: standard input is UTF-16 text, which cannot be read as replies; save it as UTF-8 or "
              "ASCII (in PowerShell: Set-Content -Encoding ascii)\n");
    EXPECT_EQ(refused.results, "");
    // The menu prompt ends in "? ", so an echoed first reply would show up as "? d".
    EXPECT_EQ(refused.out.find("? d"), std::string::npos) << printable(refused.out);
}

// On Linux a write to /dev/full fails with "No space left on device". One short row can sit in an
// output buffer until the end of the run, so the failure may first appear when that buffer is
// flushed, and it must still reach the exit status.
TEST(ScriptModes, RowsThatCannotBeWrittenAreAFailure) {
    TempDirectory dir{"zandrel-scripts"};
    HeadlessLaunch launch;
    launch.program = ZANDREL_BINARY;
    // The entry is on the command line, so this launch needs no standard input file.
    launch.args = {"--to-bytes", "1"};
    launch.working_directory = dir.path();
    launch.stdout_file = "/dev/full";
    launch.stderr_file = dir.file("stderr");
    HeadlessProcess process(launch);
    const std::optional<HeadlessEnd> end = process.wait(scaled_timeout(30s));
    // Stops the test on a timeout or a signal, since there is no exit code to look at in either
    // case.
    ASSERT_TRUE(end && end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(dir.read_file("stderr"), "zandrel: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace zandrel::e2e
