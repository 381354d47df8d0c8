// Quoting for cmd.exe, and the path in the ANSI code page or as its short form.
#include "windows/interpreter_quoting.hpp"

#include <windows.h>

#include <vector>

namespace zandrel {
namespace {

// The percent sign and the double quote are not listed, since interpreter_word deals with both
// before it searches here.
constexpr std::wstring_view SPECIAL = L" &()[]{}^=;!'+,`~";

// The path in the ANSI code page when it comes back unchanged from it (no best fit, no '?').
std::optional<std::string> in_ansi_code_page(const std::wstring& text) {
    // WideCharToMultiByte fails on a length of zero, so empty text is answered first.
    if (text.empty()) return std::string{};
    const UINT code_page = GetACP();
    // UTF-8 does not accept WC_NO_BEST_FIT_CHARS; its own flag makes an unpaired surrogate fail
    // instead of being replaced.
    const DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const auto size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(code_page, flags, text.data(), size, bytes.data(), length, nullptr, nullptr);
    const int back = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(back, 0)), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), back);
    // A character the code page lacks has become '?' in the bytes, so it comes back different and
    // the path is refused.
    if (wide != text) return std::nullopt;
    return bytes;
}

std::wstring short_form(const std::wstring& path) {
    const DWORD length = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0) return {};
    std::vector<wchar_t> buffer(length);
    const DWORD got = GetShortPathNameW(path.c_str(), buffer.data(), length);
    // The first call's length counts the terminating null, a successful second call's does not;
    // got >= length therefore means the short path grew in between.
    return got == 0 || got >= length ? std::wstring{} : std::wstring(buffer.data(), got);
}

std::optional<std::string> carried(const std::wstring& path) {
    const std::optional<std::wstring> word = interpreter_word(path);
    if (!word) return std::nullopt;
    return in_ansi_code_page(*word);
}

}  // namespace

std::wstring interpreter_tail(std::wstring_view command_line) {
    return L"/C \"" + std::wstring(command_line) + L"\"";
}

std::optional<std::wstring> interpreter_word(std::wstring_view path) {
    if (path.empty()) return std::nullopt;
    for (const wchar_t c : path) {
        if (c < 0x20 || c == L'"') return std::nullopt;
    }
    const std::size_t percent = path.find(L'%');
    // A single percent sign passes: 50%.txt is accepted, %a%.txt is not.
    if (percent != std::wstring_view::npos && path.find(L'%', percent + 1) != std::wstring_view::npos)
        return std::nullopt;
    if (path.find_first_of(SPECIAL) == std::wstring_view::npos) return std::wstring(path);
    const std::size_t last = path.find_last_not_of(L'\\');
    const std::size_t trailing = last == std::wstring_view::npos ? path.size() : path.size() - last - 1;
    return L"\"" + std::wstring(path) + std::wstring(trailing, L'\\') + L"\"";
}

std::optional<std::string> command_line_path(const std::wstring& path, std::size_t room) {
    std::optional<std::string> full = carried(path);
    if (full && full->size() <= room) return full;
    const std::wstring shorter = short_form(path);
    std::optional<std::string> brief = shorter.empty() || shorter == path ? std::nullopt : carried(shorter);
    if (brief && (!full || brief->size() < full->size())) return brief;
    return full;
}

}  // namespace zandrel
