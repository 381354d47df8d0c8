// The real program on terminals other than the harness's UTF-8 xterm: on the Linux console
// (TERM=linux) the console's own cursor-size sequence for the insert cursor and the underline, its
// default back at every end; under a locale with a one-byte character set, that set's bytes. The
// emulator knows neither, so these tests read the bytes the program sent.
#include "e2e/support/zandrel_run.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

constexpr std::string_view UNDERLINE = "\x1b[?2c";
constexpr std::string_view HALF_BLOCK = "\x1b[?4c";
constexpr std::string_view CONSOLE_DEFAULT = "\x1b[?0c";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view NOTICE = "Hit any key to return to system";

ZandrelRun on_the_console(const std::string& comspec = {}) {
    return ZandrelRun([&](LaunchOptions& options, const TempDirectory&) {
        options.env["TERM"] = "linux";
        if (!comspec.empty()) options.env["COMSPEC"] = comspec;
    });
}

bool sent_since(const TerminalHarness& h, std::size_t mark, std::string_view bytes) {
    return h.raw_output_since(mark).find(bytes) != std::string::npos;
}

// A cursor shape set the way other terminals set it (CSI n SP q), which the console does not know.
bool sent_decscusr(const TerminalHarness& h) {
    static const std::regex decscusr("\x1b\\[[0-9]* q");
    return std::regex_search(h.raw_output(), decscusr);
}

// The menu's prompt waits, behind it the cursor, and its underline has been sent.
bool menu_waits_with_underline(const TerminalHarness& h, std::size_t mark) {
    const Position behind{MENU_PROMPT_ROW, static_cast<int>(MENU_PROMPT.size()) + 1};
    return h.row_text_trimmed(1) == MENU_ROWS[0] &&
           shows_entry(h, MENU_PROMPT_ROW, MENU_PROMPT, "", behind) && sent_since(h, mark, UNDERLINE);
}

// Ins switches between the console's lower-half cursor and its underline; the end, by the break
// or by a signal, with the lower half on, puts the console's default cursor back last.
TEST(ConsoleCursor, InsSwitchesTheConsolesCursorSizeAndEveryEndPutsItsDefaultBack) {
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "ended by SIGTERM" : "ended by the break");
        ZandrelRun run = on_the_console();
        TerminalHarness& h = run.term;
        ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return menu_waits_with_underline(t, 0); }))
            << printable(h.raw_output()) << "\n"
            << h.screen_dump();
        for (const std::string_view shape : {HALF_BLOCK, UNDERLINE, HALF_BLOCK}) {
            const std::size_t mark = h.bytes_received();
            ASSERT_TRUE(h.send(keys::INSERT));
            ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) { return sent_since(t, mark, shape); }))
                << printable(shape) << " after " << printable(h.raw_output_since(mark));
        }
        const std::size_t before_end = h.bytes_received();
        if (by_signal) {
            h.signal_group(SIGTERM);
            const std::optional<ExitStatus> status = h.wait_exit();
            ASSERT_TRUE(status.has_value()) << h.screen_dump();
            EXPECT_TRUE(status->signaled && status->signal == SIGTERM);
        } else {
            ASSERT_TRUE(h.send(keys::CTRL_C));
            ASSERT_TRUE(h.wait_for_text(MENU_PROMPT_ROW + 1, NOTICE)) << h.screen_dump();
            const std::optional<ExitStatus> status = press_keys_until_exit(h);
            ASSERT_TRUE(status.has_value()) << h.screen_dump();
            EXPECT_TRUE(status->exited);
        }
        const std::string ending = h.raw_output_since(before_end);
        EXPECT_TRUE(ending.ends_with(std::string(CONSOLE_DEFAULT) + std::string(SHOW_CURSOR)))
            << printable(ending);
        EXPECT_FALSE(sent_decscusr(h)) << printable(h.raw_output());
    }
}

// A command gets the console with its default cursor; the prompt after it sets the underline again.
TEST(ConsoleCursor, AHandOverGivesTheCommandTheConsolesDefaultCursor) {
    const TempDirectory stub_dir{"zandrel-stub"};
    stub_dir.write_file("interpreter", "#!/bin/sh\necho 'STUB RAN'\n");
    std::filesystem::permissions(stub_dir.file("interpreter"), std::filesystem::perms::owner_all);
    ZandrelRun run = on_the_console(stub_dir.file("interpreter"));
    TerminalHarness& h = run.term;
    ASSERT_TRUE(h.wait_until([](const TerminalHarness& t) { return menu_waits_with_underline(t, 0); }))
        << h.screen_dump();
    ASSERT_TRUE(h.send("h"));
    ASSERT_TRUE(h.wait_for_text(MENU_PROMPT_ROW, std::string(MENU_PROMPT) + "h")) << h.screen_dump();
    const std::size_t mark = h.bytes_received();
    ASSERT_TRUE(h.send(keys::ENTER));
    // The command's line, then the menu again with the underline sent after it.
    const auto back_at_the_menu = [mark](const TerminalHarness& t) {
        const std::string since = t.raw_output_since(mark);
        const std::size_t ran = since.find("STUB RAN");
        return ran != std::string::npos && menu_waits_with_underline(t, mark + ran);
    };
    ASSERT_TRUE(h.wait_until(back_at_the_menu)) << printable(h.raw_output_since(mark)) << "\n"
                                                << h.screen_dump();
    const std::string lent = h.raw_output_since(mark);
    EXPECT_NE(
        lent.substr(0, lent.find("STUB RAN")).find(std::string(CONSOLE_DEFAULT) + std::string(SHOW_CURSOR)),
        std::string::npos)
        << printable(lent);
    EXPECT_FALSE(sent_decscusr(h)) << printable(h.raw_output());
}

// Under an ISO 8859-1 locale (made with localedef, found through LOCPATH) a typed a-umlaut, which
// that set has, is echoed as its byte there, 0xE4, not as "?".
TEST(OneByteLocale, AGlyphTheSetHasGoesOutAsItsByte) {
    const TempDirectory locales{"zandrel-locale"};
    const std::string locale = "en_US.ISO-8859-1";
    const std::string make =
        "localedef -i en_US -f ISO-8859-1 '" + locales.file(locale) + "' >/dev/null 2>&1";
    (void)std::system(make.c_str());  // it may warn and still make the locale
    if (!std::filesystem::exists(locales.file(locale + "/LC_CTYPE")))
        GTEST_SKIP() << "localedef could not make an ISO 8859-1 locale";
    ZandrelRun run([&](LaunchOptions& options, const TempDirectory&) {
        options.env["LC_ALL"] = locale;
        options.env["LOCPATH"] = locales.path();
    });
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    const std::size_t mark = h.bytes_received();
    ASSERT_TRUE(h.send("\u00e4"));  // the keyboard sends UTF-8
    ASSERT_TRUE(h.wait_until([mark](const TerminalHarness& t) { return sent_since(t, mark, "\xE4"); }))
        << printable(h.raw_output_since(mark));
}

}  // namespace
}  // namespace zandrel::e2e
