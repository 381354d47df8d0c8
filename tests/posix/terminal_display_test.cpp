// Tests of the terminal backend on a pseudo-terminal: settings, hand-over, cursor read-back, size, signals.
#include "posix/terminal_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/break_key.hpp"
#include "support/child_lifetime.hpp"
#include "platform/command_run.hpp"
#include "support/command_test_support.hpp"
#include "posix/terminal_keyboard.hpp"
#include "posix/terminal_session.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Compares field by field, since padding inside termios could make a memcmp of whole structs
// differ for equal settings. The control characters are compared as a full array, so a change to a
// single c_cc entry is enough to make the result false.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The bytes with ESC written as \e, for messages.
std::string printable(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) shown += c == '\x1b' ? "\\e"s : std::string(1, c);
    return shown;
}

// A pseudo-terminal: the program's side (slave) and the user's side (master).
class Pty {
public:
    // The default of 80x25 is the smallest size the display draws on without its notice, so tests
    // that never resize get real frames.
    explicit Pty(int columns = 80, int rows = 25) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        // A throw here skips the destructor, which is right because no descriptors were opened.
        if (openpty(&master_, &slave_, name_, nullptr, &size) != 0) throw std::runtime_error("openpty");
        // Closes the master on exec only. Children that are merely forked, as in in_child(), still
        // hold a copy of it.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        // The reference for every later same_settings() check, so it has to be read before a test
        // lets anything touch the device.
        tcgetattr(slave_, &original_);
    }
    ~Pty() {
        ::close(master_);
        ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    const char* name() const { return name_; }
    const termios& original() const { return original_; }
    // Reads the device afresh on each call. Settings belong to the terminal and not to a
    // descriptor, so changes made by a forked child or through another descriptor show up here
    // too.
    termios current() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }
    // Changes only the size the kernel holds. Tests that need an already drawn display to notice
    // it call note_terminal_resized() afterwards.
    void resize(int columns, int rows) const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // What the program wrote, until nothing more comes for `quiet`.
    std::string read_output(std::chrono::milliseconds quiet = 50ms) const {
        std::string out;
        char buffer[4096];
        pollfd input{master_, POLLIN, 0};
        // The quiet period starts again after each chunk, so steady output is collected to its
        // end. A call that finds nothing costs the full 50 ms, which is what the checks for an
        // empty string rely on.
        while (poll(&input, 1, static_cast<int>(quiet.count())) > 0) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            // poll() also reports a hang-up or an error as ready; the failing read ends the loop
            // then.
            if (got <= 0) break;
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }
    // One write without a retry, enough for the few bytes the tests type. The negation and cast
    // quiet the warning about an unused result.
    void type(std::string_view bytes) const { (void)!::write(master_, bytes.data(), bytes.size()); }

private:
    int master_ = -1;
    int slave_ = -1;
    char name_[128]{};
    termios original_{};
};

// The user's side answering a cursor position request with `answer` (nothing when empty), after
// typing `before`; everything the program wrote is kept.
class Responder {
public:
    // The thread keeps a reference to `pty`, so the Pty must outlive the Responder. Both strings
    // are moved into the lambda and stay valid however the caller built them.
    Responder(const Pty& pty, std::string before, std::string answer)
        : thread_([&pty, this, before = std::move(before), answer = std::move(answer)] {
              char buffer[1024];
              pollfd input{pty.master(), POLLIN, 0};
              while (!stop_) {
                  // The 10 ms limit lets the loop look at stop_ regularly, so finish() does not
                  // hang on a silent terminal.
                  if (poll(&input, 1, 10) <= 0) continue;
                  const ssize_t got = ::read(pty.master(), buffer, sizeof buffer);
                  if (got <= 0) break;
                  output_.append(buffer, static_cast<std::size_t>(got));
                  // Searches everything received so far, so a request split over two reads is
                  // still found. The request stays in output_ for good, and answered_ keeps it
                  // from being answered again with the next chunk.
                  if (!answered_ && output_.find("\x1b[6n") != std::string::npos) {
                      answered_ = true;
                      // Keys go in ahead of the report, so whoever reads the answer has to
                      // separate the two.
                      pty.type(before);
                      if (!answer.empty()) pty.type(answer);
                  }
              }
          }) {}
    ~Responder() { finish(); }
    // May be called repeatedly: only the first call finds a joinable thread, and the destructor
    // calls it once more. The output is read after the join, so it needs no lock. The reference is
    // valid only as long as the Responder.
    const std::string& finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return output_;
    }

