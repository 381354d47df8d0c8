// Key records of the Windows console translated into the keys the Linux key decoder gives.
#include "windows/console_keyboard.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// Builds console key records by hand, passes them to translate_key_event and compares the result
// with an expected Key, so no console or keyboard is needed. A table of named cases covers presses
// that must yield a key, including those that yield only a code such as Unrecognised or
// ModifierOnly. A second test covers records that must yield nothing at all. The cases share no
// state, so their order carries no meaning.
constexpr DWORD CTRL = LEFT_CTRL_PRESSED;
// This and CTRL are the left-hand keys; the "ctrl right" case passes RIGHT_CTRL_PRESSED itself, so
// that the right-hand Ctrl is checked too.
constexpr DWORD ALT = LEFT_ALT_PRESSED;
constexpr DWORD SHIFT = SHIFT_PRESSED;
// The console sets this flag for the separate arrow and editing keys but not for their keypad
// twins; "keypad end with num lock off" leaves it out and still expects End.
constexpr DWORD EXTENDED = ENHANCED_KEY;

// A typed value of 0 means that the press produced no character, as with arrows and function keys.
KEY_EVENT_RECORD press(WORD virtual_key, wchar_t typed, DWORD state = 0) {
    // Zeroed first, so the scan code, which is not set below, stays 0 and no expected key can
    // depend on it.
    KEY_EVENT_RECORD record{};
    record.bKeyDown = TRUE;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = virtual_key;
    record.uChar.UnicodeChar = typed;
    record.dwControlKeyState = state;
    return record;
}

// The name serves only to identify a failing case in the output.
struct KeyCase {
    const char* name;
    KEY_EVENT_RECORD record;
    Key key;
};

