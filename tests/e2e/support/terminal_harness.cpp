// Runs a program under a pseudo-terminal and keeps a libvterm screen of what it wrote.
#include "e2e/support/terminal_harness.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

#include "support/child_lifetime.hpp"
#include "support/scratch_paths.hpp"

// Starts a program on the slave side of a pseudo-terminal and feeds what comes out of the master
// to a libvterm emulator, so that a test can type input and check the text, colours, cursor and
// terminal modes. The emulator is set up first, then the terminal, then the child, which reports a
// failed start through a pipe. No thread runs here: the screen advances while a wait, send or pump
// works through pump_once, which polls, reads output, writes queued input and notices the
// program's end. Once the program is reaped, a marker written behind its output tells when that
// output has been read.
extern char** environ;

namespace zandrel::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// ANSI colour number -> PC palette index. The PC swaps red and blue (and so yellow and cyan)
// against the ANSI order: ANSI 1 red is PC 4, ANSI 4 blue is PC 1, and so on.
constexpr int ANSI_TO_PC[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Size of one read, not a limit on the output: read_output repeats the read until the master has
// nothing left.
constexpr std::size_t READ_CHUNK = 65536;
// Without a pidfd the end of the program is noticed by polling this often.
constexpr Milliseconds EXIT_POLL_INTERVAL{10};

// Reads errno when the message is built, so call it directly after the failing call or put errno
// back first, as start_child does.
[[noreturn]] void throw_errno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Takes the descriptor by reference and leaves -1 in it, so a second close does nothing. release()
// depends on this after hang_up() or reap_if_ended() has closed one already.
void close_fd(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A negative timeout would make poll wait without end, so it becomes 0. The upper bound keeps the
// value within int: a wait of 90000 ms becomes 60000, and the caller's loop polls again for the
// rest.
int poll_timeout_ms(Milliseconds wait) {
    if (wait.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(wait.count(), 60'000));
}

Milliseconds until(Clock::time_point deadline) {
    // Rounds up: with 0.3 ms left, the wait is 1 ms. Rounded down it would be 0, and the wait
    // loops would spin until the deadline.
    auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : Milliseconds{0};
}

// Encodes one code point in one to four bytes. U+2500, a box-drawing line, takes the three-byte
// branch: 0xE0|2, 0x80|0x14 and 0x80|0 give E2 94 80.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Cuts spaces from the end and no other white space. A text of spaces alone has no last other
// character and becomes empty.
std::string rtrim(std::string text) {
    auto end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// The environment of the child as "NAME=value" strings.
std::vector<std::string> child_environment(const LaunchOptions& options) {
    // A name without a value stands for a variable to leave out, which lets options.env unset
    // something inherited as well as set it.
    std::map<std::string, std::optional<std::string>> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        env[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
    }
    env["TERM"] = "xterm-256color";
    // A UTF-8 terminal, whatever locale the suite runs in.
    env["LANG"] = "C.UTF-8";
    // LC_ALL and LC_CTYPE take precedence over LANG, so an inherited one would undo the UTF-8
    // setting. LINES and COLUMNS would make curses programs trust them over the size of the
    // pseudo-terminal.
    env.erase("LC_ALL");
    env.erase("LC_CTYPE");
    env.erase("LINES");
    env.erase("COLUMNS");
    // Applied last, so a test can replace or unset even the TERM and LANG set above.
    for (const auto& [name, value] : options.env) env[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : env) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

// The pointers lead into `strings`, which must outlive the result and stay unchanged until execve.
// The null at the end is how execve finds the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// What the child reports through the error pipe when it cannot start.
struct StartFailure {
    // Index into START_STAGES, chosen by the child_fail call that reports it.
    int stage = 0;
    int error = 0;
};

// The order must match the stage numbers 0 to 8 that run_child passes to child_fail. A step added
// in the middle shifts the numbers behind it.
constexpr const char* START_STAGES[] = {
    "setsid", "open terminal", "take the terminal", "duplicate terminal", "open stdin file",
    "open stdout file", "open stderr file", "change directory", "exec",
};

// Stores errno before anything can change it, then sends the record in one write, small enough for
// a pipe to take whole. _exit skips the exit handlers and the stdio buffers that the child has
// copied from the test process.
[[noreturn]] void child_fail(int pipe_fd, int stage) {
    StartFailure failure{stage, errno};
    ssize_t ignored = ::write(pipe_fd, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
}

// Opens `path` and puts it on descriptor `target`; only async-signal-safe calls (runs after fork).
bool redirect(const char* path, int flags, int target) {
    int fd = ::open(path, flags, 0644);
    if (fd < 0) return false;
    // When open already returned the target number there is nothing to duplicate, and closing it
    // would undo the redirection.
    if (fd != target) {
        if (::dup2(fd, target) < 0) return false;
        ::close(fd);
    }
    return true;
}

// Everything the child needs, made before fork so that the child only makes system calls.
struct ChildPlan {
    // After a fork in a process with threads, another thread's lock on the heap may stay held in
    // the child for good, so nothing may be allocated there. The plain pointers borrow from the
    // options and from the string lists in start_child, which stay alive across the fork.
    std::string slave_name;
    const char* program = nullptr;
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* cwd = nullptr;
    const char* stdin_file = nullptr;
    const char* stdout_file = nullptr;
    const char* stderr_file = nullptr;
};

// A blocked signal mask and ignored signals survive execve. Without this, a test runner that
// ignores SIGINT, for example, would hand that on to the program.
void reset_signals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Results are not checked, because the C library refuses some numbers that it keeps for
    // itself. SIGKILL and SIGSTOP cannot be changed at all.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &action, nullptr);
    }
}

// Runs between fork and execve, where the order counts: a process can take a controlling terminal
// only as leader of a session that has none, so setsid comes before the terminal is opened and
// claimed.
[[noreturn]] void run_child(const ChildPlan& plan, int pipe_fd, pid_t test) {
    testing::die_with_test(test);
    reset_signals();
    if (::setsid() < 0) child_fail(pipe_fd, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // dies with the test, even when the test is killed
    int tty = ::open(plan.slave_name.c_str(), O_RDWR);
    if (tty < 0) child_fail(pipe_fd, 1);
    if (::ioctl(tty, TIOCSCTTY, 0) < 0) child_fail(pipe_fd, 2);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::dup2(tty, fd) < 0) child_fail(pipe_fd, 3);
    }
    // Were the terminal opened as 0, 1 or 2, closing it here would take away a standard stream
    // just set up.
    if (tty > 2) ::close(tty);
    // Files replace single streams after the terminal was put on all three. The streams without a
    // file stay on the terminal, which remains the controlling one.
    if (plan.stdin_file && !redirect(plan.stdin_file, O_RDONLY, 0)) child_fail(pipe_fd, 4);
    constexpr int WRITE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC;
    if (plan.stdout_file && !redirect(plan.stdout_file, WRITE_FLAGS, 1)) child_fail(pipe_fd, 5);
    if (plan.stderr_file && !redirect(plan.stderr_file, WRITE_FLAGS, 2)) child_fail(pipe_fd, 6);
    // Comes after the redirections, so relative names of stream files count from the test's
    // directory, whereas a relative program path is looked up from the new one.
    if (plan.cwd && ::chdir(plan.cwd) < 0) child_fail(pipe_fd, 7);
#ifdef SYS_close_range
    // No descriptor of the test process leaks into the program (the error pipe closes on exec).
    ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
    ::execve(plan.program, plan.argv.data(), plan.envp.data());
    // Reached only when execve failed. On success the error pipe closes by itself, and the parent
    // reads end of file instead of a failure record.
    child_fail(pipe_fd, 8);
}

// The descriptor becomes readable when the process ends, so one poll can watch both output and
// exit. On -1, pump_once asks waitpid at short intervals instead.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Turns a waitpid status into an exit code or a signal number. Status 0x0300 means exited with
// code 3; status 9 means killed by signal 9.
ExitStatus decode_status(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

struct FlagName {
    tcflag_t flag;
    const char* name;
};

// Describes the change from a to b, or gives an empty text when they are equal. For c_lflag 0x8a3b
// against 0x8a33 the result is "c_lflag 0x8a3b vs 0x8a33 (-ECHO); ". A changed bit that is not in
// `names` still shows in the two hex values.
std::string flag_difference(const char* field, tcflag_t a, tcflag_t b,
                            std::initializer_list<FlagName> names) {
    if (a == b) return {};
    std::ostringstream out;
    out << field << " 0x" << std::hex << a << " vs 0x" << b << " (";
    const char* separator = "";
    for (const auto& [flag, name] : names) {
        // Compares the whole masked field, which matters for CSIZE with its two bits: CS8 against
        // CS7 differs although both have bits set. The sign is then "+", since b still has some of
        // them.
        if ((a & flag) != (b & flag)) {
            out << separator << ((b & flag) ? "+" : "-") << name;
            separator = " ";
        }
    }
    out << "); ";
    return out.str();
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Free helpers

Milliseconds scaled_timeout(Milliseconds timeout) {
    // Read once, at the first call: changing the variable later in the same process has no effect.
    static const double scale = [] {
        const char* text = std::getenv("ZANDREL_E2E_TIMEOUT_SCALE");
        double value = text ? std::strtod(text, nullptr) : 1.0;
        // strtod gives 0 for text that is no number, so an unreadable, zero or negative scale
        // falls back to 1. With a scale of 2.5, a timeout of 1000 ms becomes 2500 ms.
        return value > 0 ? value : 1.0;
    }();
    return Milliseconds{static_cast<long long>(static_cast<double>(timeout.count()) * scale)};
}

int ansi_to_pc_color(int ansi_index) {
    if (ansi_index < 0 || ansi_index > 15) return -1;
    return ANSI_TO_PC[ansi_index];
}

// Searches the same table backwards, so the two directions cannot disagree: PC 6 gives ANSI 3. A
// number that is not in the table gives -1.
int pc_to_ansi_color(int pc_index) {
    for (int ansi = 0; ansi < 16; ++ansi) {
        if (ANSI_TO_PC[ansi] == pc_index) return ansi;
    }
    return -1;
}

// Compares by field, since padding bytes in the struct may differ between equal settings. A field
// added here belongs in describe_termios_difference too, or that would report "no difference" for
// unequal modes.
bool termios_equal(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_termios_difference(const termios& a, const termios& b) {
    std::string out;
    out += flag_difference("c_iflag", a.c_iflag, b.c_iflag,
                           {{BRKINT, "BRKINT"}, {ICRNL, "ICRNL"}, {INLCR, "INLCR"}, {IGNCR, "IGNCR"},
                            {INPCK, "INPCK"}, {ISTRIP, "ISTRIP"}, {IXON, "IXON"}, {IXOFF, "IXOFF"},
                            {IXANY, "IXANY"}, {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"}});
    out += flag_difference("c_oflag", a.c_oflag, b.c_oflag,
                           {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONLRET, "ONLRET"}});
    out += flag_difference("c_cflag", a.c_cflag, b.c_cflag,
                           {{CSIZE, "CSIZE"}, {PARENB, "PARENB"}, {CREAD, "CREAD"}, {HUPCL, "HUPCL"},
                            {CLOCAL, "CLOCAL"}});
    out += flag_difference("c_lflag", a.c_lflag, b.c_lflag,
                           {{ISIG, "ISIG"}, {ICANON, "ICANON"}, {ECHO, "ECHO"}, {ECHOE, "ECHOE"},
                            {ECHOK, "ECHOK"}, {ECHONL, "ECHONL"}, {NOFLSH, "NOFLSH"},
                            {TOSTOP, "TOSTOP"}, {ECHOCTL, "ECHOCTL"}, {ECHOKE, "ECHOKE"},
                            {IEXTEN, "IEXTEN"}});
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            out += "c_cc[" + std::to_string(i) + "] " + std::to_string(a.c_cc[i]) + " vs " +
                   std::to_string(b.c_cc[i]) + "; ";
        }
    }
    if (cfgetospeed(&a) != cfgetospeed(&b) || cfgetispeed(&a) != cfgetispeed(&b)) out += "speed; ";
    if (a.c_line != b.c_line) out += "c_line; ";
    return out.empty() ? "no difference" : out;
}

// Makes bytes readable in a failure message. Anything outside printable ASCII is written byte by
// byte, so "é" in UTF-8 appears as \xC3\xA9.
std::string printable(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that 0x9B stays 155: as a negative char it would give a wrong index into HEX.
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            // Doubled, so that a backslash in the data cannot be mistaken for the start of an
            // escape written here.
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ------------------------------------------------------------------------------------------------
// TempDirectory

TempDirectory::TempDirectory(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made in the root directory.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) +
                          "-XXXXXX";
    // mkdtemp creates the folder and writes its final name over the X characters in place, which
    // is why path_ is taken from the pattern afterwards.
    if (!::mkdtemp(pattern.data())) throw_errno("mkdtemp " + pattern);
    path_ = pattern;
    testing::add_scratch_folder(path_);
}

TempDirectory::~TempDirectory() {
    testing::remove_scratch_folder(path_);
}

std::string TempDirectory::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void TempDirectory::write_file(std::string_view name, std::string_view content) const {
    // Checked before the stream is opened, because opening with trunc already empties an existing
    // file.
    testing::require_scratch_path(file(name));
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

// A file that cannot be opened gives an empty string, just like an empty file. Use exists() to
// tell the two apart.
std::string TempDirectory::read_file(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDirectory::exists(std::string_view name) const {
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ignored;
    return std::filesystem::exists(file(name), ignored);
}

// ------------------------------------------------------------------------------------------------
// The emulator's callbacks

struct TerminalHarness::EmulatorCallbacks {
    // Keeps a copy of the properties that the screen cells do not carry. `user` is the harness
    // that set_up_emulator registered.
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<TerminalHarness*>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = value->boolean != 0; break;
        case VTERM_PROP_CURSORBLINK: self->cursor_blink_ = value->boolean != 0; break;
        case VTERM_PROP_ALTSCREEN: self->alternate_screen_ = value->boolean != 0; break;
        case VTERM_PROP_CURSORSHAPE:
            self->cursor_shape_ = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE
                                      ? CursorShape::Underline
                                  : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT
                                      ? CursorShape::BarLeft
                                      : CursorShape::Block;
            break;
        default: break;
        }
        return 1;  // accepted: the emulator keeps the property
    }

    static int bell(void* user) {
        ++static_cast<TerminalHarness*>(user)->bell_count_;
        return 1;
    }

    // Answers to the program's queries (cursor position, device attributes) go back as input.
    static void output(const char* bytes, std::size_t length, void* user) {
        auto* self = static_cast<TerminalHarness*>(user);
        // Only queued here, because this runs inside vterm_input_write. read_output flushes the
        // queue once it has read what was there.
        self->pending_input_.append(bytes, length);
        self->bytes_answered_ += length;
    }

    // Maps an emulator colour to the PC palette, with the defaults as light grey 7 on black 0.
    // Indexed colours above 15 and RGB values that match no palette entry give -1.
    static int pc_color(const VTermScreen* screen, VTermColor color, bool foreground) {
        if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) return 7;
        if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return 0;
        if (VTERM_COLOR_IS_INDEXED(&color)) return ansi_to_pc_color(color.indexed.idx);
        // An RGB colour counts as a palette colour only if it is exactly one of the 16.
        for (int ansi = 0; ansi < 16; ++ansi) {
            VTermColor entry;
            vterm_color_indexed(&entry, static_cast<uint8_t>(ansi));
            vterm_screen_convert_color_to_rgb(screen, &entry);
            if (entry.rgb.red == color.rgb.red && entry.rgb.green == color.rgb.green &&
                entry.rgb.blue == color.rgb.blue) {
                return ansi_to_pc_color(ansi);
            }
        }
        return -1;
    }
};

// ------------------------------------------------------------------------------------------------
// TerminalHarness: start and end

TerminalHarness::TerminalHarness(LaunchOptions options) : rows_(options.rows), cols_(options.cols) {
    // The destructor does not run for an object whose constructor threw, so whatever was already
    // opened or started is released here.
    try {
        set_up_emulator();
        open_pty(options);
        start_child(options);
    } catch (...) {
        release();
        throw;
    }
}

TerminalHarness::~TerminalHarness() { release(); }

void TerminalHarness::release() noexcept {
    // Once the child has been reaped its number may belong to another process, so the kills are
    // sent only while no exit status is known.
    if (pid_ > 0 && !exit_status_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        // The wait can block, since the child has just been sent SIGKILL. Reaping it here leaves
        // no zombie behind in the test process.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exit_status_ = decode_status(status);
    }
    close_fd(pidfd_);
    close_fd(master_fd_);
    close_fd(slave_fd_);
    // The screen and the state belong to the emulator and go with it, so their pointers are
    // cleared and not freed on their own.
    if (vterm_) {
        vterm_free(vterm_);
        vterm_ = nullptr;
        screen_ = nullptr;
        state_ = nullptr;
    }
}

void TerminalHarness::set_up_emulator() {
    if (rows_ < 1 || cols_ < 1) throw std::invalid_argument("terminal size must be positive");
    vterm_ = vterm_new(rows_, cols_);
    if (!vterm_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &EmulatorCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    state_ = vterm_obtain_state(vterm_);
    vterm_screen_enable_altscreen(screen_, 1);
    // Static because libvterm keeps the pointer and does not copy the table; a local one would be
    // gone at the first callback.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = &EmulatorCallbacks::settermprop;
        c.bell = &EmulatorCallbacks::bell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    // The reset above may have queued nothing to send; start clean either way.
    pending_input_.clear();
    bytes_answered_ = 0;
}

void TerminalHarness::open_pty(const LaunchOptions& options) {
    master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_fd_ < 0) throw_errno("posix_openpt");
    if (::grantpt(master_fd_) < 0) throw_errno("grantpt");
    if (::unlockpt(master_fd_) < 0) throw_errno("unlockpt");
    // Set before the child exists, so the program finds the right size at its first query.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    if (::ioctl(master_fd_, TIOCSWINSZ, &size) < 0) throw_errno("TIOCSWINSZ");
    char name[128];
    if (::ptsname_r(master_fd_, name, sizeof name) != 0) throw_errno("ptsname_r");
    // The test keeps its own slave descriptor open: it serves to read the modes, carries the end
    // marker, and holds the terminal open after the program ends. O_NONBLOCK keeps the marker's
    // write from hanging on a full terminal. The child opens the slave anew by name, so the
    // program's own descriptors stay blocking.
    slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_fd_ < 0) throw_errno(std::string("open ") + name);
    if (options.initial_termios && ::tcsetattr(slave_fd_, TCSANOW, &*options.initial_termios) < 0) {
        throw_errno("tcsetattr");
    }
    // Read back from the terminal after any initial modes were applied, so it holds what the
    // program really starts with.
    if (::tcgetattr(slave_fd_, &termios_at_start_) < 0) throw_errno("tcgetattr");
    // read_output reads until EAGAIN; on a blocking master its last read would hang.
    int flags = ::fcntl(master_fd_, F_GETFL);
    if (flags < 0 || ::fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK) < 0) throw_errno("fcntl");
}

void TerminalHarness::start_child(const LaunchOptions& options) {
    if (options.program.empty()) throw std::invalid_argument("no program to start");
    char name[128];
    if (::ptsname_r(master_fd_, name, sizeof name) != 0) throw_errno("ptsname_r");
    std::vector<std::string> argv_strings{options.program};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings = child_environment(options);
    ChildPlan plan;
    plan.slave_name = name;
    plan.program = options.program.c_str();
    plan.argv = c_strings(argv_strings);
    plan.envp = c_strings(env_strings);
    plan.cwd = options.working_directory.empty() ? nullptr : options.working_directory.c_str();
    plan.stdin_file = options.stdin_file ? options.stdin_file->c_str() : nullptr;
    plan.stdout_file = options.stdout_file ? options.stdout_file->c_str() : nullptr;
    plan.stderr_file = options.stderr_file ? options.stderr_file->c_str() : nullptr;

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) < 0) throw_errno("pipe2");
    // Taken before the fork, because getpid in the child would return the child's own number.
    const pid_t test = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw_errno("fork");
    }
    if (pid == 0) {
        ::close(pipe_fds[0]);
        run_child(plan, pipe_fds[1], test);
    }
    // Stored before anything below can throw, so that release() finds the child. The parent must
    // then close its write end, or the read below would not see end of file after a successful
    // execve.
    pid_ = pid;
    ::close(pipe_fds[1]);
    StartFailure failure;
    ssize_t got;
    // Blocks until the program has replaced the child or a start step has failed, so the
    // constructor returns with the program running in its own session.
    while ((got = ::read(pipe_fds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(pipe_fds[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        // The child is about to _exit, so a blocking wait is short. With the exit status recorded,
        // release() sends no signal.
        reap_if_ended(true);
        // Reaping made system calls of its own, so the child's errno is put back for the message.
        errno = failure.error;
        throw_errno("cannot start " + options.program + " (" + START_STAGES[failure.stage] + ")");
    }
    // The child has not been reaped yet, so its number cannot have passed to another process.
    pidfd_ = open_pidfd(pid_);
}

// ------------------------------------------------------------------------------------------------
// Pumping output

void TerminalHarness::feed(std::string_view bytes) {
    // Between writing the marker and finding it, output goes through a holdback buffer, because
    // the marker may arrive split over several reads. Before and after that, bytes pass straight
    // on. The raw log and the emulator get the same bytes, without the marker.
    if (fence_written_ && !fence_seen_) {
        fence_holdback_.append(bytes);
        auto at = fence_holdback_.find(fence_);
        std::string passed;
        if (at != std::string::npos) {
            // Joins what stood before and behind the marker. Output can follow it when a process
            // started by the program is still writing.
            passed = fence_holdback_.substr(0, at) + fence_holdback_.substr(at + fence_.size());
            fence_holdback_.clear();
            fence_seen_ = true;
        } else {
            // Keep what could be the start of the marker; pass the rest.
            std::size_t keep = std::min(fence_holdback_.size(), fence_.size() - 1);
            // One byte less than the marker is enough to hold back, since a complete marker would
            // have been found. With a marker of 40 bytes and 100 bytes in the buffer, 61 pass and
            // 39 wait.
            passed = fence_holdback_.substr(0, fence_holdback_.size() - keep);
            fence_holdback_.erase(0, fence_holdback_.size() - keep);
        }
        if (!passed.empty()) {
            raw_output_.append(passed);
            vterm_input_write(vterm_, passed.data(), passed.size());
        }
        return;
    }
    raw_output_.append(bytes);
    vterm_input_write(vterm_, bytes.data(), bytes.size());
}

// Reads until the master is empty and tells whether anything came. Any error but EINTR and
// "nothing to read" counts as a hang-up, after which pump_once no longer polls the master.
bool TerminalHarness::read_output() {
    bool got_any = false;
    char buffer[READ_CHUNK];
    for (;;) {
        ssize_t n = ::read(master_fd_, buffer, sizeof buffer);
        if (n > 0) {
            feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            got_any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) master_hung_up_ = true;
        break;
    }
    // Feeding the emulator may have queued answers to the program's queries; a program waiting for
    // one would stall if they were not sent now.
    flush_pending_input();
    return got_any;
}

void TerminalHarness::flush_pending_input() {
    while (!pending_input_.empty()) {
        ssize_t n = ::write(master_fd_, pending_input_.data(), pending_input_.size());
        if (n > 0) {
            // The terminal may take just part of the input. The rest stays in front of the queue,
            // so the order of bytes holds.
            pending_input_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // full (EAGAIN): poll for room
        }
    }
}

// The marker goes through the slave behind everything the program wrote, so once it comes out
// of the master all of the program's output has been read.
void TerminalHarness::write_fence() {
    if (fence_written_ || slave_fd_ < 0) return;
    static int serial = 0;
    // An APC sequence, from ESC _ to ESC backslash, made unique by process number and serial. It
    // contains no newline, so the terminal's newline translation cannot change it on the way to
    // the master.
    fence_ = "\x1b_zandrel-harness-fence-" + std::to_string(::getpid()) + "-" +
             std::to_string(++serial) + "\x1b\\";
    ssize_t n;
    while ((n = ::write(slave_fd_, fence_.data(), fence_.size())) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(fence_.size())) {
        fence_written_ = true;
    } else if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // Half a marker, or no way to write one: give up on the fence rather than wait for it.
        fence_written_ = true;
        fence_seen_ = true;
    }  // else no room yet: the next pump tries again
}

// Records the end of the program once and then starts the end marker. With `block` false it
// returns at once if the program still runs.
void TerminalHarness::reap_if_ended(bool block) {
    if (pid_ <= 0 || exit_status_) return;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // waitpid gives 0 while the program runs and -1 on an error; neither says how it ended.
    if (got != pid_) return;
    exit_status_ = decode_status(status);
    close_fd(pidfd_);
    // Must follow the reaping: only then can the program itself write nothing more behind the
    // marker.
    write_fence();
}

// One round of the event loop: waits up to `wait` for output, room for input or the program's end,
// handles what came, and tells whether output was read.
bool TerminalHarness::pump_once(Milliseconds wait) {
    pollfd fds[2];
    nfds_t count = 0;
    int master_index = -1;
    int pidfd_index = -1;
    // A hung-up master would make poll return at once, round after round, so it is left out.
    if (!master_hung_up_) {
        short events = POLLIN;
        // Asked for only with input queued: the master mostly has room, and poll would otherwise
        // return immediately each time.
        if (!pending_input_.empty()) events |= POLLOUT;
        master_index = static_cast<int>(count);
        fds[count++] = pollfd{master_fd_, events, 0};
    }
    if (running() && pidfd_ >= 0) {
        pidfd_index = static_cast<int>(count);
        fds[count++] = pollfd{pidfd_, POLLIN, 0};
    }
    // Nothing wakes poll at the program's end without a pidfd, so the wait is cut short and
    // waitpid asked after each round.
    if (running() && pidfd_ < 0) wait = std::min(wait, EXIT_POLL_INTERVAL);
    // The marker found no room in the terminal earlier; come back soon to try again.
    if (exit_status_ && !fence_written_) wait = std::min(wait, EXIT_POLL_INTERVAL);
    int ready = ::poll(fds, count, poll_timeout_ms(wait));
    if (ready < 0 && errno != EINTR) throw_errno("poll");
    bool got_output = false;
    if (ready > 0 && master_index >= 0) {
        short revents = fds[master_index].revents;
        if (revents & POLLIN) got_output = read_output();
        if (revents & POLLOUT) flush_pending_input();
        // With POLLIN also set there was still output to read, and read_output decides by itself
        // whether the master is gone.
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) {
            master_hung_up_ = true;
        }
    }
    bool ended = pidfd_index >= 0 && ready > 0 && (fds[pidfd_index].revents & POLLIN);
    if (ended || (running() && pidfd_ < 0)) reap_if_ended(false);
    if (exit_status_ && !fence_written_) write_fence();
    return got_output;
}

bool TerminalHarness::pump_until(Clock::time_point deadline, const std::function<bool()>& stop) {
    for (;;) {
        // Tested before the deadline, so a condition met by the last round still counts, and is
        // looked at once even when the time is already up.
        if (stop()) return true;
        if (Clock::now() >= deadline) return false;
        pump_once(until(deadline));
    }
}

void TerminalHarness::pump(Milliseconds duration) {
    // The duration is taken as it is; scaled_timeout applies to the waits, not to this plain
    // pause.
    pump_until(Clock::now() + duration, [] { return false; });
}

void TerminalHarness::drain() { pump_once(Milliseconds{0}); }

// ------------------------------------------------------------------------------------------------
// Input and waits

bool TerminalHarness::send(std::string_view bytes, Milliseconds timeout) {
    // Added behind whatever is queued, so input stays in order with the emulator's answers. True
    // means that the terminal has taken the bytes, not that the program has read them.
    pending_input_.append(bytes);
    flush_pending_input();
    return pump_until(Clock::now() + scaled_timeout(timeout),
                      [this] { return pending_input_.empty(); });
}

bool TerminalHarness::wait_until(const Predicate& predicate, Milliseconds timeout) {
    const auto deadline = Clock::now() + scaled_timeout(timeout);
    for (;;) {
        if (predicate(*this)) return true;
        if (Clock::now() >= deadline) return false;
        // The cap lets the predicate be asked again even when the program writes nothing, for
        // conditions that do not depend on its output.
        pump_once(std::min(until(deadline), RECHECK_INTERVAL));
    }
}

bool TerminalHarness::wait_for_text(int row, std::string_view substring, Milliseconds timeout) {
    // A wrong row throws here, before any waiting. The search then uses the untrimmed row, so a
    // prompt can be matched with its trailing space.
    check_row(row);
    return wait_until(
        [&](const TerminalHarness& h) { return h.row_text(row).find(substring) != std::string::npos; },
        timeout);
}

bool TerminalHarness::wait_for_text_anywhere(std::string_view substring, Milliseconds timeout) {
    return wait_until([&](const TerminalHarness& h) { return h.find_text(substring).has_value(); },
                      timeout);
}

// Waits for a stretch without output, counted from the call at the earliest. With quiet at 50 ms
// and output after 30 ms, it returns true no sooner than 80 ms. Output that leaves the screen
// unchanged also restarts the count, and `quiet` is not scaled.
bool TerminalHarness::wait_for_screen_stable(Milliseconds quiet, Milliseconds timeout) {
    auto deadline = Clock::now() + scaled_timeout(timeout);
    auto last_output = Clock::now();
    for (;;) {
        auto now = Clock::now();
        if (now - last_output >= quiet) return true;
        if (now >= deadline) return false;
        auto quiet_end = last_output + quiet;
        if (pump_once(until(std::min(quiet_end, deadline)))) last_output = Clock::now();
    }
}

std::optional<ExitStatus> TerminalHarness::wait_exit(Milliseconds timeout) {
    // Waits for the exit and also for the end of the output, so the screen is complete when the
    // test looks at it. If the marker does not show up in time, a known exit status is still
    // returned; no value means the program still runs.
    pump_until(Clock::now() + scaled_timeout(timeout),
               [this] { return exit_status_.has_value() && (fence_seen_ || master_hung_up_); });
    return exit_status_;
}

void TerminalHarness::signal_group(int signal_number) {
    // The negative number addresses the whole process group, which the child leads since its
    // setsid.
    if (pid_ > 0 && running()) ::kill(-pid_, signal_number);
}

// Takes in the output so far, then closes the master, which the kernel reports to the program as a
// terminal hang-up. Queued input is dropped, as there is nowhere left to write it.
void TerminalHarness::hang_up() {
    drain();
    close_fd(master_fd_);
    master_hung_up_ = true;
    pending_input_.clear();
}

void TerminalHarness::resize(int rows, int cols) {
    if (rows < 1 || cols < 1) throw std::invalid_argument("terminal size must be positive");
    // What the program wrote for the old size goes into the old screen first.
    drain();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (::ioctl(master_fd_, TIOCSWINSZ, &size) < 0) throw_errno("TIOCSWINSZ");
    vterm_set_size(vterm_, rows, cols);
    // Changed only after the kernel accepted the new size, so a failed call leaves the harness
    // with its old bounds.
    rows_ = rows;
    cols_ = cols;
    // The kernel signals the terminal's foreground group itself; this reaches the program also
    // when it is not in the foreground.
    signal_group(SIGWINCH);
}

// ------------------------------------------------------------------------------------------------
// The screen

void TerminalHarness::check_row(int row) const {
    // Rows and columns count from 1, as on a terminal; cell() subtracts 1 for libvterm.
    if (row < 1 || row > rows_) {
        throw std::out_of_range("row " + std::to_string(row) + " outside 1.." + std::to_string(rows_));
    }
}

void TerminalHarness::check_cell(int row, int col) const {
    check_row(row);
    if (col < 1 || col > cols_) {
        throw std::out_of_range("column " + std::to_string(col) + " outside 1.." +
                                std::to_string(cols_));
    }
}

Cell TerminalHarness::cell(int row, int col) const {
    check_cell(row, col);
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
    Cell result;
    result.width = raw.width;
    // libvterm marks the column behind a double-width character this way. Empty text and width 0
    // keep the character from appearing twice in row_text.
    if (raw.chars[0] == static_cast<uint32_t>(-1)) {
        // The right half of a wide character.
        result.code_point = 0;
        result.text.clear();
        result.width = 0;
    } else if (raw.chars[0] != 0) {
        result.code_point = raw.chars[0];
        result.text.clear();
        // A cell may hold a base character followed by combining ones; together they form the
        // cell's text.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
            append_utf8(result.text, raw.chars[i]);
        }
    }
    result.bold = raw.attrs.bold;
    result.underline = raw.attrs.underline != 0;
    result.blink = raw.attrs.blink;
    result.reverse = raw.attrs.reverse;
    result.fg = EmulatorCallbacks::pc_color(screen_, raw.fg, true);
    result.bg = EmulatorCallbacks::pc_color(screen_, raw.bg, false);
    // The reverse flag stays set, so a reader of the cell must not swap the colours a second time.
    if (result.reverse) std::swap(result.fg, result.bg);  // the colours as shown
    return result;
}

std::string TerminalHarness::row_text(int row) const {
    check_row(row);
    std::string text;
    // Cells can give several bytes or none, so an offset in this text is not a column; find_text
    // keeps a map for that.
    for (int col = 1; col <= cols_; ++col) text += cell(row, col).text;
    return text;
}

std::string TerminalHarness::row_text_trimmed(int row) const { return rtrim(row_text(row)); }

// Rows are joined by newlines, with none at the end. Blank rows stay as empty lines, so line
// numbers match screen rows.
std::string TerminalHarness::screen_text() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
        if (row > 1) text += '\n';
        text += row_text_trimmed(row);
    }
    return text;
}

