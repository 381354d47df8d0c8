// The program's own folder, from GetModuleFileNameW, however long its path.
#include "windows/program_files.hpp"

#include <windows.h>

#include <vector>

namespace zandrel {

std::wstring program_folder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            const std::size_t slash = folder.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring{} : folder.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace zandrel
