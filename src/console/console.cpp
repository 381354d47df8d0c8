// The console services: output to the screen, the prompt cycle, the key wait.
#include "console/console.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "base/break_key.hpp"
#include "base/number_format.hpp"
#include "base/number_parse.hpp"
#include "base/run_time_error.hpp"
#include "console/line_editor.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t CTRL_C = 3;     // the break, also while the screen cannot be seen
constexpr auto FRAME_INTERVAL = 20ms;  // screen refresh while redirected input streams through

}  // namespace

Console::Console(ScreenModel& screen, KeySource& keys, Display* display, MessageStream* messages)
    : screen_(screen),
      keys_(keys),
      display_(display),
      messages_(messages),
      screen_kept_(display != nullptr || messages == nullptr) {}

void Console::clear_screen() {
    if (!screen_kept_) return;
    screen_.clear();
    if (!notice_.empty()) draw_bottom_row(notice_);
}

void Console::show_notice(std::string_view text) {
    notice_ = text.substr(0, SCREEN_COLUMNS);
    draw_bottom_row(notice_);
}

// The bottom row is reached as the system's console output reaches it: from the end of the text
// window's last row, one line end on, which scrolls nothing.
void Console::draw_bottom_row(std::string_view text) {
    if (!screen_kept_) return;
    const CursorPosition cursor = screen_.cursor();
    const bool row_full = screen_.row_full();
    const ColorPair color = screen_.color();
    screen_.set_color(NORMAL_COLOR);
    screen_.set_cursor({TEXT_WINDOW_ROWS - 1, SCREEN_COLUMNS - 1}, true);
    std::string row(text);
    row.resize(SCREEN_COLUMNS, ' ');
    screen_.teletype_write(row);
    screen_.set_cursor(cursor, row_full);
    screen_.set_color(color);
}

void Console::clear_notice() {
    if (notice_.empty()) return;
    notice_.clear();
    draw_bottom_row("");
}

void Console::set_color(int foreground) { set_color(foreground, screen_.color().background); }

void Console::set_color(int foreground, int background) {
    screen_.set_color(
        ColorPair{static_cast<std::uint8_t>(foreground & 15), static_cast<std::uint8_t>(background & 7)});
}

void Console::print_text(std::string_view text) {
    if (screen_kept_) screen_.write_item(text);
}

void Console::print_line(std::string_view text) {
    if (!screen_kept_) return;
    screen_.write_item(text);
    screen_.line_end();
}

void Console::print_number_line(float value) { print_line(number_text(value)); }

std::string Console::prompt_line(std::string_view prompt) {
    for (;;) {
        write_prompt(prompt);
        if (std::optional<std::string> text = parse_text_entry(read_entry())) return *text;
        redo_from_start({});
    }
}

float Console::prompt_number(std::string_view prompt) {
    for (;;) {
        write_prompt(prompt);
        const NumberEntry number = parse_number_entry(read_entry());
        switch (number.status) {
        case NumberEntry::Status::Ok: return number.value;
        case NumberEntry::Status::Overflow: redo_from_start(error_message(ErrorCode::Overflow)); break;
        case NumberEntry::Status::TypeMismatch:
            redo_from_start(error_message(ErrorCode::TypeMismatch));
            break;
        case NumberEntry::Status::RedoFromStart: redo_from_start({}); break;
        }
    }
}

void Console::write_prompt(std::string_view prompt) {
    if (messages_) {
        messages_->write(prompt);
        messages_->write("? ");
    } else {
        screen_.write_chars(prompt);
        screen_.write_chars("? ");
    }
}

// A line end, the error's message (if any) and a line end, "Redo from start", a line end.
void Console::redo_from_start(std::string_view message) {
    write_message_line({});
    if (!message.empty()) write_message_line(message);
    write_message_line("Redo from start");
}

void Console::write_message_line(std::string_view message) {
    if (messages_) {
        messages_->write(message);
        messages_->line_end();
    } else {
        screen_.write_item(message);
        screen_.line_end();
    }
}