std::string TerminalHarness::screen_dump() const {
    std::ostringstream out;
    Position at = cursor();
    out << "cursor at row " << at.row << ", column " << at.col
        << (cursor_visible_ ? " (visible)" : " (hidden)") << "\n";
    for (int row = 1; row <= rows_; ++row) {
        out << (row < 10 ? " " : "") << row << "|" << row_text_trimmed(row) << "\n";
    }
    return out.str();
}

// Looks within single rows from the top, so a text that wraps onto the next row is not found.
std::optional<Position> TerminalHarness::find_text(std::string_view substring) const {
    for (int row = 1; row <= rows_; ++row) {
        std::string text;
        std::vector<int> column_of_byte;
        for (int col = 1; col <= cols_; ++col) {
            std::string piece = cell(row, col).text;
            text += piece;
            // Notes the column for each byte: for "éx" the map is 1, 1, 2, so a match at byte 2 is
            // reported as column 2.
            column_of_byte.insert(column_of_byte.end(), piece.size(), col);
        }
        auto at = text.find(substring);
        if (at != std::string::npos) {
            return Position{row, at < column_of_byte.size() ? column_of_byte[at] : cols_};
        }
    }
    return std::nullopt;
}

Position TerminalHarness::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return Position{pos.row + 1, pos.col + 1};
}

ScreenSnapshot TerminalHarness::snapshot() const {
    ScreenSnapshot shot;
    shot.rows = rows_;
    shot.cols = cols_;
    // Cells are stored row by row: with 80 columns, row 2, column 1 is at index 80.
    shot.cells.reserve(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) shot.cells.push_back(cell(row, col));
    }
    shot.cursor = cursor();
    shot.cursor_visible = cursor_visible_;
    return shot;
}

std::string TerminalHarness::raw_output_since(std::size_t offset) const {
    // substr throws for an offset past the end, so that case gives an empty string as well.
    return offset >= raw_output_.size() ? std::string{} : raw_output_.substr(offset);
}

termios TerminalHarness::current_termios() const {
    termios modes{};
    // The modes belong to the terminal, not to a descriptor, so the test's own slave shows what
    // the program set, even after it has ended.
    if (::tcgetattr(slave_fd_, &modes) < 0) throw_errno("tcgetattr");
    return modes;
}

}  // namespace zandrel::e2e
