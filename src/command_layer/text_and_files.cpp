// Words, case folding, messages and the file names a DOS name matches in the current directory.
#include "command_layer/command_layer.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/system_calls.hpp"

namespace zandrel::command_layer {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only a to z change, by plain arithmetic: 'e' is 101 - 97 + 65 = 69, 'E'. Bytes above 127 stay as
// they are, whatever the locale.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool exists(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

Words entries_matching(std::string_view name) {
    Words found;
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir("."));
    if (!directory) return found;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view entry_name(entry->d_name);
        if (entry_name != "." && entry_name != ".." && same_letters(entry_name, name))
            found.emplace_back(entry_name);
    }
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
        // Trailing blanks leave index equal to start at the end of the text, so "DEL " gives one
        // word and no empty second one.
        if (index > start) words.emplace_back(text.substr(start, index - start));
    }
    return words;
}

bool same_letters(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal gets no end for b and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

void say(std::string_view text) {
    std::string line(text);
    line += '\n';
    write_all(STDOUT_FILENO, line);
}

void write_text(std::string_view text) { write_all(STDOUT_FILENO, text); }

int bad_command() {
    say("Bad command or file name");
    return 1;
}

Words matching_files(std::string_view name) {
    const std::string exact(name);
    if (exact.find('/') != std::string::npos) return exists(exact) ? Words{exact} : Words{};
    if (exists(exact)) return {exact};
    return entries_matching(name);
}

std::string file_to_open(std::string_view name) {
    const Words found = matching_files(name);
    return found.empty() ? std::string(name) : found.front();
}

std::string full_path(std::string_view name) {
    if (name.starts_with('/')) return std::string(name);
    char directory[PATH_MAX];
    if (::getcwd(directory, sizeof directory) == nullptr) return std::string(name);
    std::string path(directory);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace zandrel::command_layer