std::string Console::read_entry() {
    // Characters read from a redirected input are shown only while standard output is the screen.
    LineEditor editor(
        screen_, [this] { bell(); }, screen_kept_ && !(keys_.redirected() && messages_));
    std::optional<Key> held;
    for (;;) {
        check_break();
        Key key;
        if (held) {
            key = *std::exchange(held, std::nullopt);
        } else {
            const bool waiting = keys_.key_waiting();
            if (!waiting) {
                show_entry_cursor(editor);
                present();
            } else {
                present_if_due();
            }
            const InputEvent event = keys_.next_key(NO_TIMEOUT);
            if (screen_kept_) screen_.hide_cursor();
            if (event.kind == InputEvent::Kind::Timeout) continue;
            if (event.kind == InputEvent::Kind::EndOfInput) throw RunTimeError(ErrorCode::InputPastEndOfFile);
            key = event.key;
            clear_notice();
        }
        if (screen_hidden() && key != Key::character(CTRL_C)) continue;
        if (key.code == KeyCode::CtrlNumLock) {
            pause_until_key();
            continue;
        }
        if (is_typed_character(key) && keys_.key_waiting()) {
            std::string group(1, static_cast<char>(key.byte));
            held = gather_group(group);
            editor.type_group(group);
            continue;
        }
        switch (editor.handle_key(key)) {
        case LineEditor::Outcome::Editing: break;
        case LineEditor::Outcome::Break:
            request_break();
            check_break();
            break;
        case LineEditor::Outcome::Accepted:
            if (messages_) messages_->write(editor.entry());
            return editor.entry();
        }
    }
}

void Console::show_entry_cursor(LineEditor& editor) {
    if (!screen_kept_) return;
    editor.place_cursor();
    screen_.show_cursor(editor.insert_mode() ? CursorShape::HalfBlock : CursorShape::Underline);
}

// Takes the characters that wait behind the first one, up to a group of sixteen; returns the
// first key that is not a character, to be handled after the group.
std::optional<Key> Console::gather_group(std::string& group) {
    while (group.size() < TYPE_AHEAD_GROUP && keys_.key_waiting()) {
        const InputEvent event = keys_.next_key(0ms);
        if (event.kind != InputEvent::Kind::Key) break;
        if (!is_typed_character(event.key)) return event.key;
        group += static_cast<char>(event.key.byte);
    }
    return std::nullopt;
}

// Ctrl+Num Lock: the program stands still until a key other than a modifier or lock key.
void Console::pause_until_key() {
    present();
    wait_for_key(keys_, KeyWaitChecks::Breaks, [](const Key& key) {
        return key.code != KeyCode::ModifierOnly && key.code != KeyCode::CtrlNumLock &&
               key.code != KeyCode::Insert;
    });
}

bool Console::wait_any_key() {
    present();
    for (;;) {
        const std::optional<Key> key = wait_for_key(keys_, KeyWaitChecks::Breaks, [](const Key& waited) {
            return waited.code != KeyCode::Unrecognised && waited.code != KeyCode::ModifierOnly;
        });
        if (!key) return false;
        clear_notice();
        if (screen_hidden()) continue;
        if (key->code != KeyCode::CtrlNumLock) return true;
        pause_until_key();
    }
}

std::optional<Key> wait_for_key(KeySource& keys, KeyWaitChecks checks, bool (*wanted)(const Key&)) {
    for (;;) {
        if (checks == KeyWaitChecks::Breaks) check_break();
        const InputEvent event = keys.next_key(NO_TIMEOUT);
        if (event.kind == InputEvent::Kind::EndOfInput) return std::nullopt;
        if (event.kind == InputEvent::Kind::Key && wanted(event.key)) return event.key;
    }
}

// Keys typed while the terminal is too small to show the screen do nothing: the user could not
// see what they would do. A redirected input goes on: nobody types it.
bool Console::screen_hidden() { return display_ && !keys_.redirected() && display_->screen_hidden(); }

void Console::present() {
    if (messages_) messages_->flush();
    if (display_) display_->present(screen_);
    last_present_ = std::chrono::steady_clock::now();
}

void Console::present_if_due() {
    if (display_ && std::chrono::steady_clock::now() - last_present_ >= FRAME_INTERVAL) present();
}

void print_hotkey(Console& console, std::string_view letter) {
    console.set_color(HOTKEY_COLOR);
    console.print_text(letter);
    console.set_color(NORMAL_COLOR);
}

bool reply_is(std::string_view reply, char upper_case_letter) {
    return reply.size() == 1 && (reply[0] == upper_case_letter || reply[0] == upper_case_letter - 'A' + 'a');
}

void Console::bell() {
    if (display_) display_->bell();
}

}  // namespace zandrel
