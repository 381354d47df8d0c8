// Test helpers for the command runner and zandrel-command: scripts, files and environment
// variables that are put back (scratch directories are in support/scratch_directory.hpp).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/scratch_directory.hpp"

namespace zandrel::testing {

// Only inside a scratch folder: any other path is refused.
inline void write_file(const std::string& path, const std::string& text) {
    require_scratch_path(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// An executable file with the given text (a "#!/bin/sh" script, usually).
inline void write_program(const std::string& path, const std::string& text) {
    write_file(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

inline std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// Waits up to `limit` for a file to appear; true when it did.
inline bool wait_for_file(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedVariable {
public:
    ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedVariable() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};


// A stand-in interpreter that appends its argument count and its arguments, one "[...]" line
// each, to the file $ZANDREL_STUB_LOG names.
inline constexpr const char* RECORDING_INTERPRETER = R"(#!/bin/sh
{
  echo "argc=$#"
  for argument in "$@"; do echo "[$argument]"; done
} >> "$ZANDREL_STUB_LOG"
)";

}  // namespace zandrel::testing
