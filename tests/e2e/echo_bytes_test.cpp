// What the real program sends to its terminal for one typed character and for the Backspace that
// takes it away again, counted byte for byte at the main menu's prompt.
#include "e2e/support/zandrel_run.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel::e2e {
namespace {

struct EchoCase {
    const char* name;
    std::string_view keys;
    char32_t glyph;  // what the cell at the prompt's end shows afterwards
    int cursor_step;  // columns the cursor moved from the prompt's end
    std::size_t most_bytes;
};

TEST(EchoBytes, ATypedCharacterAndItsBackspaceSendAlmostNothing) {
    ZandrelRun run;
    TerminalHarness& h = run.term;
    ASSERT_TRUE(wait_for_menu(h)) << h.screen_dump();
    ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{100}));
    const Position behind_prompt = h.cursor();
    const std::vector<EchoCase> cases = {
        {"typed 7", "7", U'7', 1, 2},
        {"Backspace", "\x7f", U' ', 0, 4},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = h.bytes_received();
        const Position cursor{behind_prompt.row, behind_prompt.col + c.cursor_step};
        ASSERT_TRUE(h.send(c.keys));
        ASSERT_TRUE(h.wait_until([&](const TerminalHarness& t) {
            return t.cell(behind_prompt.row, behind_prompt.col).code_point == c.glyph && t.cursor() == cursor &&
                   t.cursor_visible();
        })) << h.screen_dump();
        ASSERT_TRUE(h.wait_for_screen_stable(Milliseconds{100}));
        const std::string sent = h.raw_output_since(mark);
        EXPECT_LE(sent.size(), c.most_bytes) << printable(sent);
    }
}

}  // namespace
}  // namespace zandrel::e2e
