// DLLs of the system folder loaded when first needed, so that a run that never needs one never
// pays for loading it.
#pragma once

#include <windows.h>

namespace zandrel {

// One DLL from the system folder (never from the current or the program's folder), loaded when the
// object is made and kept until the program ends. Its functions are looked up by name.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* file_name);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // The function `name` as the pointer type `Function`; null where the DLL or the function is
    // missing.
    template <typename Function>
    Function function(const char* name) const {
        // Through the one function pointer type that converts to any other without a warning.
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address(name)));
    }

private:
    FARPROC address(const char* name) const;

    HMODULE module_ = nullptr;
};

// winmm.dll, loaded on the first call: the speaker's waveOut and the MIDI ports' calls.
const SystemLibrary& winmm_library();

}  // namespace zandrel
