// The program's data files for tests: the answers a test lists, each name asked for recorded with
// its room.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/program_files.hpp"

namespace zandrel::testing {

class ListedProgramFiles final : public ProgramFiles {
public:
    // The answer added for `name`, else not found.
    ProgramFile locate(std::string_view name, std::size_t room) override {
        names_asked_.emplace_back(name);
        rooms_.push_back(room);
        const auto found = files_.find(name);
        if (found == files_.end()) return {};
        return {true, found->second};
    }

    // locate(name) answers `found_as` (empty: found, but no word carries it).
    void add(std::string name, std::string found_as) {
        files_.insert_or_assign(std::move(name), std::move(found_as));
    }

    const std::vector<std::string>& names_asked() const { return names_asked_; }
    const std::vector<std::size_t>& rooms() const { return rooms_; }

private:
    std::map<std::string, std::string, std::less<>> files_;
    std::vector<std::string> names_asked_;
    std::vector<std::size_t> rooms_;
};

}  // namespace zandrel::testing
