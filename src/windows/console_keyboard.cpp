// Key records become keys: the virtual-key table, the modifier rules, the waits with break checks.
#include "windows/console_keyboard.hpp"

#include <array>
#include <atomic>

#include "base/break_key.hpp"
#include "console/pc_keys.hpp"
#include "windows/console_display.hpp"

namespace zandrel {
namespace {

constexpr std::uint8_t BACKSPACE = 8, TAB = 9, ENTER = 13, ESC = 27;

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // Packed for Key::function and pc_cursor_key, which take the modifiers as one byte.
    std::uint8_t bits() const {
        return static_cast<std::uint8_t>((shift ? modifier::SHIFT : 0) | (ctrl ? modifier::CTRL : 0) |
                                         (alt ? modifier::ALT : 0));
    }
};

// Left and right keys count alike. The lock states and ENHANCED_KEY in the same word are left out;
// translate_key_event tests ENHANCED_KEY itself.
Modifiers modifiers_of(DWORD state) {
    return Modifiers{(state & SHIFT_PRESSED) != 0, (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                     (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
}

Key unrecognised() { return Key::of(KeyCode::Unrecognised); }

std::optional<KeyCode> cursor_key(WORD virtual_key) {
    switch (virtual_key) {
    case VK_UP: return KeyCode::Up;
    case VK_DOWN: return KeyCode::Down;
    case VK_LEFT: return KeyCode::Left;
    case VK_RIGHT: return KeyCode::Right;
    case VK_HOME: return KeyCode::Home;
    case VK_END: return KeyCode::End;
    case VK_PRIOR: return KeyCode::PageUp;
    case VK_NEXT: return KeyCode::PageDown;
    case VK_INSERT: return KeyCode::Insert;
    case VK_DELETE: return KeyCode::Delete;
    default: return std::nullopt;
    }
}

// Num Lock is missing here because translate_key_event handles it earlier, where Ctrl changes its
// meaning.
bool is_modifier_or_lock(WORD virtual_key) {
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN: return true;
    default: return false;
    }
}

// The character on the key, for Ctrl with a key whose character the console did not fill in.
char32_t key_character(WORD virtual_key) {
    // Virtual-key codes of letters and digits equal their ASCII codes, so a letter comes back as a
    // capital whatever Shift is.
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9'))
        return virtual_key;
    switch (virtual_key) {
    case VK_SPACE: return U' ';
    case VK_OEM_4: return U'[';
    case VK_OEM_5: return U'\\';
    case VK_OEM_6: return U']';
    case VK_OEM_MINUS: return U'-';
    case VK_OEM_2: return U'/';
    default: return 0;
    }
}

// The order of the tests matters: keys with a fixed code first, then characters typed with
// Ctrl+Alt, then Alt, then Ctrl, then plain typing. `typed` is 0 when the console gave no
// character.
Key editing_key(WORD virtual_key, wchar_t typed, Modifiers mods) {
    switch (virtual_key) {
    case VK_TAB:
        if (mods.ctrl || mods.alt) return unrecognised();
        return mods.shift ? Key::of(KeyCode::ShiftTab) : Key::character(TAB);
    // Ctrl+Enter gives 10 (line feed), plain Enter 13.
    case VK_RETURN: return mods.alt ? unrecognised() : Key::character(mods.ctrl ? 10 : ENTER);
    case VK_BACK: return mods.alt ? unrecognised() : Key::character(BACKSPACE);
    case VK_ESCAPE: return mods.alt ? unrecognised() : Key::character(ESC);
    default: break;
    }
    // Must come before the Alt branch, which turns Ctrl+Alt into an unrecognised key. The bound
    // 0x20 keeps control characters out: an "@" (0x40) typed this way passes as a character, a
    // code of 3 does not.
    const bool alt_gr = mods.ctrl && mods.alt && typed >= 0x20;  // Ctrl+Alt types a character
    if (alt_gr) return pc_character_key(typed);
    if (mods.alt) {
        if (mods.ctrl) return unrecognised();
        // Taken from the key, not from `typed`, so Shift makes no difference: Alt+Shift+1 is still
        // Alt with "1".
        if (virtual_key >= '0' && virtual_key <= '9') return pc_alt_key(virtual_key);
        if (virtual_key >= 'A' && virtual_key <= 'Z') {
            // Shift or a typed capital, as Caps Lock gives, selects the capital. Otherwise the
            // code is lowered: for Q, 81 - 65 + 97 = 113, "q".
            const bool capital = mods.shift || (typed >= L'A' && typed <= L'Z');
            return pc_alt_key(capital ? virtual_key : static_cast<char32_t>(virtual_key - 'A' + 'a'));
        }
        return pc_alt_key(typed);
    }
    if (mods.ctrl) return typed != 0 ? pc_character_key(typed) : pc_ctrl_key(key_character(virtual_key));
    if (typed != 0) return pc_character_key(typed);
    return unrecognised();
}

}  // namespace

// Gives nothing for a key release and for Ctrl+Break; a key it doesn't know comes back as
// Unrecognised, so the caller still sees a press.
std::optional<Key> translate_key_event(const KEY_EVENT_RECORD& record) {
    if (!record.bKeyDown) return std::nullopt;
    const WORD virtual_key = record.wVirtualKeyCode;
    const Modifiers mods = modifiers_of(record.dwControlKeyState);
    const wchar_t typed = record.uChar.UnicodeChar;

    if (virtual_key == VK_NUMLOCK) return Key::of(mods.ctrl ? KeyCode::CtrlNumLock : KeyCode::ModifierOnly);
    if (virtual_key == VK_PAUSE) return Key::of(KeyCode::CtrlNumLock);
    if (virtual_key == VK_CANCEL) return std::nullopt;  // Ctrl+Break: the control handler has it
    if (is_modifier_or_lock(virtual_key)) return Key::of(KeyCode::ModifierOnly);
    // The function number counts from 1: VK_F3 - VK_F1 + 1 = 3.
    if (virtual_key >= VK_F1 && virtual_key <= VK_F12)
        return Key::function(static_cast<std::uint8_t>(virtual_key - VK_F1 + 1), mods.bits());
    // ENHANCED_KEY marks the separate cursor block, whose keys stay cursor keys even beside a
    // digit or point in the record.
    if (const std::optional<KeyCode> cursor = cursor_key(virtual_key)) {
        // With Num Lock on, the keypad types digits and the point instead.
        if (typed >= L'0' && typed <= L'9' && !(record.dwControlKeyState & ENHANCED_KEY))
            return pc_character_key(typed);
        if (typed == L'.' && !(record.dwControlKeyState & ENHANCED_KEY)) return pc_character_key(typed);
        return pc_cursor_key(*cursor, mods.bits());
    }
    return editing_key(virtual_key, typed, mods);
}

namespace {
// The break listener takes no argument, so the event reaches it through this global. It holds one
// handle, so one ConsoleKeyboard at a time can be woken.
std::atomic<HANDLE> break_wake{nullptr};
void wake_on_break() noexcept {
    if (HANDLE wake = break_wake.load()) SetEvent(wake);
}
}  // namespace

// The event resets itself once a wait has taken it, so one break wakes one wait. If it cannot be
// created, wake_ is null and next_key waits on the input alone. The handle is stored before the
// listener is set, so the first call finds it.
ConsoleKeyboard::ConsoleKeyboard(HANDLE input)
    : input_(input), wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    break_wake.store(wake_);
    set_break_listener(wake_on_break);
}

// Undone in reverse: listener off, handle forgotten, then closed. The input handle is left open.
ConsoleKeyboard::~ConsoleKeyboard() {
    set_break_listener(nullptr);
    break_wake.store(nullptr);
    if (wake_) CloseHandle(wake_);
}

// Empties the console's queue into keys_ in batches of up to 64 records and tells whether a resize
// was among them. The count is asked first because ReadConsoleInputW blocks on an empty queue.
bool ConsoleKeyboard::read_available() {
    bool resized = false;
    for (;;) {
        DWORD count = 0;
        if (!GetNumberOfConsoleInputEvents(input_, &count) || count == 0) return resized;
        std::array<INPUT_RECORD, 64> records{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &got) || got == 0)
            return resized;
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                note_console_resized();
                resized = true;
            }
            if (record.EventType != KEY_EVENT) continue;
            const std::optional<Key> key = translate_key_event(record.Event.KeyEvent);
            if (!key) continue;
            // A held key may arrive as one record with a count: 3 queues three keys, and 0 is
            // taken as 1.
            for (WORD repeat = std::max<WORD>(1, record.Event.KeyEvent.wRepeatCount); repeat > 0; --repeat)
                keys_.push_back(*key);
        }
    }
}

