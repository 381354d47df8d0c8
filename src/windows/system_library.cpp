// System DLLs loaded by their full path in the system folder.
#include "windows/system_library.hpp"

#include <string>

namespace zandrel {

SystemLibrary::SystemLibrary(const wchar_t* file_name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring path = std::wstring(folder, length) + L"\\" + file_name;
    module_ = LoadLibraryW(path.c_str());
}

FARPROC SystemLibrary::address(const char* name) const {
    return module_ ? GetProcAddress(module_, name) : nullptr;
}

const SystemLibrary& winmm_library() {
    static const SystemLibrary library(L"winmm.dll");  // made once, by whichever thread asks first
    return library;
}

}  // namespace zandrel
