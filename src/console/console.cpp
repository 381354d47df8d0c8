// The console services: output to the screen, the prompt cycle, the key wait.
#include "console/console.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <span>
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

// The most typed characters taken from the key source at once: whole groups, enough for an entry.
constexpr std::size_t CHARACTER_RUN = 16 * TYPE_AHEAD_GROUP;
static_assert(CHARACTER_RUN % TYPE_AHEAD_GROUP == 0 && CHARACTER_RUN > MAX_ENTRY_LENGTH);

// Characters that arrived together, typed into the entry as one group of at most sixteen.
class TypeAheadGroup {
public:
    explicit TypeAheadGroup(std::uint8_t first) { add(first); }
    // Fewer characters than a group holds.
    explicit TypeAheadGroup(std::string_view first) : size_(first.size()) {
        std::copy(first.begin(), first.end(), chars_.begin());
    }

    bool full() const { return size_ == chars_.size(); }
    void add(std::uint8_t byte) { chars_[size_++] = static_cast<char>(byte); }
    // The typed characters the source has at hand, as many as fit; false when there were none.
    bool take_from(KeySource& keys) {
        const std::size_t taken = keys.take_typed_characters(std::span(chars_).subspan(size_));
        size_ += taken;
        return taken != 0;
    }
    std::string_view text() const { return {chars_.data(), size_}; }

private:
    std::array<char, TYPE_AHEAD_GROUP> chars_{};
    std::size_t size_ = 0;
};

// Takes the characters that wait behind those of the group, until it is full; returns the first
// key that is not a character, to be handled after the group.
std::optional<Key> gather_group(KeySource& keys, TypeAheadGroup& group) {
    while (!group.full() && keys.key_waiting()) {
        if (group.take_from(keys)) continue;
        const InputEvent event = keys.next_key(0ms);
        if (event.kind != InputEvent::Kind::Key) break;
        if (!is_typed_character(event.key)) return event.key;
        group.add(event.key.byte);
    }
    return std::nullopt;
}

}  // namespace

Console::Console(ScreenModel& screen, KeySource& keys, Display* display, MessageStream* messages)
    : screen_(screen),
      keys_(keys),
      display_(display),
      messages_(messages),
      screen_kept_(display != nullptr || messages == nullptr),
      ring_bell_([display] {
          if (display) display->bell();
      }) {}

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
        LineEditor editor = entry_editor();
        if (std::optional<std::string> text = parse_text_entry(read_entry(editor))) return *text;
        redo_from_start({});
    }
}

float Console::prompt_number(std::string_view prompt) {
    for (;;) {
        write_prompt(prompt);
        LineEditor editor = entry_editor();
        const NumberEntry number = parse_number_entry(read_entry(editor));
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

// The entry begins where the prompt left the cursor. Characters read from a redirected input are
// shown only while standard output is the screen.
LineEditor Console::entry_editor() {
    return LineEditor(screen_, ring_bell_, screen_kept_ && !(keys_.redirected() && messages_));
}

// Keys into `editor` until one accepts the entry: returns it, a view into the editor.
std::string_view Console::read_entry(LineEditor& editor) {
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
                if (type_characters_at_hand(editor, held)) continue;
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
            TypeAheadGroup group(key.byte);
            held = gather_group(keys_, group);
            editor.type_group(group.text());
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

// Typed characters that the key source hands over at once are typed in the groups that keys
// taken one by one would make: sixteen after sixteen, each one a break check point, and the
// characters left over begin a group that gathers the keys behind them. False when the source had
// none at hand.
bool Console::type_characters_at_hand(LineEditor& editor, std::optional<Key>& held) {
    std::array<char, CHARACTER_RUN> run;  // filled before it is read
    const std::size_t taken = keys_.take_typed_characters(run);
    if (taken == 0) return false;
    if (screen_kept_) screen_.hide_cursor();
    clear_notice();
    if (screen_hidden()) return true;  // typed while the screen cannot be seen: they do nothing
    std::string_view rest(run.data(), taken);
    while (rest.size() >= TYPE_AHEAD_GROUP) {
        editor.type_group(rest.substr(0, TYPE_AHEAD_GROUP));
        rest.remove_prefix(TYPE_AHEAD_GROUP);
        if (rest.empty()) return true;
        check_break();
        present_if_due();
    }
    TypeAheadGroup group(rest);
    held = gather_group(keys_, group);
    editor.type_group(group.text());
    return true;
}

void Console::show_entry_cursor(LineEditor& editor) {
    if (!screen_kept_) return;
    editor.place_cursor();
    screen_.show_cursor(editor.insert_mode() ? CursorShape::HalfBlock : CursorShape::Underline);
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
