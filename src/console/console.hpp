// The console services every screen uses: output, colours and the number format; prompted input,
// the line editor and the key wait.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/devices.hpp"
#include "console/screen_model.hpp"

namespace zandrel {

class LineEditor;

class Console {
public:
    // `display` and `messages` may be null: no terminal to draw on, standard output not redirected.
    // With no display and standard output redirected nothing can ever show the screen, and the
    // model is left as it is: output for the screen is dropped, the messages go out as ever.
    // (With neither, the model is where all output goes, the last words included.)
    Console(ScreenModel& screen, KeySource& keys, Display* display, MessageStream* messages);

    // Output.
    void clear_screen();
    void set_color(int foreground);
    void set_color(int foreground, int background);
    void set_color(ColorPair color) { set_color(color.foreground, color.background); }
    void print_text(std::string_view text);
    void print_line(std::string_view text);
    // The number's text (base/number_format) and a line end.
    void print_number_line(float value);

    // Input. prompt_line and prompt_number return only usable entries; they raise
    // "Input past end of file" when a redirected standard input runs out.
    std::string prompt_line(std::string_view prompt);
    float prompt_number(std::string_view prompt);
    // Waits for one key and throws it away. Returns false when a redirected input has run out.
    bool wait_any_key();

    // One line on the bottom row, outside the text window, that stays through clearing the screen
    // until the next key is read; the cursor and the colours stay as they are.
    void show_notice(std::string_view text);

    // Sends the screen as it stands to the terminal.
    void present();
    void bell();

    ScreenModel& screen() { return screen_; }
    KeySource& keys() { return keys_; }
    // Standard output is redirected: prompts and messages go to the message stream.
    bool output_redirected() const { return messages_ != nullptr; }
    MessageStream* messages() { return messages_; }
    // Something shows the screen model, or it is where the output goes: it is written.
    bool screen_kept() const { return screen_kept_; }

private:
    LineEditor entry_editor();
    std::string_view read_entry(LineEditor& editor);
    bool type_characters_at_hand(LineEditor& editor, std::optional<Key>& held);
    void show_entry_cursor(LineEditor& editor);
    void pause_until_key();
    void present_if_due();
    bool screen_hidden();
    void write_prompt(std::string_view prompt);
    void redo_from_start(std::string_view message);
    void write_message_line(std::string_view message);
    void draw_bottom_row(std::string_view text);
    void clear_notice();

    ScreenModel& screen_;
    KeySource& keys_;
    Display* display_;
    MessageStream* messages_;
    bool screen_kept_;
    std::function<void()> ring_bell_;  // the entry editors' bell, made once
    std::chrono::steady_clock::time_point last_present_{};
    std::string notice_;  // on the bottom row until the next key
};

// Whether a key wait is a break check point. The end-of-program notice waits after the break
// has been acted on.
enum class KeyWaitChecks { Breaks, None };

// The one key wait: the next key that `wanted` takes, others thrown away; nothing when a
// redirected input has run out.
std::optional<Key> wait_for_key(KeySource& keys, KeyWaitChecks checks, bool (*wanted)(const Key&));

// A menu's hot-key letter in HOTKEY_COLOR, then NORMAL_COLOR again.
void print_hotkey(Console& console, std::string_view letter);

// A menu reply names a choice when it is the choice's letter alone, upper or lower case.
bool reply_is(std::string_view reply, char upper_case_letter);

}  // namespace zandrel
