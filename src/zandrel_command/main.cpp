// zandrel-command: the command interpreter Zandrel hands its command lines to, "/C" and one line.
//
// Usage: zandrel-command /C LINE...   (the words after /C are joined with blanks into the line;
// "/CLINE" in one argument is taken too, and a trailing carriage return is dropped). The command
// word is compared without regard to case:
//   EDIT.COM FILE      the terminal editor ($VISUAL, else $EDITOR, else editor, nano or vi)
//   NOTEPAD.EXE FILE   the desktop's text editor, detached, in a graphical session; else as EDIT
//   DEL FILE [/P]      deletes FILE, with /P after the question "<path>,    Delete (Y/N)?"
// Anything else is "Bad command or file name". No line or file name is ever given to a shell.
#include "zandrel_command/zandrel_command.hpp"

#include <string>
#include <string_view>

#include "posix_calls/files.hpp"

namespace zl = zandrel::zandrel_command;

namespace {

constexpr std::string_view RUN_SWITCH = "/C";

// The command line after "/C", or nothing when the first argument is not that switch.
bool command_line(int argc, char** argv, std::string& line) {
    if (argc < 2) return false;
    const std::string_view first(argv[1]);
    if (first.size() < RUN_SWITCH.size() ||
        !zandrel::same_letters(first.substr(0, RUN_SWITCH.size()), RUN_SWITCH))
        return false;
    line = first.substr(RUN_SWITCH.size());
    for (int index = 2; index < argc; ++index) {
        line += ' ';
        line += argv[index];
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
}

int carry_out(const zl::Words& words) {
    const std::string_view command = words.front();
    const zl::Words arguments(words.begin() + 1, words.end());
    if (zandrel::same_letters(command, "EDIT.COM") || zandrel::same_letters(command, "EDIT"))
        return zl::edit_command(arguments);
    if (zandrel::same_letters(command, "NOTEPAD.EXE") || zandrel::same_letters(command, "NOTEPAD"))
        return zl::notepad_command(arguments);
    if (zandrel::same_letters(command, "DEL") || zandrel::same_letters(command, "ERASE"))
        return zl::delete_command(arguments);
    return zl::bad_command();
}

}  // namespace

int main(int argc, char** argv) {
    std::string line;
    if (!command_line(argc, argv, line)) {
        zl::say("Usage: zandrel-command /C command-line");
        return 2;
    }
    const zl::Words words = zl::split_words(line);
    if (words.empty()) return 0;
    return carry_out(words);
}
