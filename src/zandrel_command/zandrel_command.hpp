// zandrel-command's parts: words of a command line, programs on the PATH, the commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel::zandrel_command {

using Words = std::vector<std::string>;

// Words separated by blanks and tabs; no quoting, no expansion.
Words split_words(std::string_view text);

// Writes the text and a line end to standard output at once.
void say(std::string_view text);
// Writes the text alone.
void write_text(std::string_view text);
// "Bad command or file name"; returns the exit status that goes with it.
int bad_command();

// The executable a program name stands for: a name with a slash as it is, any other looked for
// in the PATH's directories (empty entries skipped). Empty when there is none.
std::string find_program(std::string_view name);
// Starts argv[0] (a path) with argv, default signal dispositions and an empty mask, and waits.
// SIGINT and SIGQUIT are ignored here meanwhile: they belong to the program. False when it could
// not be started.
bool run_and_wait(const Words& argv);
// Starts argv[0] (a path) in a session of its own, with standard streams on /dev/null, and does
// not wait for it. False when it could not be started.
bool run_detached(const Words& argv);

// The file a DOS name means here: the exact name when it exists, else the directory entries that
// match it under case folding (sorted). Empty when nothing matches.
Words matching_files(std::string_view name);
// The name to open: the first match, else the name itself (a new file).
std::string file_to_open(std::string_view name);
// The absolute path of a name in the current directory.
std::string full_path(std::string_view name);

// Reads keys from standard input until one of `accepted` comes, and returns it; -1 at the end of
// the input. A terminal is read at once, without echo, and with Ctrl+C as a plain key.
int read_key_among(std::string_view accepted);

// The commands; `arguments` are the words after the command word.
int edit_command(const Words& arguments);
int notepad_command(const Words& arguments);
int delete_command(const Words& arguments);

}  // namespace zandrel::zandrel_command
