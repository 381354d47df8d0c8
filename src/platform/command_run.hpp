// run_command, once for both systems: the sequence around a command (the length check, the
// interpreter, the sound, the output, the terminal and the input lent and taken back), over the
// one thing each system does its own way, starting the interpreter and waiting for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/devices.hpp"
#include "console/screen_model.hpp"
#include "platform/command_interpreter.hpp"

namespace zandrel {

// A path as the system's calls take it: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using SystemPath = std::wstring;
#else
using SystemPath = std::string;
#endif

// Lends the terminal to a child for the guard's lifetime: released on construction, taken back
// by reclaim() or, when an exception leaves the scope first, by the destructor. A failure to take
// it back is a run-time error ("Device I/O error", or "Out of memory"), raised by reclaim(); the
// destructor swallows it, since the exception already on its way is the one to report, and a
// destructor never throws. A null hand-over (no terminal) does nothing.
class LentTerminal {
public:
    LentTerminal(TerminalHandover* handover, ScreenModel& screen);
    ~LentTerminal();
    LentTerminal(const LentTerminal&) = delete;
    LentTerminal& operator=(const LentTerminal&) = delete;

    // Takes the terminal back now; the destructor then does nothing.
    void reclaim();

private:
    TerminalHandover* handover_;
    ScreenModel& screen_;
};

// How one start of the interpreter came out.
struct ChildOutcome {
    enum class Start : std::uint8_t {
        Ran,          // it ran and ended with exit_status
        OutOfMemory,  // it could not be started: the system had too little memory for it
        Failed,       // it could not be started for any other reason (a missing file, say)
    };
    Start start = Start::Ran;
    int exit_status = 0;
};

// What a system gives the command run: where its interpreter is, and how it is started and waited
// for.
class CommandSystem {
public:
    virtual ~CommandSystem() = default;
    // The interpreter a command line goes to: the one COMSPEC names, else the system's default;
    // empty when there is none to start.
    virtual SystemPath interpreter() = 0;
    // Starts `interpreter` with "/C" and `command_line`, as a child that shares the terminal (lent
    // to it by then), and waits until it has ended.
    virtual ChildOutcome start_and_wait(const SystemPath& interpreter, std::string_view command_line) = 0;
};

// The command interpreter of both systems. For each command line: refused with "Illegal function
// call" when it is over MAX_COMMAND_LINE characters or there is no interpreter; else the sound
// stops, buffered output is written out, the terminal and then the input are lent, the interpreter
// runs and is waited for, and the input and then the terminal are taken back, also when the start
// throws. A start that fails raises "Out of memory" or "Illegal function call" after that, a
// terminal that cannot be taken back LentTerminal's error; one that ran gives the interpreter's
// exit status back to the screen that ran the command.
class CommandRun final : public CommandInterpreter {
public:
    // `handover` may be null (no terminal): the child is then just run. `stop_sound` silences the
    // speaker and `flush_output` writes out buffered standard output; both run before each start
    // and may be empty.
    CommandRun(std::unique_ptr<CommandSystem> system, TerminalHandover* handover,
               std::function<void()> stop_sound, std::function<void()> flush_output = {});

    // The program's key source, which the child shares its input with: lent to the child before
    // each start and taken back after it, so that the child reads on from the first byte no key
    // was made of. Not owned; may stay null.
    void set_input(KeySource* input) { input_ = input; }

    // `screen` is presented when the terminal is lent and follows the child's output after it
    // comes back.
    int run_command(std::string_view command_line, ScreenModel& screen) override;

private:
    std::unique_ptr<CommandSystem> system_;
    TerminalHandover* handover_;
    std::function<void()> stop_sound_;
    std::function<void()> flush_output_;
    KeySource* input_ = nullptr;
};

}  // namespace zandrel
