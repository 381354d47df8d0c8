// The Windows platform: the console (display and keyboard) or redirected standard streams,
// RESULTS.TXT, the interpreter named by COMSPEC and the waveOut speaker; the break handler and
// the console's restore on every way out.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/record_file.hpp"
#include "platform/redirected_keys.hpp"
#include "windows/break_handler.hpp"
#include "windows/command_runner.hpp"
#include "windows/console_display.hpp"
#include "windows/console_keyboard.hpp"
#include "windows/program_files.hpp"
#include "windows/standard_streams.hpp"
#include "windows/wave_out_sink.hpp"

namespace zandrel {
namespace {

// The display that the control handler and the crash filter put back.
std::atomic<ConsoleDisplay*> active_display{nullptr};

void restore_active_display() noexcept {
    if (ConsoleDisplay* display = active_display.load()) display->restore();
}

LONG WINAPI restore_on_crash(EXCEPTION_POINTERS*) {
    restore_active_display();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The console screen buffer to draw on: standard output when it is the console, else the
// console the program is attached to (CONOUT$), else none.
HANDLE console_output(HANDLE standard_output, bool output_is_console) {
    if (output_is_console) return standard_output;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    return is_console(console) ? console : INVALID_HANDLE_VALUE;
}

class WindowsPlatform final : public Platform {
public:
    WindowsPlatform()
        : input_(GetStdHandle(STD_INPUT_HANDLE)),
          output_(GetStdHandle(STD_OUTPUT_HANDLE)),
          keyboard_is_console_(is_console(input_)),
          output_is_console_(is_console(output_)) {
        if (HANDLE drawn = console_output(output_, output_is_console_); drawn != INVALID_HANDLE_VALUE)
            display_ =
                std::make_unique<ConsoleDisplay>(drawn, keyboard_is_console_ ? input_ : INVALID_HANDLE_VALUE);
        active_display.store(display_.get());
        error_report_ = standard_error_report(GetStdHandle(STD_ERROR_HANDLE), display_ != nullptr);
        install_break_handler(restore_active_display);
        SetUnhandledExceptionFilter(restore_on_crash);
        if (keyboard_is_console_) {
            keys_ = std::make_unique<ConsoleKeyboard>(input_);
        } else {
            keys_ = std::make_unique<RedirectedKeys>(standard_input_bytes());
        }
        if (!output_is_console_)
            standard_output_ = std::make_unique<RedirectedOutput>(
                [output = output_](std::string_view bytes) { return write_all(output, bytes); });
    }
    ~WindowsPlatform() override {
        active_display.store(nullptr);
        if (display_) display_->restore();
    }
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    KeySource& keys() override { return *keys_; }
    Display* display() override { return display_.get(); }
    MessageStream* messages() override { return standard_output_.get(); }
    ResultsStore& results_store() override { return results_store_; }
    ProgramFiles& program_files() override { return program_files_; }
    std::unique_ptr<ToneSink> speaker() override { return std::make_unique<WaveOutSink>(); }

    std::unique_ptr<CommandInterpreter> command_interpreter(std::function<void()> stop_sound) override {
        auto flush_output = [this] {
            if (standard_output_) standard_output_->flush();
        };
        auto runner = std::make_unique<CommandRun>(std::make_unique<WindowsCommandSystem>(), display_.get(),
                                                   std::move(stop_sound), flush_output);
        runner->set_input(keys_.get());  // the child reads on from the first byte no key was made of
        return runner;
    }

    void report_failure(std::string_view what) override { error_report_.line(what); }

    void finish(const ScreenModel& screen) override {
        if (standard_output_) standard_output_->flush();
        if (display_) display_->finish(screen);
    }

private:
    HANDLE input_;
    HANDLE output_;
    bool keyboard_is_console_;
    bool output_is_console_;
    std::unique_ptr<ConsoleDisplay> display_;
    std::unique_ptr<KeySource> keys_;
    std::unique_ptr<RedirectedOutput> standard_output_;
    DiskResultsStore results_store_;
    InstalledProgramFiles program_files_;
    StandardErrorReport error_report_{false, nullptr};  // set once the display is known
};

}  // namespace

std::unique_ptr<Platform> open_platform() { return std::make_unique<WindowsPlatform>(); }

void prepare_script_streams() {
    for (std::FILE* stream : {stdin, stdout}) _setmode(_fileno(stream), _O_BINARY);
}

// A console can always address its cursor.
std::optional<int> refuse_unusable_terminal() { return std::nullopt; }

}  // namespace zandrel