// Queued keys go first, then a resize or break, then the deadline; the last three return a default
// InputEvent. When a key goes ahead of a resize, the display has still been told by
// note_console_resized.
InputEvent ConsoleKeyboard::next_key(std::chrono::milliseconds timeout) {
    const bool forever = timeout == NO_TIMEOUT;
    // Fixed once, so records that give no key, such as releases, don't lengthen the wait.
    const auto end =
        forever ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
    // A break already pending at entry doesn't end the wait; only one that comes during it does.
    const bool break_at_start = break_requested();
    for (;;) {
        const bool resized = read_available();
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return {InputEvent::Kind::Key, key};
        }
        if (resized || (!break_at_start && break_requested())) return {};
        DWORD wait = INFINITE;
        if (!forever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // With a timeout of 0 the input is read once and the call returns without waiting.
            // Less than a whole millisecond left also counts as none.
            if (left.count() <= 0) return {};
            wait = static_cast<DWORD>(left.count());
        }
        // Which handle woke the wait doesn't matter: the loop reads the input and checks for a
        // break again either way.
        const HANDLE handles[] = {input_, wake_};
        const DWORD waited = WaitForMultipleObjects(wake_ ? 2 : 1, handles, FALSE, wait);
        if (waited == WAIT_FAILED) return {InputEvent::Kind::EndOfInput, {}};
    }
}

// Takes no key out, so next_key returns the same one. A lone modifier press counts, since it is
// queued too.
bool ConsoleKeyboard::key_waiting() {
    read_available();
    return !keys_.empty();
}

// Keys wait in two places, those already read into keys_ and those still in the console's buffer,
// so both are emptied.
void ConsoleKeyboard::discard_type_ahead() {
    keys_.clear();
    FlushConsoleInputBuffer(input_);
}

}  // namespace zandrel
