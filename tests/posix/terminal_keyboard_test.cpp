// The terminal keyboard over a real pseudo-terminal (and a pipe): keys, type-ahead, hang-up, break.
#include "posix/terminal_keyboard.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "base/break_key.hpp"
#include "posix/terminal_display.hpp"
#include "posix/wake_signal.hpp"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

constexpr auto PATIENCE = 2000ms;  // far longer than anything here takes

Key ch(std::uint8_t byte) { return Key::character(byte); }

void expect_key(TerminalKeyboard& keyboard, const Key& expected) {
    const InputEvent event = keyboard.next_key(PATIENCE);
    ASSERT_EQ(event.kind, InputEvent::Kind::Key);
    EXPECT_EQ(event.key, expected) << "code " << int(event.key.code) << " byte " << int(event.key.byte);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The keyboard reads the pty's slave side; the test types on the master side.
class TerminalKeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios mode{};
        ASSERT_EQ(::tcgetattr(slave_, &mode), 0);
        ::cfmakeraw(&mode);
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &mode), 0);
        // Each test starts from a clean state, even after earlier tests in this process: their
        // breaks, and the signal handlers of the children they forked, may have woken the waits.
        clear_break_request();
        drain_wake_descriptor();
    }
    void TearDown() override {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        clear_break_request();
    }

    void type(std::string_view bytes) { ASSERT_TRUE(write_all(master_, bytes)); }
    // The pty hands bytes over asynchronously: wait until the keyboard's side can read them.
    void wait_readable() {
        pollfd input{slave_, POLLIN, 0};
        ASSERT_EQ(::poll(&input, 1, static_cast<int>(PATIENCE.count())), 1);
    }
    // What the program wrote to the terminal, as far as it has arrived.
    std::string terminal_received(std::size_t at_least) {
        std::string received;
        while (received.size() < at_least) {
            pollfd output{master_, POLLIN, 0};
            if (::poll(&output, 1, static_cast<int>(PATIENCE.count())) != 1) break;
            char buffer[64];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return received;
    }

    int master_ = -1;
    int slave_ = -1;
};

TEST_F(TerminalKeyboardTest, KeysArriveInOrder) {
    TerminalKeyboard keyboard(slave_);
    type("ab\x1b[Ax\xc3\xa9\x7f\r");
    expect_key(keyboard, ch('a'));
    expect_key(keyboard, ch('b'));
    expect_key(keyboard, Key::of(KeyCode::Up));
    expect_key(keyboard, ch('x'));
    expect_key(keyboard, ch(0x82));
    expect_key(keyboard, ch(8));
    expect_key(keyboard, ch(13));
    EXPECT_EQ(keyboard.next_key(0ms).kind, InputEvent::Kind::Timeout);
    EXPECT_FALSE(keyboard.redirected());
}

TEST_F(TerminalKeyboardTest, LoneEscComesWithoutFurtherInput) {
    TerminalKeyboard keyboard(slave_);
    type("\x1b");
    expect_key(keyboard, ch(27));
}

// A wait without a timeout still decides a lone Esc by the decoder's own timeout.
TEST_F(TerminalKeyboardTest, LoneEscComesInAWaitWithoutATimeout) {
    TerminalKeyboard keyboard(slave_);
    type("\x1b");
    const InputEvent event = keyboard.next_key(NO_TIMEOUT);
    ASSERT_EQ(event.kind, InputEvent::Kind::Key);
    EXPECT_EQ(event.key, ch(27));
}

struct Interruption {
    const char* name;
    void (*interrupt)();
    bool is_break;
};
const Interruption INTERRUPTIONS[] = {{"break", [] { request_break(); }, true},
                                      {"resize", [] { note_terminal_resized(); }, false}};

// What the handler of SIGUSR1 does while a test runs it.
std::atomic<void (*)()> on_usr1{nullptr};
extern "C" void run_on_usr1(int) { on_usr1.load()(); }

// SIGUSR1 handled as the session handles its signals (SA_RESTART: an interrupted read starts
// again), its handler calling `interrupt`; the former action back at the end.
class HandledSignal {
public:
    explicit HandledSignal(void (*interrupt)()) {
        on_usr1 = interrupt;
        struct sigaction action {};
        action.sa_handler = run_on_usr1;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &previous_);
    }
    ~HandledSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }
    HandledSignal(const HandledSignal&) = delete;
    HandledSignal& operator=(const HandledSignal&) = delete;

private:
    struct sigaction previous_ {};
};

// A wait without a timeout that should end but does not is released by a key nobody types: "!"
// after PATIENCE, so that the test fails instead of hanging.
class Release {
public:
    explicit Release(int master) : master_(master), thread_([this] { watch(); }) {}
    ~Release() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    // A wait ended: the next one has PATIENCE again.
    void ended() {
        {
            const std::lock_guard lock(mutex_);
            ++ends_;
        }
        changed_.notify_one();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            const int seen = ends_;
            if (!changed_.wait_for(lock, PATIENCE, [&] { return done_ || ends_ != seen; })) [[maybe_unused]]
                const bool typed = write_all(master_, "!");
        }
    }
    int master_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    int ends_ = 0;
    std::thread thread_;
};

