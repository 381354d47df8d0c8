// Scratch directories for tests: a fresh temporary directory, and one made current for a scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/scratch_paths.hpp"

namespace zandrel::testing {

// A fresh directory under the system's temporary directory, removed with everything in it; the
// paths inside it are the ones the helpers may write (support/scratch_paths.hpp).
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
        add_scratch_folder(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        remove_scratch_folder(path_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes `path` the current directory for the scope.
class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::filesystem::path& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// A fresh temporary directory that is the current directory while the object lives.
struct ScratchWorkingDirectory {
    ScratchDirectory directory;
    ScopedDirectory current{directory.path()};
    const std::filesystem::path& path() const { return directory.path(); }
};

}  // namespace zandrel::testing
