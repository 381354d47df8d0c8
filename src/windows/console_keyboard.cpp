// Key records become keys: the virtual-key table, the modifier rules, the waits with break checks.
#include "windows/console_keyboard.hpp"

#include <array>
#include <atomic>

#include "base/break_key.hpp"
#include "console/cp437.hpp"
#include "windows/console_display.hpp"

namespace zandrel {
namespace {

constexpr std::uint8_t BACKSPACE = 8, TAB = 9, ENTER = 13, ESC = 27, DEL = 127;

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    std::uint8_t bits() const {
        return static_cast<std::uint8_t>((shift ? modifier::SHIFT : 0) | (ctrl ? modifier::CTRL : 0) |
                                         (alt ? modifier::ALT : 0));
    }
};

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

Key with_cursor_modifiers(KeyCode code, Modifiers mods) {
    const std::uint8_t shift = mods.shift ? modifier::SHIFT : 0;
    if (mods.alt) return unrecognised();
    if (!mods.ctrl) return Key::of(code, shift);
    const std::optional<KeyCode> ctrl = ctrl_variant(code);
    return ctrl ? Key::of(*ctrl, shift) : unrecognised();
}

// Ctrl with a key whose character the console did not fill in, as the terminals send it.
Key ctrl_character(WORD virtual_key) {
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        return Key::character(static_cast<std::uint8_t>(virtual_key - 'A' + 1));
    switch (virtual_key) {
    case '2':
    case VK_SPACE: return Key::character(0);
    case '3':
    case VK_OEM_4: return Key::character(ESC);
    case '4':
    case VK_OEM_5: return Key::character(28);
    case '5':
    case VK_OEM_6: return Key::character(29);
    case '6': return Key::character(30);
    case '7':
    case VK_OEM_MINUS:
    case VK_OEM_2: return Key::character(31);
    case '8': return Key::character(BACKSPACE);
    default: return unrecognised();
    }
}

// A typed character: ASCII as it is, the rest in code page 437. A glyph that is a control byte
// would act as an editing key, so it counts as unmappable, as on Linux.
Key character_key(wchar_t typed) {
    if (typed == DEL) return Key::character(BACKSPACE);
    if (typed < 0x80) return Key::character(static_cast<std::uint8_t>(typed));
    if (typed >= 0xD800 && typed <= 0xDFFF) return Key::of(KeyCode::Unmappable);
    const std::optional<std::uint8_t> byte = unicode_to_cp437(static_cast<char32_t>(typed));
    if (!byte || *byte < 0x20) return Key::of(KeyCode::Unmappable);
    return Key::character(*byte);
}

bool is_ascii_alnum(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

Key editing_key(WORD virtual_key, wchar_t typed, Modifiers mods) {
    switch (virtual_key) {
    case VK_TAB:
        if (mods.ctrl || mods.alt) return unrecognised();
        return mods.shift ? Key::of(KeyCode::ShiftTab) : Key::character(TAB);
    case VK_RETURN: return mods.alt ? unrecognised() : Key::character(mods.ctrl ? 10 : ENTER);
    case VK_BACK: return mods.alt ? unrecognised() : Key::character(BACKSPACE);
    case VK_ESCAPE: return mods.alt ? unrecognised() : Key::character(ESC);
    default: break;
    }
    const bool alt_gr = mods.ctrl && mods.alt && typed >= 0x20;  // Ctrl+Alt types a character
    if (alt_gr) return character_key(typed);
    if (mods.alt) {
        if (mods.ctrl) return unrecognised();
        if (virtual_key >= '0' && virtual_key <= '9') return Key::alt(static_cast<std::uint8_t>(virtual_key));
        if (virtual_key >= 'A' && virtual_key <= 'Z') {
            const bool capital = mods.shift || (typed >= L'A' && typed <= L'Z');
            return Key::alt(static_cast<std::uint8_t>(capital ? virtual_key : virtual_key - 'A' + 'a'));
        }
        return is_ascii_alnum(typed) ? Key::alt(static_cast<std::uint8_t>(typed)) : unrecognised();
    }
    if (mods.ctrl) return typed != 0 ? character_key(typed) : ctrl_character(virtual_key);
    if (typed != 0) return character_key(typed);
    return unrecognised();
}

}  // namespace

std::optional<Key> translate_key_event(const KEY_EVENT_RECORD& record) {
    if (!record.bKeyDown) return std::nullopt;
    const WORD virtual_key = record.wVirtualKeyCode;
    const Modifiers mods = modifiers_of(record.dwControlKeyState);
    const wchar_t typed = record.uChar.UnicodeChar;

    if (virtual_key == VK_NUMLOCK) return Key::of(mods.ctrl ? KeyCode::CtrlNumLock : KeyCode::ModifierOnly);
    if (virtual_key == VK_PAUSE) return Key::of(KeyCode::CtrlNumLock);
    if (virtual_key == VK_CANCEL) return std::nullopt;  // Ctrl+Break: the control handler has it
    if (is_modifier_or_lock(virtual_key)) return Key::of(KeyCode::ModifierOnly);
    if (virtual_key >= VK_F1 && virtual_key <= VK_F12)
        return Key::function(static_cast<std::uint8_t>(virtual_key - VK_F1 + 1), mods.bits());
    if (const std::optional<KeyCode> cursor = cursor_key(virtual_key)) {
        // With Num Lock on, the keypad types digits and the point instead.
        if (typed >= L'0' && typed <= L'9' && !(record.dwControlKeyState & ENHANCED_KEY))
            return character_key(typed);
        if (typed == L'.' && !(record.dwControlKeyState & ENHANCED_KEY)) return character_key(typed);
        return with_cursor_modifiers(*cursor, mods);
    }
    return editing_key(virtual_key, typed, mods);
}

namespace {
std::atomic<HANDLE> break_wake{nullptr};
void wake_on_break() noexcept {
    if (HANDLE wake = break_wake.load()) SetEvent(wake);
}
}  // namespace

ConsoleKeyboard::ConsoleKeyboard(HANDLE input)
    : input_(input), wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    break_wake.store(wake_);
    set_break_listener(wake_on_break);
}

ConsoleKeyboard::~ConsoleKeyboard() {
    set_break_listener(nullptr);
    break_wake.store(nullptr);
    if (wake_) CloseHandle(wake_);
}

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
            for (WORD repeat = std::max<WORD>(1, record.Event.KeyEvent.wRepeatCount); repeat > 0; --repeat)
                keys_.push_back(*key);
        }
    }
}

InputEvent ConsoleKeyboard::next_key(std::chrono::milliseconds timeout) {
    const bool forever = timeout == NO_TIMEOUT;
    const auto end =
        forever ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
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
            if (left.count() <= 0) return {};
            wait = static_cast<DWORD>(left.count());
        }
        const HANDLE handles[] = {input_, wake_};
        const DWORD waited = WaitForMultipleObjects(wake_ ? 2 : 1, handles, FALSE, wait);
        if (waited == WAIT_FAILED) return {InputEvent::Kind::EndOfInput, {}};
    }
}

bool ConsoleKeyboard::key_waiting() {
    read_available();
    return !keys_.empty();
}

void ConsoleKeyboard::discard_type_ahead() {
    keys_.clear();
    FlushConsoleInputBuffer(input_);
}

}  // namespace zandrel