// A wait without a timeout sleeps until something happens; a break or a resize noted by a signal
// handler on the waiting thread (the program's other threads block the signals) ends it with a
// Timeout, so that the caller looks, and so does one noted just before the wait; keys typed after
// it are read as before.
TEST_F(TerminalKeyboardTest, AWaitWithoutATimeoutEndsOnABreakOrAResize) {
    for (const Interruption& i : INTERRUPTIONS) {
        SCOPED_TRACE(i.name);
        clear_break_request();
        HandledSignal handled(i.interrupt);
        TerminalKeyboard keyboard(slave_);
        Release release(master_);
        const pthread_t waiter = ::pthread_self();
        std::thread other([waiter] {
            std::this_thread::sleep_for(50ms);
            ::pthread_kill(waiter, SIGUSR1);
        });
        const InputEvent event = keyboard.next_key(NO_TIMEOUT);
        other.join();
        EXPECT_EQ(event.kind, InputEvent::Kind::Timeout);
        EXPECT_EQ(break_requested(), i.is_break);

        clear_break_request();
        i.interrupt();
        release.ended();
        EXPECT_EQ(keyboard.next_key(NO_TIMEOUT).kind, InputEvent::Kind::Timeout) << "noted before the wait";
        type("w");
        expect_key(keyboard, ch('w'));
        EXPECT_EQ(keyboard.next_key(0ms).kind, InputEvent::Kind::Timeout);
    }
}

// Wake-ups at every moment of the wait's cycle, from before its read begins to after it returned
// a key: each wait ends, no key is lost or read twice.
TEST_F(TerminalKeyboardTest, WakeUpsAtAnyMomentEndEveryWaitAndLoseNoKey) {
    HandledSignal handled([] { note_terminal_resized(); });
    TerminalKeyboard keyboard(slave_);
    Release release(master_);
    const pthread_t waiter = ::pthread_self();
    std::atomic<int> round{-1};
    std::thread other([&] {
        for (int r = 0; r < 400 && round.load() < 400; ++r) {
            while (round.load() < r) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(r % 40));
            ::pthread_kill(waiter, SIGUSR1);
            if (r % 4 == 0) type(std::string(1, static_cast<char>('a' + r % 26)));
        }
    });
    std::string typed;
    std::string read;
    bool ended_otherwise = false;
    for (int r = 0; r < 400 && !ended_otherwise; ++r) {
        if (r % 4 == 0) typed += static_cast<char>('a' + r % 26);
        round.store(r);
        for (;;) {  // a wake-up, or a key, ends the wait
            const InputEvent event = keyboard.next_key(NO_TIMEOUT);
            if (event.kind == InputEvent::Kind::Key) {
                read += static_cast<char>(event.key.byte);
                continue;
            }
            ended_otherwise = event.kind != InputEvent::Kind::Timeout;
            EXPECT_FALSE(ended_otherwise) << "round " << r << " ended by " << int(event.kind);
            release.ended();
            break;
        }
    }
    round.store(400);  // the other thread is not kept waiting
    other.join();
    while (read.size() < typed.size()) {
        const InputEvent event = keyboard.next_key(PATIENCE);
        if (event.kind != InputEvent::Kind::Key) break;
        read += static_cast<char>(event.key.byte);
    }
    EXPECT_EQ(read, typed);
}

TEST_F(TerminalKeyboardTest, NothingTypedIsATimeout) {
    TerminalKeyboard keyboard(slave_);
    EXPECT_FALSE(keyboard.key_waiting());
    EXPECT_EQ(keyboard.next_key(20ms).kind, InputEvent::Kind::Timeout);
}

TEST_F(TerminalKeyboardTest, KeyWaitingSeesTypeAhead) {
    TerminalKeyboard keyboard(slave_);
    type("qr");
    wait_readable();
    EXPECT_TRUE(keyboard.key_waiting());
    expect_key(keyboard, ch('q'));
    EXPECT_TRUE(keyboard.key_waiting());
    expect_key(keyboard, ch('r'));
    EXPECT_FALSE(keyboard.key_waiting());
}

// A look that found the terminal empty answers only for a moment: a key typed after it lapses is
// seen waiting.
TEST_F(TerminalKeyboardTest, KeyWaitingLooksAgainOnceItsLastLookHasLapsed) {
    TerminalKeyboard keyboard(slave_);
    type("a");
    expect_key(keyboard, ch('a'));  // the read took all there was
    EXPECT_FALSE(keyboard.key_waiting());
    type("s");
    wait_readable();
    std::this_thread::sleep_for(2 * TerminalKeyboard::LOOK_LASTS);
    EXPECT_TRUE(keyboard.key_waiting());
    expect_key(keyboard, ch('s'));
}

