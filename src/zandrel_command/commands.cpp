// The commands zandrel-command knows: EDIT.COM, NOTEPAD.EXE and DEL.
#include "zandrel_command/zandrel_command.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "base/lock_wait.hpp"
#include "posix_calls/files.hpp"

namespace zandrel::zandrel_command {
namespace {

constexpr std::array<std::string_view, 3> TERMINAL_EDITORS = {"editor", "nano", "vi"};
// Text editors of the common desktops, xdg-open last: it may hand a text file to a browser.
constexpr std::array<std::string_view, 7> DESKTOP_EDITORS = {
    "gnome-text-editor", "gedit", "kate", "mousepad", "xed", "pluma", "xdg-open"};

constexpr char CTRL_C = 3;

// The words of $VISUAL, else $EDITOR (split at blanks, no shell), else the first of the usual
// terminal editors on the PATH; the program word resolved to a path. Empty when none is found.
Words terminal_editor() {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        Words words = split_words(value);
        if (words.empty()) continue;
        words.front() = find_program(words.front());
        return words.front().empty() ? Words{} : words;
    }
    for (const std::string_view name : TERMINAL_EDITORS) {
        if (std::string path = find_program(name); !path.empty()) return {path};
    }
    return {};
}

Words desktop_editor() {
    for (const std::string_view name : DESKTOP_EDITORS) {
        if (std::string path = find_program(name); !path.empty()) return {path};
    }
    return {};
}

bool graphical_session() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// The file argument of EDIT and NOTEPAD: the first word, if any (further words are ignored).
void add_file(Words& argv, const Words& arguments, bool absolute) {
    if (arguments.empty()) return;
    const std::string name = file_to_open(arguments.front());
    argv.push_back(absolute ? full_path(name) : name);
}

// "/P" and its like; a longer word that begins with a slash is an absolute path.
bool is_switch(std::string_view word) { return word.size() == 2 && word.front() == '/'; }

// As long as the program waits for the results file's lock: a holder that keeps it longer (a
// stopped program) does not keep the file from being deleted.
constexpr std::chrono::milliseconds LOCK_WAIT = RESULTS_LOCK_WAIT;

enum class Answer { Yes, No, Stop };

// "Y"/"y" or "N"/"n", echoed as typed, then a line end; Ctrl+C echoes "^C" and, like the end of
// the input, stops the command. Other keys are passed over.
Answer ask_delete(const std::string& name) {
    write_text(full_path(name) + ",    Delete (Y/N)?");
    const int key = read_key_among("YyNn\x03");
    if (key < 0) {
        say("");
        return Answer::Stop;
    }
    if (key == CTRL_C) {
        say("^C");
        return Answer::Stop;
    }
    say(std::string(1, static_cast<char>(key)));
    return key == 'Y' || key == 'y' ? Answer::Yes : Answer::No;
}

bool delete_files(const Words& files, bool ask) {
    for (const std::string& file : files) {
        if (is_directory(file)) {
            say("Access denied");
            continue;
        }
        if (ask) {
            const Answer answer = ask_delete(file);
            if (answer == Answer::Stop) return false;
            if (answer == Answer::No) continue;
        }
        const Removal removal = remove_file_under_lock(file, LOCK_WAIT);
        if (removal == Removal::Missing) say("File not found");
        if (removal == Removal::Refused) say("Access denied");
    }
    return true;
}

}  // namespace

int edit_command(const Words& arguments) {
    Words argv = terminal_editor();
    if (argv.empty()) return bad_command();
    add_file(argv, arguments, false);
    return run_and_wait(argv) ? 0 : bad_command();
}

int notepad_command(const Words& arguments) {
    if (graphical_session()) {
        Words argv = desktop_editor();
        if (!argv.empty()) {
            add_file(argv, arguments, true);
            return run_detached(argv) ? 0 : bad_command();
        }
    }
    return edit_command(arguments);
}

}  // namespace zandrel::zandrel_command

namespace zandrel::zandrel_command {

// DEL FILE [/P]: FILE as matching_files finds it; /P asks before each file.
int delete_command(const Words& arguments) {
    bool ask = false;
    Words names;
    for (const std::string& word : arguments) {
        if (!is_switch(word)) {
            names.push_back(word);
        } else if (same_letters(word, "/P")) {
            ask = true;
        } else {
            say("Invalid switch - " + word);
            return 1;
        }
    }
    if (names.empty()) {
        say("Required parameter missing");
        return 1;
    }
    if (names.size() > 1) {
        say("Too many parameters - " + names[1]);
        return 1;
    }
    const Words files = matching_files(names.front());
    if (files.empty()) {
        say("File not found");
        return 1;
    }
    return delete_files(files, ask) ? 0 : 1;
}

}  // namespace zandrel::zandrel_command
