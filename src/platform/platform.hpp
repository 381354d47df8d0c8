// The system the program runs on, as one set of devices: where keys come from, where the screen is
// drawn, the redirected standard output, the results file, the program's own files, the speaker
// and the command interpreter. main opens the one it was built for.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "console/devices.hpp"
#include "console/screen_model.hpp"
#include "platform/command_interpreter.hpp"
#include "platform/program_files.hpp"
#include "platform/results_store.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel {

class Platform {
public:
    virtual ~Platform() = default;

    virtual KeySource& keys() = 0;
    // Null when there is no terminal to draw on.
    virtual Display* display() = 0;
    // Null unless standard output is redirected.
    virtual MessageStream* messages() = 0;
    virtual ResultsStore& results_store() = 0;
    // Where the help file is.
    virtual ProgramFiles& program_files() = 0;
    // The speaker: sound where the system has it, else silent timekeeping.
    virtual std::unique_ptr<ToneSink> speaker() = 0;
    // The interpreter behind the file actions; `stop_sound` silences the speaker before each start.
    virtual std::unique_ptr<CommandInterpreter> command_interpreter(std::function<void()> stop_sound) = 0;
    // One plain line for whoever runs the program from a script, "zandrel: " and `what` went
    // wrong, on standard error; nothing when standard error is the terminal the screen is on.
    virtual void report_failure(std::string_view what) = 0;
    // The regular end: output flushed, the screen presented, the terminal given back. Every other
    // way out gives the terminal back too, when the platform is destroyed.
    virtual void finish(const ScreenModel& screen) = 0;
};

// The platform of this build, opened on the standard streams and the program's terminal.
std::unique_ptr<Platform> open_platform();

// For the conversions of scripts, which open no platform: the standard streams as the screens'
// redirected ones are (closed ones on POSIX opened on /dev/null, a file-size limit a failed write
// rather than the end), standard input and output passing bytes unchanged, so that both systems
// read and write the same bytes (Windows' text mode would end the input at a byte 26 and
// translate line ends); standard error keeps the system's line ends, as the program's other lines.
void prepare_script_streams();

// Before open_platform: when the keyboard is a terminal the program cannot draw on (one that
// cannot address the cursor), says so in one line on standard error and gives the exit status;
// nothing else reaches that terminal. Nothing when the program can run (a redirected input runs
// on any terminal, without drawing on one that cannot address the cursor).
std::optional<int> refuse_unusable_terminal();

}  // namespace zandrel