TEST(TranslateKeyEvent, KeysAsTheLinuxDecoderGivesThem) {
    // Where a character is typed it usually decides: Ctrl+Enter carries 10 and stays 10, though
    // Ctrl+Backspace carries 127 and must give 8. Without one, Ctrl plus a key must still give the
    // control byte: K is 0x4B, and its low five bits are 11. Ctrl and Alt together with a
    // character count as AltGr, so '@' comes out plain, while F5 keeps both modifiers. Characters
    // become code page 437 bytes: U+00E4 is 0x84, but U+00A7 sits at 0x15, a control byte, and so
    // is Unmappable.
    const std::vector<KeyCase> cases = {
        {"letter", press('A', L'a'), Key::character('a')},
        {"capital", press('A', L'A', SHIFT), Key::character('A')},
        {"digit", press('7', L'7'), Key::character('7')},
        {"enter", press(VK_RETURN, L'\r'), Key::character(13)},
        {"ctrl enter is line feed", press(VK_RETURN, L'\n', CTRL), Key::character(10)},
        {"backspace", press(VK_BACK, 8), Key::character(8)},
        {"ctrl backspace (DEL)", press(VK_BACK, 127, CTRL), Key::character(8)},
        {"tab", press(VK_TAB, L'\t'), Key::character(9)},
        {"shift tab", press(VK_TAB, L'\t', SHIFT), Key::of(KeyCode::ShiftTab)},
        {"ctrl tab", press(VK_TAB, 0, CTRL), Key::of(KeyCode::Unrecognised)},
        {"esc", press(VK_ESCAPE, 27), Key::character(27)},
        {"ctrl c", press('C', 3, CTRL), Key::character(3)},
        {"ctrl letter without its character", press('K', 0, CTRL), Key::character(11)},
        {"ctrl 6", press('6', 0, CTRL), Key::character(30)},
        {"ctrl minus", press(VK_OEM_MINUS, 0, CTRL), Key::character(31)},
        {"alt letter", press('X', L'x', ALT), Key::alt('x')},
        {"alt digit", press('3', L'3', ALT), Key::alt('3')},
        {"alt comma", press(VK_OEM_COMMA, L',', ALT), Key::of(KeyCode::Unrecognised)},
        {"alt gr types its character", press('Q', L'@', CTRL | ALT), Key::character('@')},
        {"code page 437 letter", press(VK_OEM_7, L'\u00e4'), Key::character(0x84)},
        {"no glyph in code page 437", press('E', L'\u20ac', CTRL | ALT), Key::of(KeyCode::Unmappable)},
        {"glyph of a control byte", press(VK_OEM_3, L'\u00a7'), Key::of(KeyCode::Unmappable)},
        {"left", press(VK_LEFT, 0, EXTENDED), Key::of(KeyCode::Left)},
        {"shift right", press(VK_RIGHT, 0, EXTENDED | SHIFT), Key::of(KeyCode::Right, modifier::SHIFT)},
        {"ctrl left", press(VK_LEFT, 0, EXTENDED | CTRL), Key::of(KeyCode::CtrlLeft)},
        {"ctrl right", press(VK_RIGHT, 0, EXTENDED | RIGHT_CTRL_PRESSED), Key::of(KeyCode::CtrlRight)},
        {"ctrl home", press(VK_HOME, 0, EXTENDED | CTRL), Key::of(KeyCode::CtrlHome)},
        {"ctrl end", press(VK_END, 0, EXTENDED | CTRL), Key::of(KeyCode::CtrlEnd)},
        {"ctrl page up", press(VK_PRIOR, 0, EXTENDED | CTRL), Key::of(KeyCode::CtrlPageUp)},
        {"ctrl page down", press(VK_NEXT, 0, EXTENDED | CTRL), Key::of(KeyCode::CtrlPageDown)},
        {"ctrl up", press(VK_UP, 0, EXTENDED | CTRL), Key::of(KeyCode::Unrecognised)},
        {"ctrl del", press(VK_DELETE, 0, EXTENDED | CTRL), Key::of(KeyCode::Unrecognised)},
        {"alt left", press(VK_LEFT, 0, EXTENDED | ALT), Key::of(KeyCode::Unrecognised)},
        {"home", press(VK_HOME, 0, EXTENDED), Key::of(KeyCode::Home)},
        {"end", press(VK_END, 0, EXTENDED), Key::of(KeyCode::End)},
        {"keypad end with num lock off", press(VK_END, 0), Key::of(KeyCode::End)},
        {"ins", press(VK_INSERT, 0, EXTENDED), Key::of(KeyCode::Insert)},
        {"del", press(VK_DELETE, 0, EXTENDED), Key::of(KeyCode::Delete)},
        {"page down", press(VK_NEXT, 0, EXTENDED), Key::of(KeyCode::PageDown)},
        {"keypad digit with num lock on", press(VK_NUMPAD4, L'4', NUMLOCK_ON), Key::character('4')},
        {"f1", press(VK_F1, 0), Key::function(1)},
        {"shift f12", press(VK_F12, 0, SHIFT), Key::function(12, modifier::SHIFT)},
        {"ctrl alt f5", press(VK_F5, 0, CTRL | ALT), Key::function(5, modifier::CTRL | modifier::ALT)},
        {"shift alone", press(VK_SHIFT, 0, SHIFT), Key::of(KeyCode::ModifierOnly)},
        {"ctrl alone", press(VK_CONTROL, 0, CTRL), Key::of(KeyCode::ModifierOnly)},
        {"alt alone", press(VK_MENU, 0, ALT), Key::of(KeyCode::ModifierOnly)},
        {"caps lock", press(VK_CAPITAL, 0), Key::of(KeyCode::ModifierOnly)},
        {"num lock", press(VK_NUMLOCK, 0, EXTENDED), Key::of(KeyCode::ModifierOnly)},
        {"ctrl num lock", press(VK_NUMLOCK, 0, EXTENDED | CTRL), Key::of(KeyCode::CtrlNumLock)},
        {"pause, as the console reports ctrl num lock", press(VK_PAUSE, 0, CTRL), Key::of(KeyCode::CtrlNumLock)},
        {"an unknown key", press(VK_LAUNCH_MAIL, 0), Key::of(KeyCode::Unrecognised)},
    };
    for (const KeyCase& c : cases) {
        const std::optional<Key> key = translate_key_event(c.record);
        // ASSERT rather than EXPECT, because the next check dereferences the optional; an empty
        // one ends the test here and leaves the later cases unrun.
        ASSERT_TRUE(key.has_value()) << c.name;
        // A mismatch is reported and the loop goes on; the casts to int print the fields as
        // numbers, so control bytes stay readable.
        EXPECT_EQ(*key, c.key) << c.name << ": code " << int(key->code) << " byte " << int(key->byte) << " number "
                               << int(key->number) << " modifiers " << int(key->modifiers);
    }
}

// An empty optional differs from KeyCode::Unrecognised: the latter is still a key press handed to
// the caller, as for VK_LAUNCH_MAIL above.
TEST(TranslateKeyEvent, ReleasesAndCtrlBreakAreNoKeys) {
    KEY_EVENT_RECORD release = press('A', L'a');
    // Only this field differs from the "letter" case, which yields 'a', so the release alone must
    // account for the empty result.
    release.bKeyDown = FALSE;
    EXPECT_EQ(translate_key_event(release), std::nullopt);
    // Ctrl+Break comes as a control event to the handler; its key record is dropped.
    EXPECT_EQ(translate_key_event(press(VK_CANCEL, 3, CTRL)), std::nullopt);
}

}  // namespace
}  // namespace zandrel
