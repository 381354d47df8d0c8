// Fuzz target: terminal bytes through the key decoder into the line editor, on a screen model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "terminal/key_decoder.hpp"
#include "console/line_editor.hpp"
#include "console/screen_model.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const zandrel::LineEditor& editor, const zandrel::ScreenModel& screen) {
    require(editor.entry().size() <= zandrel::MAX_ENTRY_LENGTH);
    require(editor.cursor() <= editor.entry().size());
    require(screen.cursor().row >= 0 && screen.cursor().row < zandrel::TEXT_WINDOW_ROWS);
    require(screen.cursor().column >= 0 && screen.cursor().column < zandrel::SCREEN_COLUMNS);
}

}  // namespace

// The first byte places the prompt (row and column), each later byte is terminal input; a byte
// 0xFF followed by a count lets time pass, so lone Esc and split sequences are exercised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zandrel;
    if (size < 1) return 0;
    ScreenModel screen;
    for (int row = 0; row < data[0] % TEXT_WINDOW_ROWS; ++row) screen.line_end();
    screen.write_chars(std::string(data[0] % SCREEN_COLUMNS, 'p'));
    const std::function<void()> no_bell = [] {};
    LineEditor editor(screen, no_bell);
    KeyDecoder decoder;
    auto now = KeyDecoder::Clock::time_point{};
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            now += std::chrono::milliseconds(data[++i]);
            decoder.advance(now);
        } else {
            decoder.feed(data[i], now);
        }
        while (std::optional<Key> key = decoder.take_key()) {
            const LineEditor::Outcome outcome = editor.handle_key(*key);
            check(editor, screen);
            if (outcome != LineEditor::Outcome::Editing) return 0;
        }
    }
    return 0;
}