private:
    // Shared between both threads while they run, hence atomic; answered_ and output_ belong to
    // the worker until it is joined.
    std::atomic<bool> stop_{false};
    bool answered_ = false;
    std::string output_;
    // Declared last so that the flags and the output exist before the thread starts using them.
    // Moved further up, it could run on members not yet constructed.
    std::thread thread_;
};

// Works on a copy of the settings. With OPOST off the line discipline no longer rewrites output,
// such as a newline into CR LF, so the master receives exactly the bytes written.
termios with_output_processing_off(termios settings) {
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return settings;
}

TEST(TerminalModes, KeyboardGoesRawAndComesBackExactly) {
    Pty pty;
    // The same descriptor in both roles, so the two must be recognised as one device.
    const TerminalModes modes(pty.slave(), pty.slave());
    EXPECT_TRUE(modes.display_is_keyboard());
    ASSERT_EQ(modes.saved().size(), 1u) << "one device, saved once";
    ASSERT_TRUE(modes.enter_program_mode());
    const termios raw = pty.current();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    // Without ICRNL the Enter key arrives as CR and is not turned into a newline; without IXON,
    // Ctrl+S and Ctrl+Q arrive as bytes.
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    // A read returns as soon as one byte is there.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_oflag, pty.original().c_oflag) << "output processing stays as the user had it";
    ASSERT_TRUE(modes.enter_user_mode());
    EXPECT_TRUE(same_settings(pty.current(), pty.original()));
}

