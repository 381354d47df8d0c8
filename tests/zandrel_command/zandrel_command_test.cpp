// Tests of the interpreter, the real zandrel-command binary: DEL with its question, the
// terminal and desktop editors, unknown commands; and run_command handing it a line.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/command_test_support.hpp"
#include "support/child_lifetime.hpp"
#include "console/screen_model.hpp"
#include "posix/command_runner.hpp"

namespace zandrel {
namespace {

using testing::ScopedVariable;
using testing::ScratchDirectory;
using Strings = std::vector<std::string>;

Strings lines(const std::string& text) {
    Strings result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

struct LayerRun {
    std::string output;
    int status = -1;  // the exit status, or -1 when the layer did not exit by itself
};

// Runs the layer in `work` with `arguments` after its name, only `environment` as environment,
// standard input from `input` (or the descriptor `input_fd`), standard output into a file.
class Layer {
public:
    Layer(const ScratchDirectory& work, const ScratchDirectory& io) : work_(work), io_(io) {}

    LayerRun run(const Strings& arguments, const std::string& input, const Strings& environment) {
        testing::write_file(io_ / "stdin", input);
        const int in = ::open((io_ / "stdin").c_str(), O_RDONLY);
        const pid_t child = start(arguments, in, environment);
        ::close(in);
        return finish(child);
    }

    pid_t start(const Strings& arguments, int input_fd, const Strings& environment) {
        Strings argv_text = {ZANDREL_COMMAND_PATH};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        Strings env_text = environment;
        std::vector<char*> argv = pointers(argv_text);
        std::vector<char*> envp = pointers(env_text);
        const std::string output = io_ / "stdout";
        const pid_t test = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            testing::die_with_test(test);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::chdir(work_.path().c_str()) != 0 || out < 0) ::_exit(126);
            ::dup2(input_fd, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::alarm(10);  // a layer that hangs is killed, and the test fails
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }

    LayerRun finish(pid_t child) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        LayerRun run;
        run.output = testing::read_file(io_ / "stdout").value_or("<no output>");
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    static std::vector<char*> pointers(Strings& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    const ScratchDirectory& work_;
    const ScratchDirectory& io_;
};

class CommandLayerTest : public ::testing::Test {
protected:
    CommandLayerTest() {
        std::filesystem::create_directory(tools_);
        // Appends "[argument]..." to editor.log and "edited" to the file it was given.
        testing::write_program(tools_ + "/test-editor",
                               "#!/bin/sh\n"
                               "for argument in \"$@\"; do printf '[%s]' \"$argument\"; done >> " + io_ / "editor.log" + "\n"
                               "echo >> " + io_ / "editor.log" + "\n"
                               "for last in \"$@\"; do :; done\n"
                               "echo edited >> \"$last\"\n");
    }

    // Only what a test names: the tools directory as the whole PATH, no display, no editor.
    Strings environment(const Strings& extra = {}) const {
        Strings entries = {"PATH=" + tools_};
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    }

    LayerRun run(const std::string& line, const std::string& input = "", const Strings& extra = {}) {
        return layer_.run({"/C", line}, input, environment(extra));
    }

    std::string work(const std::string& name) const { return work_ / name; }
    std::string editor_log() const { return testing::read_file(io_ / "editor.log").value_or("<editor not run>"); }
    std::string editor_variable() const { return "EDITOR=" + tools_ + "/test-editor"; }

    ScratchDirectory work_;
    ScratchDirectory io_;
    std::string tools_ = io_ / "tools";
    Layer layer_{work_, io_};
};

TEST_F(CommandLayerTest, DeleteAsksAndTheAnswerDecides) {
    struct Case {
        std::string keys;
        std::string echo;
        bool deleted;
    };
    for (const Case& test : {Case{"y", "y", true}, Case{"Y", "Y", true}, Case{"n", "n", false},
                             Case{"N", "N", false}, Case{"x q\r\nn", "n", false}, Case{"?Y", "Y", true},
                             Case{"", "", false}, Case{"x", "", false}, Case{"\x03y", "^C", false}}) {
        SCOPED_TRACE("keys \"" + test.keys + "\"");
        testing::write_file(work("RESULTS.TXT"), "record\r\n");
        const LayerRun result = run("DEL RESULTS.TXT /P", test.keys);
        EXPECT_EQ(result.output, work("RESULTS.TXT") + ",    Delete (Y/N)?" + test.echo + "\n");
        EXPECT_EQ(testing::exists(work("RESULTS.TXT")), !test.deleted);
    }
}

TEST_F(CommandLayerTest, DeleteOfAMissingFileSaysFileNotFound) {
    const LayerRun result = run("DEL RESULTS.TXT /P", "y");
    EXPECT_EQ(result.output, "File not found\n");
}

// The name is taken as it stands when such a file exists, else any case of it matches.
TEST_F(CommandLayerTest, DeleteMatchesTheNameWithoutRegardToCase) {
    testing::write_file(work("results.txt"), "");
    EXPECT_EQ(run("del results.txt /p", "y").output.find(work("results.txt") + ",    Delete (Y/N)?y\n"), 0u);
    EXPECT_FALSE(testing::exists(work("results.txt")));

    testing::write_file(work("Results.Txt"), "");
    EXPECT_EQ(run("DEL RESULTS.TXT /P", "y").output, work("Results.Txt") + ",    Delete (Y/N)?y\n");
    EXPECT_FALSE(testing::exists(work("Results.Txt")));

    testing::write_file(work("RESULTS.TXT"), "");
    testing::write_file(work("results.txt"), "");
    EXPECT_EQ(run("DEL RESULTS.TXT /P", "yy").output, work("RESULTS.TXT") + ",    Delete (Y/N)?y\n");
    EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
    EXPECT_TRUE(testing::exists(work("results.txt")));
}

TEST_F(CommandLayerTest, DeleteReportsWhatItCannotDo) {
    std::filesystem::create_directory(work("FOLDER.TXT"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DEL", "Required parameter missing\n"},
        {"DEL RESULTS.TXT OTHER.TXT", "Too many parameters - OTHER.TXT\n"},
        {"DEL RESULTS.TXT /Q", "Invalid switch - /Q\n"},
        {"DEL FOLDER.TXT /P", "Access denied\n"},
    };
    for (const auto& [line, message] : cases) {
        EXPECT_EQ(run(line, "y").output, message) << line;
    }
    EXPECT_TRUE(std::filesystem::is_directory(work("FOLDER.TXT")));
}

// DEL waits for the lock the program's instances take while they write a record, so that no
// record goes into a file already deleted; a holder that keeps it past the wait does not keep the
// file from going.
TEST_F(CommandLayerTest, DeleteWaitsForTheResultsFilesLock) {
    for (const auto hold : {std::chrono::milliseconds(400), std::chrono::milliseconds(0)}) {
        SCOPED_TRACE(hold.count() ? "let go after 400 ms" : "kept past the wait");
        testing::write_file(work("RESULTS.TXT"), "records");
        const int holder = ::open(work("RESULTS.TXT").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        const int input = ::open("/dev/null", O_RDONLY);
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = layer_.start({"/C", "DEL RESULTS.TXT"}, input, environment());
        ::close(input);
        if (hold.count() != 0) {
            std::this_thread::sleep_for(hold);
            EXPECT_TRUE(testing::exists(work("RESULTS.TXT"))) << "deleted while the lock was held";
            ::close(holder);
        }
        const LayerRun result = layer_.finish(child);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
        if (hold.count() == 0) {
            EXPECT_GE(took, std::chrono::milliseconds(2900)) << "it waited for the lock first";
            ::close(holder);
        }
    }
}

// True once the layer started as `child` has a descriptor open on `path`, false once it has
// exited, within 10 s. Before its exec the child still holds the test's own descriptors.
bool opens_file_before_exit(pid_t child, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::filesystem::path process = "/proc/" + std::to_string(child);
    const std::filesystem::path layer = std::filesystem::canonical(ZANDREL_COMMAND_PATH);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        const bool started = std::filesystem::read_symlink(process / "exe", error) == layer;
        for (const auto& entry : std::filesystem::directory_iterator(process / "fd", error)) {
            if (!started) break;
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable) == path) return true;
        }
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The file DEL locked is renamed away and a writer creates and locks a new one of the name before
// DEL gets the first lock: DEL must not delete the new file while its writer holds it, but open it
// and wait for its lock in turn. The renamed file stays as it is.
TEST_F(CommandLayerTest, DeleteDeletesOnlyTheFileItHolds) {
    testing::write_file(work("RESULTS.TXT"), "first\n");
    const int first = ::open(work("RESULTS.TXT").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    const int input = ::open("/dev/null", O_RDONLY);
    const pid_t child = layer_.start({"/C", "DEL RESULTS.TXT"}, input, environment());
    ::close(input);
    ASSERT_TRUE(opens_file_before_exit(child, work("RESULTS.TXT")));
    ASSERT_EQ(::rename(work("RESULTS.TXT").c_str(), work("RENAMED.TXT").c_str()), 0);
    const int second = ::open(work("RESULTS.TXT").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(second, LOCK_EX), 0);
    ::close(first);

    EXPECT_TRUE(opens_file_before_exit(child, work("RESULTS.TXT"))) << "DEL did not turn to the new file";
    EXPECT_TRUE(testing::exists(work("RESULTS.TXT"))) << "deleted while its writer held it";
    ASSERT_EQ(::write(second, "second\n", 7), 7);
    ::close(second);
    const LayerRun result = layer_.finish(child);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
    EXPECT_EQ(testing::read_file(work("RENAMED.TXT")), "first\n");
}

// A file that goes while DEL asks about it was not found; it was not refused.
TEST_F(CommandLayerTest, DeleteOfAFileThatVanishedSaysFileNotFound) {
    testing::write_file(work("RESULTS.TXT"), "");
    int keys[2];
    ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
    const pid_t child = layer_.start({"/C", "DEL RESULTS.TXT /P"}, keys[0], environment());
    ::close(keys[0]);
    const std::string question = work("RESULTS.TXT") + ",    Delete (Y/N)?";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (testing::read_file(io_ / "stdout").value_or("") != question &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::remove(work("RESULTS.TXT")));
    ASSERT_EQ(::write(keys[1], "y", 1), 1);
    ::close(keys[1]);
    const LayerRun result = layer_.finish(child);
    EXPECT_EQ(result.output, question + "y\nFile not found\n");
}

TEST_F(CommandLayerTest, DeleteWithoutTheSwitchAsksNothing) {
    testing::write_file(work("RESULTS.TXT"), "");
    EXPECT_EQ(run("DEL RESULTS.TXT", "n").output, "");
    EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
}

// Only a slash and one letter is a switch: a path from the root is a file name.
TEST_F(CommandLayerTest, DeleteTakesAnAbsolutePath) {
    testing::write_file(work("RESULTS.TXT"), "");
    EXPECT_EQ(run("DEL " + work("RESULTS.TXT") + " /P", "y").output, work("RESULTS.TXT") + ",    Delete (Y/N)?y\n");
    EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
}

// The command line arrives as one argument or as several words, "/C" in either case, and a
// carriage return at its end (the interpreter's command tail has one) is no part of it.
TEST_F(CommandLayerTest, CommandLineIsTakenInEveryForm) {
    for (const Strings& arguments : {Strings{"/C", "DEL RESULTS.TXT /P"}, Strings{"/c", "DEL", "RESULTS.TXT", "/P"},
                                     Strings{"/CDEL RESULTS.TXT /P"}, Strings{"/C", "DEL RESULTS.TXT /P\r"},
                                     Strings{"/C", "  DEL\tRESULTS.TXT   /P "}}) {
        SCOPED_TRACE(arguments.back());
        testing::write_file(work("RESULTS.TXT"), "");
        EXPECT_EQ(layer_.run(arguments, "y", environment()).output, work("RESULTS.TXT") + ",    Delete (Y/N)?y\n");
        EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
    }
    EXPECT_NE(layer_.run({"DEL RESULTS.TXT"}, "", environment()).status, 0) << "no /C, nothing to carry out";
}

TEST_F(CommandLayerTest, UnknownCommandIsBadCommandOrFileName) {
    for (const std::string line : {"FORMAT C:", "COPY RESULTS.TXT PRN", "EDITOR.COM RESULTS.TXT", "DELETE RESULTS.TXT",
                                   "NOTEPAD.COM RESULTS.TXT"}) {
        EXPECT_EQ(run(line).output, "Bad command or file name\n") << line;
    }
    EXPECT_EQ(run("").output, "");
}

TEST_F(CommandLayerTest, EditRunsEditorWithItsArgumentsAndTheFile) {
    testing::write_file(work("RESULTS.TXT"), "record\r\n");
    const LayerRun result = run("EDIT.COM RESULTS.TXT", "", {editor_variable() + " -w  --wait"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(editor_log(), "[-w][--wait][RESULTS.TXT]\n");
    EXPECT_EQ(testing::read_file(work("RESULTS.TXT")), "record\r\nedited\n");
}

TEST_F(CommandLayerTest, EditOpensAMissingFileAsNewAndFindsAnyCase) {
    run("edit.com ZANDREL.TXT", "", {editor_variable()});
    EXPECT_EQ(testing::read_file(work("ZANDREL.TXT")), "edited\n");
    testing::write_file(work("results.txt"), "");
    run("Edit RESULTS.TXT", "", {editor_variable()});
    EXPECT_EQ(editor_log(), "[ZANDREL.TXT]\n[results.txt]\n");
    EXPECT_EQ(testing::read_file(work("results.txt")), "edited\n");
}

// VISUAL before EDITOR, then editor, nano and vi on the PATH, in that order.
TEST_F(CommandLayerTest, EditChoosesTheEditorInOrder) {
    for (const std::string name : {"vi", "nano", "editor"}) {
        testing::write_program(tools_ + "/" + name, "#!/bin/sh\necho " + name + " >> " + io_ / "chosen" + "\n");
    }
    testing::write_program(tools_ + "/visual", "#!/bin/sh\necho visual >> " + io_ / "chosen" + "\n");
    run("EDIT.COM RESULTS.TXT", "", {"VISUAL=visual", editor_variable()});
    run("EDIT.COM RESULTS.TXT", "", {"VISUAL=", editor_variable()});
    run("EDIT.COM RESULTS.TXT", "", {"EDITOR= "});
    std::filesystem::remove(tools_ + "/editor");
    run("EDIT.COM RESULTS.TXT");
    std::filesystem::remove(tools_ + "/nano");
    run("EDIT.COM RESULTS.TXT");
    EXPECT_EQ(testing::read_file(io_ / "chosen"), "visual\neditor\nnano\nvi\n");
    EXPECT_EQ(editor_log(), "[RESULTS.TXT]\n") << "EDITOR ran once, when VISUAL was empty";
}

TEST_F(CommandLayerTest, EditWithoutAnyEditorIsBadCommand) {
    EXPECT_EQ(run("EDIT.COM RESULTS.TXT").output, "Bad command or file name\n");
    EXPECT_EQ(run("EDIT.COM RESULTS.TXT", "", {"EDITOR=no-such-editor"}).output, "Bad command or file name\n");
    EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
}

// A Ctrl+C typed into the editor's terminal reaches the layer too; it waits on regardless.
TEST_F(CommandLayerTest, LayerOutlivesAnInterruptMeantForTheEditor) {
    testing::write_program(tools_ + "/interrupted",
                           "#!/bin/sh\nkill -INT $PPID\n/bin/sleep 0.1\necho after >> " + io_ / "editor.log" + "\n");
    const LayerRun result = run("EDIT.COM RESULTS.TXT", "", {"EDITOR=interrupted"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(editor_log(), "after\n");
}

struct SignalStateCase {
    const char* command;
    const char* program;  // the editor's name on the PATH
    Strings environment;
};

// The user's program starts with every signal at its default disposition and none blocked,
// whatever the layer inherited and whatever it sets up itself while it waits.
TEST_F(CommandLayerTest, ProgramsStartWithDefaultSignalsAndAnEmptyMask) {
    const std::string log = io_ / "signals.log";
    const std::vector<SignalStateCase> cases = {
        {"EDIT.COM RESULTS.TXT", "test-signals", {"EDITOR=test-signals"}},
        {"NOTEPAD.EXE RESULTS.TXT", "gedit", {"DISPLAY=:99"}},
    };
    struct sigaction ignore {}, saved_pipe {}, saved_term {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved_pipe);
    ::sigaction(SIGTERM, &ignore, &saved_term);
    sigset_t blocked, saved_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGINT);
    ::sigprocmask(SIG_BLOCK, &blocked, &saved_mask);
    for (const SignalStateCase& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(log);
        // exec: the shell's own brief blocking around a fork must not be what is read.
        testing::write_program(tools_ + "/" + c.program,
                               "#!/bin/sh\nexec /bin/grep -E '^Sig(Blk|Ign)' /proc/$$/status > " + log + "\n");
        run(c.command, "", c.environment);
        ASSERT_TRUE(testing::wait_for_file(log));
        unsigned long long blocked_in_program = ~0ull;
        unsigned long long ignored_in_program = ~0ull;
        std::string seen;
        for (int attempt = 0; attempt < 100 && std::sscanf(seen.c_str(), "SigBlk: %llx SigIgn: %llx",
                                                           &blocked_in_program, &ignored_in_program) != 2;
             ++attempt) {
            ::usleep(10000);  // a detached program may still be writing
            seen = testing::read_file(log).value_or("");
        }
        EXPECT_EQ(blocked_in_program, 0u) << seen;
        // glibc's spawn leaves its two internal signals (32 and 33) ignored.
        constexpr unsigned long long GLIBC_INTERNAL = (1ull << 31) | (1ull << 32);
        EXPECT_EQ(ignored_in_program & ~GLIBC_INTERNAL, 0u) << seen;
    }
    ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGTERM, &saved_term, nullptr);
    ::sigaction(SIGPIPE, &saved_pipe, nullptr);
}

TEST_F(CommandLayerTest, NotepadWithoutADisplayIsTheTerminalEditor) {
    testing::write_program(tools_ + "/gedit", "#!/bin/sh\necho desktop >> " + io_ / "editor.log" + "\n");
    for (const Strings& session : {Strings{}, Strings{"DISPLAY="}, Strings{"WAYLAND_DISPLAY="}}) {
        Strings extra = session;
        extra.push_back(editor_variable());
        run("NOTEPAD.EXE RESULTS.TXT", "", extra);
    }
    EXPECT_EQ(editor_log(), "[RESULTS.TXT]\n[RESULTS.TXT]\n[RESULTS.TXT]\n");
}

// With a display the desktop editor starts in a session of its own, on /dev/null, and the
// layer does not wait for it.
TEST_F(CommandLayerTest, NotepadWithADisplayLeavesTheDesktopEditorRunning) {
    const std::string go = io_ / "go";
    const std::string log = io_ / "desktop.log";
    testing::write_program(tools_ + "/gnome-text-editor",
                           "#!/bin/sh\n"
                           "n=0; while [ ! -e " + go + " ] && [ $n -lt 500 ]; do /bin/sleep 0.02; n=$((n+1)); done\n"
                           "streams=$(/usr/bin/readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                           "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo\n"
                           "  echo \"$streams\"; /usr/bin/cut -d' ' -f6 /proc/$$/stat; } > " + log + ".part\n"
                           "/bin/mv " + log + ".part " + log + "\n");
    for (const std::string display : {"DISPLAY=:99", "WAYLAND_DISPLAY=wayland-9"}) {
        SCOPED_TRACE(display);
        std::filesystem::remove(go);
        std::filesystem::remove(log);
        const LayerRun result = run("NOTEPAD.EXE RESULTS.TXT", "", {display, editor_variable()});
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(testing::exists(log)) << "the layer returned before the editor went on";
        testing::write_file(go, "");
        ASSERT_TRUE(testing::wait_for_file(log));
        const Strings seen = lines(testing::read_file(log).value());
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(Strings(seen.begin(), seen.begin() + 4),
                  (Strings{"[" + work("RESULTS.TXT") + "]", "/dev/null", "/dev/null", "/dev/null"}));
        EXPECT_NE(seen[4], std::to_string(::getsid(0))) << "a session of its own";
    }
    EXPECT_EQ(editor_log(), "<editor not run>");
}

TEST_F(CommandLayerTest, NotepadChoosesTheDesktopEditorInOrder) {
    const std::string log = io_ / "desktop.log";
    const auto fake = [&](const std::string& name) {
        testing::write_program(tools_ + "/" + name, "#!/bin/sh\necho " + name + " > " + log + ".part\n/bin/mv " + log +
                                                        ".part " + log + "\n");
    };
    for (const std::string name : {"xdg-open", "pluma", "kate", "gedit"}) {
        fake(name);
        std::filesystem::remove(log);
        run("NOTEPAD.EXE RESULTS.TXT", "", {"DISPLAY=:99", editor_variable()});
        ASSERT_TRUE(testing::wait_for_file(log));
        EXPECT_EQ(testing::read_file(log), name + "\n");
    }
    EXPECT_EQ(editor_log(), "<editor not run>");
}

// A desktop editor that is found but cannot be started is reported; nothing else is tried.
TEST_F(CommandLayerTest, NotepadReportsADesktopEditorThatCannotStart) {
    testing::write_program(tools_ + "/gedit", "this text is no program\n");
    const LayerRun result = run("NOTEPAD.EXE RESULTS.TXT", "", {"DISPLAY=:99", editor_variable()});
    EXPECT_EQ(result.output, "Bad command or file name\n");
}

// On a terminal the answer is read at once, without echo, and the settings come back afterwards.
TEST_F(CommandLayerTest, DeleteReadsTheTerminalKeyAtOnceWithoutEcho) {
    int controller = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    termios before{};
    ::tcgetattr(terminal, &before);
    testing::write_file(work("RESULTS.TXT"), "");

    const pid_t child = layer_.start({"/C", "DEL RESULTS.TXT /P"}, terminal, environment());
    termios now{};
    for (int tries = 0; tries < 1000; ++tries) {  // until the layer takes the terminal out of line mode
        ::tcgetattr(terminal, &now);
        if ((now.c_lflag & ICANON) == 0) break;
        ::usleep(10000);
    }
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    ASSERT_EQ(::write(controller, "y", 1), 1);  // no Enter
    const LayerRun result = layer_.finish(child);

    EXPECT_EQ(result.output, work("RESULTS.TXT") + ",    Delete (Y/N)?y\n");
    EXPECT_FALSE(testing::exists(work("RESULTS.TXT")));
    termios after{};
    ::tcgetattr(terminal, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::fcntl(controller, F_SETFL, O_NONBLOCK);
    char echoed[16];
    EXPECT_LE(::read(controller, echoed, sizeof echoed), 0) << "the key was not echoed";
    ::close(terminal);
    ::close(controller);
}

// run_command without COMSPEC finds the layer beside the running program and hands it the line.
TEST_F(CommandLayerTest, RunCommandReachesTheLayerBesideTheProgram) {
    const ScopedVariable no_comspec("COMSPEC", std::nullopt);
    const ScopedVariable editor("EDITOR", tools_ + "/test-editor");
    const ScopedVariable visual("VISUAL", std::nullopt);
    const testing::ScopedDirectory inside(work_.path());
    ScreenModel screen;
    CommandRun runner(std::make_unique<PosixCommandSystem>(), nullptr, {});
    runner.run_command("EDIT.COM RESULTS.TXT", screen);
    EXPECT_EQ(editor_log(), "[RESULTS.TXT]\n");
    EXPECT_EQ(testing::read_file(work("RESULTS.TXT")), "edited\n");
}

}  // namespace
}  // namespace zandrel
