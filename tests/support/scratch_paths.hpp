// What a test may write, rename or delete: only paths inside a scratch folder the harness made (a
// fresh "zandrel-*" folder right under the temporary directory) and has not removed yet. Any other
// path (/dev/null, the source tree, a home folder) is refused with an exception before the call is
// made: a fault in a delete path, run as root, would otherwise take a system file with it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zandrel::testing {

namespace scratch_detail {

inline std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

inline std::vector<std::filesystem::path>& folders() {
    static std::vector<std::filesystem::path> live;
    return live;
}

// `inner` lies strictly below `outer`; both absolute and normal.
inline bool below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const auto [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end() && at != inner.end();
}

// The path as the system will meet it: its folder with every link resolved, and its own name.
inline std::filesystem::path resolved(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    if (!absolute.has_filename()) return std::filesystem::weakly_canonical(absolute);
    return std::filesystem::weakly_canonical(absolute.parent_path()) / absolute.filename();
}

}  // namespace scratch_detail

// A folder the harness may make and remove: "zandrel-*" right under the temporary directory.
inline bool is_scratch_folder(const std::filesystem::path& folder) {
    const std::filesystem::path normal = std::filesystem::absolute(folder).lexically_normal();
    const std::filesystem::path base = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path());
    return std::filesystem::weakly_canonical(normal.parent_path()) == base &&
           normal.filename().string().starts_with("zandrel-");
}

// Made by the harness: paths inside it may be written from now on.
inline void add_scratch_folder(const std::filesystem::path& folder) {
    if (!is_scratch_folder(folder)) throw std::logic_error("not a scratch folder: " + folder.string());
    const std::lock_guard<std::mutex> hold(scratch_detail::lock());
    scratch_detail::folders().push_back(std::filesystem::weakly_canonical(folder));
}

// About to be removed: nothing inside it may be written any more.
inline void drop_scratch_folder(const std::filesystem::path& folder) {
    const std::lock_guard<std::mutex> hold(scratch_detail::lock());
    auto& live = scratch_detail::folders();
    const auto found = std::find(live.begin(), live.end(), std::filesystem::weakly_canonical(folder));
    if (found != live.end()) live.erase(found);
}

// Throws unless `path` lies inside a scratch folder alive now (its folder's links resolved).
inline void require_scratch_path(const std::filesystem::path& path) {
    const std::filesystem::path target = scratch_detail::resolved(path);
    const std::lock_guard<std::mutex> hold(scratch_detail::lock());
    for (const std::filesystem::path& folder : scratch_detail::folders()) {
        if (scratch_detail::below(target, folder)) return;
    }
    throw std::logic_error("refused: " + path.string() + " is outside the test's scratch folders");
}

// Removes a scratch folder with everything in it; any other folder is left alone (false).
inline bool remove_scratch_folder(const std::filesystem::path& folder) noexcept {
    try {
        if (!is_scratch_folder(folder)) return false;
        drop_scratch_folder(folder);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace zandrel::testing