TEST_F(TerminalKeyboardTest, DiscardDropsQueuedAndUnreadKeys) {
    TerminalKeyboard keyboard(slave_);
    type("abc");
    wait_readable();
    ASSERT_TRUE(keyboard.key_waiting());  // read and decoded, queued
    type("def");
    wait_readable();  // still in the terminal
    keyboard.discard_type_ahead();
    EXPECT_FALSE(keyboard.key_waiting());
    EXPECT_EQ(keyboard.next_key(0ms).kind, InputEvent::Kind::Timeout);
    type("z");
    expect_key(keyboard, ch('z'));
}

TEST_F(TerminalKeyboardTest, HangUpIsTheEndOfInput) {
    TerminalKeyboard keyboard(slave_);
    ::close(master_);
    master_ = -1;
    EXPECT_EQ(keyboard.next_key(PATIENCE).kind, InputEvent::Kind::EndOfInput);
    EXPECT_TRUE(keyboard.at_end());
    EXPECT_EQ(keyboard.next_key(0ms).kind, InputEvent::Kind::EndOfInput);
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST(TerminalKeyboard, EndOfFileDeliversWhatCameBefore) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_TRUE(write_all(ends[1], "x\x1b"));
    ::close(ends[1]);
    TerminalKeyboard keyboard(ends[0]);
    expect_key(keyboard, ch('x'));
    expect_key(keyboard, ch(27));  // the last lone Esc is still a key
    EXPECT_EQ(keyboard.next_key(PATIENCE).kind, InputEvent::Kind::EndOfInput);
    ::close(ends[0]);
}

TEST_F(TerminalKeyboardTest, BreakDuringTheWaitEndsItWithATimeout) {
    TerminalKeyboard keyboard(slave_);
    std::thread breaker([] {
        std::this_thread::sleep_for(50ms);
        request_break();
    });
    const auto start = std::chrono::steady_clock::now();
    const InputEvent event = keyboard.next_key(30s);
    const auto waited = std::chrono::steady_clock::now() - start;
    breaker.join();
    EXPECT_EQ(event.kind, InputEvent::Kind::Timeout);
    EXPECT_LT(waited, 10s);  // not the whole 30 s
}

std::atomic<bool> signal_seen{false};
extern "C" void note_signal(int) {
    signal_seen = true;
    request_break();
}

TEST_F(TerminalKeyboardTest, SignalDuringTheWaitIsNotSwallowed) {
    struct sigaction action {};
    action.sa_handler = note_signal;  // no SA_RESTART: poll() returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    TerminalKeyboard keyboard(slave_);
    const pthread_t waiter = ::pthread_self();
    std::thread signaller([waiter] {
        std::this_thread::sleep_for(50ms);
        ::pthread_kill(waiter, SIGUSR1);
    });
    const InputEvent event = keyboard.next_key(30s);
    signaller.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(signal_seen);
    EXPECT_EQ(event.kind, InputEvent::Kind::Timeout);
    EXPECT_TRUE(break_requested());
}

// The end-of-program notice waits for a key while the break is still pending.
TEST_F(TerminalKeyboardTest, PendingBreakStillLetsAKeyThrough) {
    request_break();
    TerminalKeyboard keyboard(slave_);
    type("k");
    expect_key(keyboard, ch('k'));
}

TEST_F(TerminalKeyboardTest, KittyCtrlBreakRequestsTheBreak) {
    TerminalKeyboard keyboard(slave_);
    type("\x1b[57362;5u");
    wait_readable();
    keyboard.poll_input();
    EXPECT_TRUE(break_requested());
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST_F(TerminalKeyboardTest, CursorReportArrivesBetweenKeysThatStayQueued) {
    TerminalKeyboard keyboard(slave_);
    std::thread terminal([this] {
        const std::string request = terminal_received(4);
        if (request == "\x1b[6n") write_all(master_, "k\x1b[1;5Rj");  // row 1: not Ctrl+F3 here
    });
    const std::optional<CursorPosition> position = keyboard.request_cursor_position(slave_, PATIENCE);
    terminal.join();
    EXPECT_EQ(position, (CursorPosition{0, 4}));
    expect_key(keyboard, ch('k'));
    expect_key(keyboard, ch('j'));
    EXPECT_EQ(keyboard.take_cursor_report(), std::nullopt);
}

TEST_F(TerminalKeyboardTest, CursorReportNotAnsweredIsNone) {
    TerminalKeyboard keyboard(slave_);
    EXPECT_EQ(keyboard.request_cursor_position(slave_, 50ms), std::nullopt);
    EXPECT_EQ(terminal_received(4), "\x1b[6n");
    // A late answer is still taken as the report, not as a key.
    type("\x1b[1;2R");
    wait_readable();
    keyboard.poll_input();
    EXPECT_EQ(keyboard.take_cursor_report(), (CursorPosition{0, 1}));
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST_F(TerminalKeyboardTest, BytesReadElsewhereComeFirst) {
    TerminalKeyboard keyboard(slave_);
    type("c");
    wait_readable();
    keyboard.feed_bytes("ab");
    expect_key(keyboard, ch('a'));
    expect_key(keyboard, ch('b'));
    expect_key(keyboard, ch('c'));
}

}  // namespace
}  // namespace zandrel
