// Words, messages and the file names a DOS name matches in the current directory.
#include "zandrel_command/zandrel_command.hpp"

#include <algorithm>
#include <utility>

#include "posix_calls/files.hpp"
#include "posix_calls/system_calls.hpp"

namespace zandrel::zandrel_command {
namespace {

// Splits command lines into words, writes messages and maps a typed name to files that exist. A
// name goes through matching_files, which prefers the exact spelling and turns to the directory
// listing only when that fails; file_to_open builds on its order by taking the first match.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

Words entries_matching(std::string_view name) {
    Words found;
    for (std::string& entry : directory_entries(".")) {
        if (same_letters(entry, name)) found.push_back(std::move(entry));
    }
    // Directory order is not fixed; sorting makes file_to_open pick the same entry each time when
    // several differ only in case.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

Words split_words(std::string_view text) {
    Words words;
    std::size_t index = 0;
    while (index < text.size()) {
        while (index < text.size() && is_blank(text[index])) ++index;
        const std::size_t start = index;
        while (index < text.size() && !is_blank(text[index])) ++index;
        // Blanks at the end leave index equal to start, so " a  b " gives two words and no empty
        // third.
        if (index > start) words.emplace_back(text.substr(start, index - start));
    }
    return words;
}

void say(std::string_view text) {
    std::string line(text);
    line += '\n';
    write_standard_output(line);
}

void write_text(std::string_view text) { write_standard_output(text); }

int bad_command() {
    say("Bad command or file name");
    return 1;
}

Words matching_files(std::string_view name) {
    const std::string exact(name);
    // A name with a slash gets no case folding, as only the current directory is listed.
    if (exact.find('/') != std::string::npos) return path_exists(exact) ? Words{exact} : Words{};
    if (path_exists(exact)) return {exact};
    return entries_matching(name);
}

std::string file_to_open(std::string_view name) {
    const Words found = matching_files(name);
    return found.empty() ? std::string(name) : found.front();
}

std::string full_path(std::string_view name) {
    if (name.starts_with('/')) return std::string(name);
    std::string path = current_directory();
    // Without a current directory the name comes back relative, just as it was given.
    if (path.empty()) return std::string(name);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace zandrel::zandrel_command
