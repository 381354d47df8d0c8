// The POSIX platform: the terminal session, the keyboard or redirected input, redirected standard
// output, RESULTS.TXT, the interpreter and the sound server.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/platform.hpp"
#include "platform/record_file.hpp"
#include "platform/redirected_keys.hpp"
#include "platform/standard_streams.hpp"
#include "posix/command_runner.hpp"
#include "posix/locale_glyphs.hpp"
#include "posix/program_files.hpp"
#include "posix/pulse_sink.hpp"
#include "posix/standard_streams.hpp"
#include "posix/terminal_keyboard.hpp"
#include "posix/terminal_session.hpp"
#include "posix/terminal_type.hpp"
#include "posix_calls/system_calls.hpp"

namespace zandrel {
namespace {

// A descriptor 0, 1 or 2 that was closed is opened on /dev/null, so that no file the program opens
// later takes its place: a closed standard input then reads as an empty one.
void ensure_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Runs before anything else is opened. A file-size limit then makes a write fail (and the record
// is put back) instead of killing the program half way through it.
struct StandardDescriptors {
    StandardDescriptors() {
        ensure_standard_descriptors();
        ::signal(SIGXFSZ, SIG_IGN);
    }
};

// A terminal that cannot address the cursor is not drawn on: a redirected input then runs with
// the plain message stream alone. Elsewhere the glyphs go as the locale's character set wants.
TerminalSession open_session() {
    if (unusable_terminal(std::getenv("TERM"))) return TerminalSession(STDIN_FILENO, -1, nullptr);
    return TerminalSession();
}

// Writes all the bytes to `fd`; false when it refuses them.
StreamWrite write_to(int fd) {
    return [fd](std::string_view bytes) { return write_all(fd, bytes); };
}

class PosixPlatform final : public Platform {
public:
    PosixPlatform() {
        if (TerminalDisplay* display = session_.terminal_display())
            display->set_glyph_encoding(locale_glyph_encoding());
        if (session_.keyboard_fd() >= 0) {
            keyboard_ = std::make_unique<TerminalKeyboard>(session_.keyboard_fd());
            // After a child program the cursor report is read through the keyboard, so that keys
            // typed meanwhile stay queued in order.
            session_.attach_keyboard(*keyboard_);
        } else {
            redirected_input_ = std::make_unique<RedirectedKeys>(standard_input_bytes());
        }
        if (!::isatty(STDOUT_FILENO) || !session_.display())
            standard_output_ = std::make_unique<RedirectedOutput>(write_to(STDOUT_FILENO));
    }

    KeySource& keys() override {
        return keyboard_ ? static_cast<KeySource&>(*keyboard_) : static_cast<KeySource&>(*redirected_input_);
    }
    Display* display() override { return session_.display(); }
    MessageStream* messages() override { return standard_output_.get(); }
    ResultsStore& results_store() override { return results_store_; }
    ProgramFiles& program_files() override { return program_files_; }
    std::unique_ptr<ToneSink> speaker() override { return make_speaker_sink(); }

    std::unique_ptr<CommandInterpreter> command_interpreter(std::function<void()> stop_sound) override {
        auto flush_output = [this] {
            if (standard_output_) standard_output_->flush();
        };
        auto runner = std::make_unique<CommandRun>(std::make_unique<PosixCommandSystem>(),
                                                   session_.handover(), std::move(stop_sound), flush_output);
        runner->set_input(&keys());  // the child reads on from the first byte no key was made of
        return runner;
    }

    void report_failure(std::string_view what) override { error_report_.line(what); }

    void finish(const ScreenModel& screen) override {
        if (standard_output_) standard_output_->flush();
        session_.finish(screen);
    }

private:
    StandardDescriptors standard_descriptors_;
    TerminalSession session_ = open_session();
    std::unique_ptr<TerminalKeyboard> keyboard_;
    std::unique_ptr<RedirectedKeys> redirected_input_;
    std::unique_ptr<RedirectedOutput> standard_output_;
    DiskResultsStore results_store_;
    InstalledProgramFiles program_files_;
    StandardErrorReport error_report_{!standard_error_shows_the_screen(session_.display() != nullptr),
                                      write_to(STDERR_FILENO)};
};

}  // namespace

std::unique_ptr<Platform> open_platform() { return std::make_unique<PosixPlatform>(); }

void prepare_script_streams() { static const StandardDescriptors standard_descriptors; }  // bytes already

}  // namespace zandrel