TEST(TerminalModes, ADisplayAloneKeepsCtrlCAsTheBreakSignal) {
    Pty pty;
    // A keyboard descriptor of -1 means there is no keyboard terminal, as when input is
    // redirected.
    const TerminalModes modes(-1, pty.slave());
    EXPECT_FALSE(modes.display_is_keyboard());
    ASSERT_TRUE(modes.enter_program_mode());
    const termios display = pty.current();
    // ISIG stays on here, unlike in the raw keyboard case, so the line discipline still turns
    // Ctrl+C into SIGINT.
    EXPECT_NE(display.c_lflag & ISIG, 0u);
    EXPECT_EQ(display.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(display.c_iflag & IXON, 0u) << "Ctrl+S must not freeze the screen";
    ASSERT_TRUE(modes.enter_user_mode());
    EXPECT_TRUE(same_settings(pty.current(), pty.original()));
}

TEST(TerminalModes, TwoTerminalsEachGetTheirOwnSettings) {
    Pty keyboard, display;
    const TerminalModes modes(keyboard.slave(), display.slave());
    ASSERT_EQ(modes.saved().size(), 2u);
    ASSERT_TRUE(modes.enter_program_mode());
    // The same flag is checked on both devices with opposite results, so settings applied to the
    // wrong one would fail here.
    EXPECT_EQ(keyboard.current().c_lflag & ISIG, 0u);
    EXPECT_NE(display.current().c_lflag & ISIG, 0u);
    ASSERT_TRUE(modes.enter_user_mode());
    EXPECT_TRUE(same_settings(keyboard.current(), keyboard.original()));
    EXPECT_TRUE(same_settings(display.current(), display.original()));
}

// A display on a pty whose keyboard is the same device, in program mode.
struct DisplayOnPty : ::testing::Test {
    // Relies on the declaration order of the members: the pty is opened first, then the modes save
    // its settings, then the display gets a pointer to the modes. Destruction runs the other way,
    // so the descriptors are closed last.
    DisplayOnPty() : modes(pty.slave(), pty.slave()), display(pty.slave(), pty.slave(), &modes) {
        modes.enter_program_mode();
    }
    Pty pty;
    TerminalModes modes;
    TerminalDisplay display;
    ScreenModel screen;
};

TEST_F(DisplayOnPty, HandOverIsCookedAndTheCursorComesBackFromTheTerminal) {
    screen.write_item("menu");
    screen.line_end();
    display.present(screen);
    // Drops the frame, so that the next read holds only what release() sends.
    pty.read_output();
    display.release(screen);
    EXPECT_TRUE(same_settings(pty.current(), pty.original())) << "the child gets the user's settings";
    const std::string released = pty.read_output();
    EXPECT_NE(released.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(released.find("\x1b[0 q"), std::string::npos);
    // Terminal rows count from 1. One line was written and ended, which leaves the cursor at index
    // 1, hence row 2.
    EXPECT_NE(released.find("\x1b[2H"), std::string::npos) << "cursor where the program's output ended";
    {
        // Has to be running before reclaim(), which asks for the cursor position and waits for the
        // answer.
        Responder user(pty, "typed", "\x1b[7;12R");
        display.reclaim(screen);
        const std::string sent = user.finish();
        EXPECT_NE(sent.find("\x1b[?25l"), std::string::npos);
    }
    EXPECT_EQ(pty.current().c_lflag & (ECHO | ICANON | ISIG), 0u) << "raw again";
    // The report counts from 1 and CursorPosition from 0: 7;12 becomes {6, 11}.
    EXPECT_EQ(screen.cursor(), (CursorPosition{6, 11}));
    EXPECT_EQ(display.take_pending_input(), "typed") << "keys typed meanwhile are kept for the keyboard";
    // Taking the input empties it, so the same keys cannot be delivered twice.
    EXPECT_EQ(display.take_pending_input(), "");
}

TEST_F(DisplayOnPty, KeyboardProtocolIsPushedWhileTheProgramHoldsTheTerminal) {
    display.present(screen);
    pty.read_output();
    // The end sequence depends on what was sent: the pop appears in it only after
    // enable_keyboard_protocol() has pushed the flags.
    EXPECT_EQ(display.end_sequence().find("\x1b[<u"), std::string::npos)
        << "nothing to pop before it is pushed";
    display.query_keyboard_protocol();
    EXPECT_EQ(pty.read_output(), "\x1b[?u");
    display.enable_keyboard_protocol();
    EXPECT_EQ(pty.read_output(), "\x1b[>29u");
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(display.end_sequence().rfind("\x1b[<u", 0), 0u) << "the end pops the flags first";
    display.release(screen);
    EXPECT_NE(pty.read_output().find("\x1b[<u"), std::string::npos) << "the child gets the plain keyboard";
    {
        Responder user(pty, "", "\x1b[1;1R");
        display.reclaim(screen);
        EXPECT_NE(user.finish().find("\x1b[>29u"), std::string::npos) << "pushed again on taking it back";
    }
}

// Asked before anything was sent, the question waits for the first frame and leads it.
TEST_F(DisplayOnPty, TheKeyboardQueryBeforeTheFirstFrameGoesOutInFrontOfIt) {
    display.query_keyboard_protocol();
    EXPECT_EQ(pty.read_output(), "") << "nothing goes out before the first frame";
    display.present(screen);
    const std::string sent = pty.read_output();
    // The query must come before even the first bytes of the frame, which hide the cursor.
    EXPECT_EQ(sent.rfind("\x1b[?u\x1b[?25l", 0), 0u) << sent;
    display.query_keyboard_protocol();
    EXPECT_EQ(pty.read_output(), "\x1b[?u") << "after the first frame it goes at once";
}

// The end sequence a signal handler writes follows the frames: a frame that moves where the end
// leaves the cursor publishes it anew, one that does not leaves the published one, still right.
TEST_F(DisplayOnPty, TheEndSequenceHeldForASignalFollowsTheFrames) {
    std::vector<std::string> published;
    // Each view is copied into a string, so the list does not depend on the buffer the display
    // passes.
    display.set_end_sequence_listener([&published](std::string_view bytes) { published.emplace_back(bytes); });
    // The second position differs from the first only in its column, the third in its row.
    for (const CursorPosition cursor : {CursorPosition{2, 5}, CursorPosition{2, 9}, CursorPosition{9, 5}}) {
        screen.set_cursor(cursor);
        display.present(screen);
        ASSERT_FALSE(published.empty());
        // Holds whether or not this frame published anything: the latest published bytes must
        // equal what the display would send now.
        EXPECT_EQ(published.back(), display.end_sequence()) << cursor.row << "," << cursor.column;
    }
    // Row index 9 is terminal row 10, so the end leaves the cursor on row 11.
    EXPECT_NE(published.back().find("\x1b[11H"), std::string::npos) << "below row 10 of the last frame";
}

TEST_F(DisplayOnPty, ACursorBelowTheTextWindowIsClampedIntoIt) {
    display.present(screen);
    display.release(screen);
    // Counted from 0 this is row 24, column 80. Both lie outside the text window, so each
    // coordinate has to be limited on its own.
    Responder user(pty, "", "\x1b[25;81R");
    display.reclaim(screen);
    EXPECT_EQ(screen.cursor(), (CursorPosition{TEXT_WINDOW_ROWS - 1, SCREEN_COLUMNS - 1}));
}

TEST_F(DisplayOnPty, ATerminalThatDoesNotAnswerKeepsTheCursorAndTheKeys) {
    screen.set_cursor({3, 4});
    display.present(screen);
    display.release(screen);
    // The empty answer makes the Responder type the keys but never send a report, so reclaim() has
    // to run into its own time limit.
    Responder user(pty, "abc", "");
    const auto start = std::chrono::steady_clock::now();
    display.reclaim(screen);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the terminal got a fair chance to answer, the upper one that a
    // silent terminal does not block the program.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);
    // Without a report the position from before the hand-over stands.
    EXPECT_EQ(screen.cursor(), (CursorPosition{3, 4}));
    EXPECT_EQ(display.take_pending_input(), "abc");
}

TEST_F(DisplayOnPty, TheGuardTakesTheTerminalBackWhenTheChildsStartThrows) {
    display.present(screen);
    pty.read_output();
    // Created before the guard and so still alive when the guard's destructor asks for the cursor
    // during unwinding.
    Responder user(pty, "", "\x1b[1;1R");
    try {
        // Lends the terminal in its constructor and takes it back in its destructor, which is why
        // the throw below needs no clean-up code.
        LentTerminal guard(&display, screen);
        EXPECT_TRUE(same_settings(pty.current(), pty.original()));
        throw std::runtime_error("the interpreter could not be started");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(pty.current().c_lflag & (ECHO | ICANON | ISIG), 0u);
    LentTerminal nothing(nullptr, screen);  // no display: nothing to lend
}

TEST_F(DisplayOnPty, ATooSmallTerminalShowsANoticeThenRepaintsWhenBigEnough) {
    // Resized before the first frame, so the display meets the small size on its very first look.
    pty.resize(60, 20);
    screen.write_item("menu text");
    display.present(screen);
    const std::string notice = pty.read_output();
    EXPECT_NE(notice.find("Zandrel needs a terminal of at least 80x25; this one is 60x20."),
              std::string::npos);
    EXPECT_EQ(notice.find("menu text"), std::string::npos);
    EXPECT_TRUE(display.showing_notice());
    // The screen changes while the notice is up. Nothing may be sent for it now, yet the text must
    // appear in the repaint further down.
    screen.write_item(" more");
    display.present(screen);
    EXPECT_EQ(pty.read_output(), "") << "the notice is not drawn again while the size stays";

    pty.resize(100, 30);
    // Stands in for the SIGWINCH handler; the display looks at the new size on the next present().
    note_terminal_resized();
    display.present(screen);
    const std::string repaint = pty.read_output();
    EXPECT_FALSE(display.showing_notice());
    EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
    // Both pieces of text must be there, as the model kept collecting while the notice was shown.
    EXPECT_NE(repaint.find("menu text more"), std::string::npos);
}

TEST_F(DisplayOnPty, TheEndOfTheNoticePutsTheConsolesDefaultCursorBack) {
    display.set_cursor_shapes(terminal_sequence::LINUX_CONSOLE_CURSOR_SHAPES);
    pty.resize(60, 20);
    display.present(screen);
    ASSERT_TRUE(display.showing_notice());
    // Compared whole: attributes reset, a new line below the notice, then the console's default
    // cursor made visible. Unlike the end after a frame, it neither resets the scroll region nor
    // moves to a fixed row.
    EXPECT_EQ(display.end_sequence(), "\x1b[0m\r\n\x1b[?0c\x1b[?25h");
}

// A real change of size repaints everything, also one that comes back to the first size; a
// resize that leaves the size as it was sends nothing.
TEST_F(DisplayOnPty, AResizeRepaintsEverythingUnlessTheSizeStayed) {
    screen.write_item("kept on screen");
    display.present(screen);
    pty.read_output();
    // An unchanged screen sends nothing. This has to hold first, or the empty reads after a resize
    // would prove little.
    display.present(screen);
    EXPECT_EQ(pty.read_output(), "");
    note_terminal_resized();
    display.present(screen);
    EXPECT_EQ(pty.read_output(), "") << "the same size";
    // The second size is the one the test began with, so the display has to compare with the size
    // it last drew for, not with the first.
    for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{80, 25}}) {
        pty.resize(columns, rows);
        note_terminal_resized();
        display.present(screen);
        const std::string repaint = pty.read_output();
        EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << columns << "x" << rows;
        EXPECT_NE(repaint.find("kept on screen"), std::string::npos) << columns << "x" << rows;
    }
    note_terminal_resized();
    display.present(screen);
    EXPECT_EQ(pty.read_output(), "") << "the same size again";
}

// A non-blocking terminal that takes a frame in parts: every byte still arrives, in order.
TEST(TerminalDisplayWrites, ALargeFrameArrivesWholeThroughASlowReader) {
    Pty pty;
    // Output processing would alter the bytes on their way and spoil the exact comparison at the
    // end.
    termios settings = with_output_processing_off(pty.original());
    tcsetattr(pty.slave(), TCSANOW, &settings);
    // Once the pty's buffer is full, a write takes only a part or fails with EAGAIN, and the
    // display has to carry on from where it stopped.
    fcntl(pty.slave(), F_SETFL, fcntl(pty.slave(), F_GETFL) | O_NONBLOCK);
    ScreenModel screen;
    for (int i = 0; i < SCREEN_COLUMNS * TEXT_WINDOW_ROWS; ++i) {
        // Both colours change at every cell, and every glyph takes three bytes.
        screen.set_color({static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i % 8)});
        // The character codes run from 176 to 223 and then start again.
        screen.write_char(static_cast<std::uint8_t>(176 + i % 48));
    }
    // A fresh renderer gives the full first frame, the same one the new display below has to send.
    const std::string expected = FrameRenderer{}.render(screen);
    // A precondition: a frame that fitted the buffer would go out in one write and test nothing.
    ASSERT_GT(expected.size(), 21000u) << "more than a pty buffers at once";
    std::string received;
    std::thread reader([&] {
        char buffer[512];
        while (received.size() < expected.size()) {
            // At most 512 bytes a millisecond: more than 21000 bytes need at least 42 reads, so
            // the writer gets ahead and meets a full buffer.
            std::this_thread::sleep_for(1ms);
            const ssize_t got = ::read(pty.master(), buffer, sizeof buffer);
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    });
    // Created without modes, so the settings made above stay in force.
    TerminalDisplay display(pty.slave(), -1, nullptr);
    display.present(screen);
    // `received` belongs to the reader thread until the join, so the comparison has to wait for
    // it.
    reader.join();
    EXPECT_EQ(received, expected);
}

TEST(TerminalDisplayWrites, BellIsTheBellCharacter) {
    Pty pty;
    TerminalDisplay display(pty.slave(), -1, nullptr);
    // Goes out at once although no frame was drawn, unlike the keyboard query.
    display.bell();
    EXPECT_EQ(pty.read_output(), "\a");
}

// Runs `body` in a child process with its own session on `pty`; returns the wait status.
// Faults take their default course there (no sanitizer report) and leave no core file.
template <typename Body>
int in_child(Body body, int options = 0) {
    // Taken before the fork, since getpid() in the child would name the child itself.
    const pid_t test = getpid();
    const pid_t child = fork();
    if (child == 0) {
        testing::die_with_test(test);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // Done before the body opens a session, because a session saves the dispositions it finds
        // and puts those back.
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(fault, SIG_DFL);
        body();
        // Leaves without exit handlers or the test framework's own ending. A body that returns
        // counts as success, so it has to report a failure through its own _exit() code; an
        // expectation failing in the child would not reach the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, options);
    return status;
}

TEST(TerminalSession, RawWhileOpenAndTheUsersSettingsAfter) {
    // Fixes the cursor sequences expected below, whatever TERM the tests were started with.
    const testing::ScopedVariable term("TERM", "xterm-256color");
    Pty pty;
    {
        // The third argument is the path of the terminal to fall back on; a path that does not
        // exist keeps the session off the real terminal of whoever runs the tests.
        TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
        ASSERT_NE(session.display(), nullptr);
        EXPECT_EQ(session.keyboard_fd(), pty.slave());
        EXPECT_EQ(pty.current().c_lflag & (ECHO | ICANON | ISIG), 0u);
        ScreenModel screen;
        screen.write_item("last words");
        // No frame was presented before, so finish() itself has to draw the text.
        session.finish(screen);
        EXPECT_TRUE(same_settings(pty.current(), pty.original()));
        // The destructor then makes a third attempt, which must be just as harmless.
        session.restore();  // again: nothing more happens
    }
    const std::string output = pty.read_output();
    EXPECT_NE(output.find("last words"), std::string::npos);
    const std::string ending = output.substr(output.find("last words"));
    // The text has no line end and stands on row 1, hence the move to row 2.
    EXPECT_NE(ending.find("\x1b[0m\x1b[r\x1b[2H\x1b[0 q\x1b[?25h"), std::string::npos)
        << "defaults back, the cursor on the row below the text";
    EXPECT_EQ(output.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
    EXPECT_TRUE(same_settings(pty.current(), pty.original()));
}

TEST(TerminalSession, AnAttachedKeyboardReadsTheCursorReportAndKeepsTheKeysTypedMeanwhile) {
    Pty pty;
    TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
    TerminalKeyboard keyboard(session.keyboard_fd());
    // From here on the cursor report is read through the keyboard's decoder, so keys typed ahead
    // of it end up in the keyboard's queue.
    session.attach_keyboard(keyboard);
    ScreenModel screen;
    session.display()->present(screen);
    {
        Responder user(pty, "q", "\x1b[9;3R");
        // Lends and takes back within this one scope. It is declared after the Responder and so
        // destroyed before it, while there is still someone to answer the cursor request.
        LentTerminal lent(session.handover(), screen);
    }
    EXPECT_EQ(screen.cursor(), (CursorPosition{8, 2}));
    const InputEvent event = keyboard.next_key(std::chrono::milliseconds{200});
    ASSERT_EQ(event.kind, InputEvent::Kind::Key);
    EXPECT_EQ(event.key, Key::character('q'));
    // Nothing is left over here because the keyboard already holds the key; delivering it from
    // both places would double it.
    EXPECT_EQ(session.take_pending_input(), "");
}

TEST(TerminalSession, OnlyOneAtATime) {
    Pty pty;
    TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
    // Counts only sessions that are open at the same time; other tests open theirs one after
    // another in this process.
    EXPECT_THROW(TerminalSession(pty.slave(), pty.slave(), "/nonexistent"), std::logic_error);
}

TEST(TerminalSession, RedirectedOutputDrawsOnTheControllingTerminal) {
    Pty pty;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    {
        // Neither pipe end is a terminal, so the session has to open the pty by its name.
        TerminalSession session(pipe_fds[0], pipe_fds[1], pty.name());
        ASSERT_NE(session.display(), nullptr);
        EXPECT_EQ(session.keyboard_fd(), -1);
        EXPECT_NE(pty.current().c_lflag & ISIG, 0u) << "input is redirected: Ctrl+C stays SIGINT";
        EXPECT_EQ(pty.current().c_lflag & ECHO, 0u);
        ScreenModel screen;
        screen.write_item("on the terminal");
        session.display()->present(screen);
        EXPECT_NE(pty.read_output().find("on the terminal"), std::string::npos);
    }
    EXPECT_TRUE(same_settings(pty.current(), pty.original()));
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST(TerminalSession, NoTerminalAtAllMeansNoDisplay) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    TerminalSession session(pipe_fds[0], pipe_fds[1], "/nonexistent");
    EXPECT_EQ(session.display(), nullptr);
    // A null hand-over is what lets LentTerminal do nothing, so callers need no case of their own
    // for a missing terminal.
    EXPECT_EQ(session.handover(), nullptr);
    EXPECT_EQ(session.take_pending_input(), "");
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST(TerminalSession, SigintIsTheBreak) {
    Pty pty;
    const int status = in_child([&] {
        TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
        // The child inherits the flag as earlier tests left it; a break still pending would make
        // the test pass without the signal.
        clear_break_request();
        // raise() returns only after the handler has run, so the flag can be read right away.
        raise(SIGINT);
        _exit(break_requested() ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every way a signal ends the program gives the terminal back first.
TEST(TerminalSession, EndingSignalsRestoreTheTerminalThenEndTheProgram) {
    const testing::ScopedVariable term("TERM", "xterm-256color");
    const std::vector<int> signals{SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGPIPE};
    for (int signal_number : signals) {
        // A new pty for each signal, so neither output nor settings of the round before can
        // satisfy the checks.
        Pty pty;
        const int status = in_child([&] {
            TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
            ScreenModel screen;
            screen.write_item("drawn");
            session.display()->present(screen);
            raise(signal_number);
            // Reached only if the signal did not end the child, which the check of the wait status
            // then reports.
            _exit(0);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << strsignal(signal_number) << ": status " << status;
        EXPECT_TRUE(same_settings(pty.current(), pty.original())) << strsignal(signal_number);
        // The bytes survive the child's end because the parent's own slave descriptor keeps the
        // pty open.
        const std::string output = pty.read_output();
        EXPECT_NE(output.find("\x1b[0m\x1b[r\x1b[2H\x1b[0 q\x1b[?25h"), std::string::npos)
            << strsignal(signal_number);
    }
}

// TERM chooses the cursor's sequences: on the Linux console its lower half in insert mode, its
// underline otherwise, and its default back at every end, by a signal too; DECSCUSR elsewhere.
TEST(TerminalSession, TheTerminalsTypeChoosesTheCursorSequences) {
    struct Bytes {
        std::string_view underline;
        std::string_view half_block;
        std::string_view terminal_default;
    };
    constexpr Bytes DECSCUSR{"\x1b[4 q", "\x1b[2 q", "\x1b[0 q"};
    constexpr Bytes CONSOLE{"\x1b[?2c", "\x1b[?4c", "\x1b[?0c"};
    struct Case {
        const char* term;
        Bytes bytes;
        // The other family's sequences, none of which may appear in the output.
        Bytes never;
        bool by_signal;
    };
    for (const Case& c : {Case{"linux", CONSOLE, DECSCUSR, false}, Case{"linux", CONSOLE, DECSCUSR, true},
                          Case{"xterm-256color", DECSCUSR, CONSOLE, false},
                          Case{"xterm-256color", DECSCUSR, CONSOLE, true}}) {
        SCOPED_TRACE(std::string(c.term) + (c.by_signal ? ", ended by SIGTERM" : ", regular end"));
        // Set before the fork, so the child inherits it.
        const testing::ScopedVariable term("TERM", c.term);
        Pty pty;
        const int status = in_child([&] {
            TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
            ScreenModel screen;
            screen.write_item("? ");
            // Two frames with different shapes, so that both sequences have to go out, in this
            // order.
            screen.show_cursor(CursorShape::Underline);
            session.display()->present(screen);
            screen.show_cursor(CursorShape::HalfBlock);
            session.display()->present(screen);
            // Ends the child here, so finish() runs only in the cases with a regular end.
            if (c.by_signal) raise(SIGTERM);
            session.finish(screen);
            _exit(0);
        });
        // Checks both directions: the signal must end the child where it was raised, and must not
        // appear where it was not.
        EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, c.by_signal) << "status " << status;
        const std::string output = pty.read_output();
        const std::size_t underline = output.find(c.bytes.underline);
        EXPECT_NE(underline, std::string::npos) << printable(output);
        // Searching from the underline onwards also checks the order of the two shapes.
        EXPECT_NE(output.find(c.bytes.half_block, underline), std::string::npos) << printable(output);
        // Has to be the very end of the output: anything sent later could disturb the cursor just
        // put right.
        EXPECT_TRUE(
            output.ends_with("\x1b[0m\x1b[r\x1b[2H"s + std::string(c.bytes.terminal_default) + "\x1b[?25h"))
            << printable(output);
        for (std::string_view foreign : {c.never.underline, c.never.half_block, c.never.terminal_default})
            EXPECT_EQ(output.find(foreign), std::string::npos) << printable(foreign);
    }
}

TEST(TerminalSession, ARealCrashRestoresTheTerminal) {
    Pty pty;
    const int status = in_child([&] {
        TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
        ScreenModel screen;
        session.display()->present(screen);
        // A store into a page that may not be written: a fault of the processor, not a raise().
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    });
    // Had the store gone through, the child would have left with status 0, so this also proves
    // that the fault took place.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "the crash still ends the program";
    EXPECT_TRUE(same_settings(pty.current(), pty.original()));
}

// Does nothing; its address is what identifies the handler installed before the session.
void noted_signal(int) {}

// The handlers the program found are the ones it leaves: its own while the session is open, the
// former ones, each with its flags, once it has ended. The child's exit status names the first
// signal that was not put back (100 + the signal while the session was open and had not taken it).
TEST(TerminalSession, TheSignalsFormerDispositionsAreBackWhenItEnds) {
    Pty pty;
    const int status = in_child([&] {
        const int handled[] = {SIGINT, SIGWINCH, SIGTSTP, SIGTERM, SIGHUP, SIGUSR1, SIGSEGV};
        struct sigaction noted {};
        noted.sa_handler = noted_signal;
        // A flag chosen to be recognised later: putting back the handler but not its flags would
        // show.
        noted.sa_flags = SA_ONSTACK;
        sigemptyset(&noted.sa_mask);
        for (const int signal : handled) sigaction(signal, &noted, nullptr);
        signal(SIGALRM, SIG_DFL);
        const auto is_former = [](int signal, void (*handler)(int)) {
            struct sigaction now {};
            sigaction(signal, nullptr, &now);
            // SA_SIGINFO is tested first because sa_handler and sa_sigaction may share storage, so
            // sa_handler means something only without that flag.
            return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == handler &&
                   (handler != noted_signal || (now.sa_flags & SA_ONSTACK) != 0);
        };
        {
            TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
            // Still finding the former handler here means the session did not take the signal: for
            // SIGTERM, 15, the exit status is 115.
            for (const int signal : handled)
                if (is_former(signal, noted_signal)) _exit(100 + signal);
            // Puts the handlers back while the object still exists; the destructor runs afterwards
            // and must not change them again, hence the second check below.
            session.restore();
            for (const int signal : handled)
                if (!is_former(signal, noted_signal)) _exit(signal);
            if (!is_former(SIGALRM, SIG_DFL)) _exit(SIGALRM);
        }
        for (const int signal : handled)
            if (!is_former(signal, noted_signal)) _exit(signal);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An ignored signal stays ignored while the session holds the terminal (only the faults get the
// restoring handler), and the handlers go in without leaving the signal mask changed.
TEST(TerminalSession, IgnoredSignalsStayIgnoredAndTheMaskStaysAsItWas) {
    Pty pty;
    const int status = in_child([&] {
        // Two ordinary signals and one fault are ignored beforehand, as the session treats the two
        // kinds differently.
        signal(SIGHUP, SIG_IGN);
        signal(SIGINT, SIG_IGN);
        signal(SIGSEGV, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        // A mark in the mask: if the session replaced the mask instead of restoring it, this
        // signal would no longer be blocked.
        sigaddset(&blocked, SIGUSR2);
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        const auto handler_of = [](int signal) {
            struct sigaction now {};
            sigaction(signal, nullptr, &now);
            return now;
        };
        TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
        // Each check has its own exit code, so the status the parent prints names the one that
        // failed.
        if (handler_of(SIGHUP).sa_handler != SIG_IGN) _exit(1);
        if (handler_of(SIGINT).sa_handler != SIG_IGN) _exit(2);
        // SA_SIGINFO tells the session's handler from a plain one or from SIG_IGN.
        if (!(handler_of(SIGSEGV).sa_flags & SA_SIGINFO)) _exit(3);
        if (!(handler_of(SIGTERM).sa_flags & SA_SIGINFO)) _exit(4);
        sigset_t now;
        // With a null new set the call only reads the mask.
        sigprocmask(SIG_SETMASK, nullptr, &now);
        if (sigismember(&now, SIGUSR2) != 1 || sigismember(&now, SIGHUP) != 0 || sigismember(&now, SIGTERM) != 0)
            _exit(5);
        raise(SIGHUP);  // ignored: the child goes on
        session.restore();
        // The fault was taken over only while the session held the terminal and has to be ignored
        // again now.
        if (handler_of(SIGSEGV).sa_handler != SIG_IGN) _exit(6);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalSession, ExitWithoutUnwindingRestoresTheTerminal) {
    Pty pty;
    const int status = in_child([&] {
        new TerminalSession(pty.slave(), pty.slave(), "/nonexistent");  // never destroyed
        // Unlike _exit(), this runs the exit handlers, the only chance to restore the terminal
        // when no destructor is called.
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(same_settings(pty.current(), pty.original()));
}

TEST(TerminalSession, AStopGivesTheShellItsSettingsAndTheContinueTakesThemBack) {
    Pty pty;
    const pid_t test = getpid();
    // Forks by hand instead of using in_child(), because the parent has to wait twice: for the
    // stop and for the end.
    const pid_t child = fork();
    if (child == 0) {
        testing::die_with_test(test);
        // A group of its own whose parent is in the same session is never orphaned, so the stop
        // is not discarded however the test runner was started.
        setpgid(0, 0);
        TerminalSession session(pty.slave(), pty.slave(), "/nonexistent");
        // Returns only after the parent's SIGCONT, so the settings read next are those taken back
        // after the stop.
        raise(SIGTSTP);
        termios now{};
        tcgetattr(pty.slave(), &now);
        _exit((now.c_lflag & (ECHO | ICANON)) == 0 ? 0 : 1);
    }
    int status = 0;
    // Without WUNTRACED the wait would last until the child ended, and a stopped child never gets
    // there by itself.
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Read while the child is stopped, the moment a shell would be using the terminal.
    EXPECT_TRUE(same_settings(pty.current(), pty.original())) << "while stopped";
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "raw again after the continue";
}

}  // namespace
}  // namespace zandrel
