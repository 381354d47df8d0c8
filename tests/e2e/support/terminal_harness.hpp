// Runs a real program in a pseudo-terminal and reads its screen back through libvterm, as a user at
// an 80x25 xterm-256color terminal would see it.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace zandrel::e2e {

using Milliseconds = std::chrono::milliseconds;

// Every wait is bounded; this is the bound when a test names none. Every timeout given to the
// harness is multiplied by $ZANDREL_E2E_TIMEOUT_SCALE (a number, default 1), for slow builds such
// as the sanitizer one; the quiet time of wait_for_screen_stable is not.
inline constexpr Milliseconds DEFAULT_TIMEOUT{5000};
// A wait's predicate is checked after every piece of output and at least this often, so that it
// may look at files (RESULTS.TXT, a stub's log) as well as at the screen.
inline constexpr Milliseconds RECHECK_INTERVAL{10};
Milliseconds scaled_timeout(Milliseconds timeout);

// Where and how the program under test is started.
struct LaunchOptions {
    std::string program;                 // path of the executable (no PATH search)
    std::vector<std::string> args;       // arguments after argv[0]
    // Environment changes on top of the harness's own environment: a value sets the variable,
    // std::nullopt removes it. TERM=xterm-256color and LANG=C.UTF-8 are set and LC_ALL, LC_CTYPE,
    // LINES and COLUMNS are removed unless named here.
    std::map<std::string, std::optional<std::string>> env;
    std::string working_directory;       // empty: the harness's own
    std::optional<std::string> stdin_file;   // read instead of the terminal ("/dev/null" allowed)
    std::optional<std::string> stdout_file;  // created or truncated, written instead of the terminal
    std::optional<std::string> stderr_file;  // likewise for standard error
    int rows = 25;
    int cols = 80;
    // Terminal modes set on the pty before the program starts; default: a fresh pty's.
    std::optional<termios> initial_termios;
};

// How the program ended.
struct ExitStatus {
    bool exited = false;  // ended through exit(); `code` is valid
    int code = -1;
    bool signaled = false;  // killed by a signal; `signal` is valid
    int signal = 0;
};

// 1-based row and column, as the screens are described.
struct Position {
    int row = 0;
    int col = 0;
    bool operator==(const Position&) const = default;
};

// What one screen cell shows. Colours are PC palette indices (0..15) as shown: the terminal's
// default foreground reads as 7 and its default background as 0, reverse video is already applied
// (`reverse` still says so), and bold is not folded into bright (ESC[1;33m stays 6, with `bold`).
// -1 means a colour that has no PC index (a 256-colour index from 16 up, or an RGB colour that is
// not one of the 16).
struct Cell {
    // The first character of the cell; a blank cell reads as U+0020. The right half of a wide
    // character reads as 0 with empty text and width 0.
    char32_t code_point = U' ';
    std::string text = " ";  // the cell's characters in UTF-8 (combining marks included)
    int width = 1;           // 2 for the left half of a wide character
    int fg = 7;
    int bg = 0;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Cell&) const = default;
};

// Everything a user sees at one moment: every cell (row by row), the cursor and whether it shows.
struct ScreenSnapshot {
    int rows = 0;
    int cols = 0;
    std::vector<Cell> cells;
    Position cursor;
    bool cursor_visible = true;
    bool operator==(const ScreenSnapshot&) const = default;
};

// Cursor shapes as DECSCUSR sets them.
enum class CursorShape { Block, Underline, BarLeft };

// The one table from terminal colour numbers to the PC palette: ANSI 0..15 (the 30-37/90-97 and
// 40-47/100-107 colours, and 38;5;n / 48;5;n below 16) to PC 0..15. Returns -1 outside 0..15.
int ansi_to_pc_color(int ansi_index);
// The inverse of ansi_to_pc_color: the ANSI number that shows a PC palette index.
int pc_to_ansi_color(int pc_index);

// Field-by-field equality of the modes that matter to a user (flags, control characters, speeds).
bool termios_equal(const termios& a, const termios& b);
// What changed from `a` to `b` ("c_lflag ... (-ECHO -ICANON)": flags cleared in b; "+": set in b;
// differing control characters), for a readable failure message.
std::string describe_termios_difference(const termios& a, const termios& b);

// The bytes with control characters and non-ASCII bytes written as \e, \r, \n, \xNN, for messages.
std::string printable(std::string_view bytes);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDirectory {
public:
    explicit TempDirectory(std::string_view prefix = "zandrel-e2e");
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;
    void write_file(std::string_view name, std::string_view content) const;
    // Empty when the file does not exist.
    std::string read_file(std::string_view name) const;
    bool exists(std::string_view name) const;

private:
    std::string path_;
};

// One program in one pseudo-terminal. The constructor starts it; the destructor kills its process
// group (if still running) and reaps it. Output is pumped into the emulator only inside the calls
// that wait (wait_*, send, pump, drain), so what the accessors show is the screen as of the last
// of those calls. Terminal queries (cursor position report, device attributes) are answered.
class TerminalHarness {
public:
    // Throws std::runtime_error when the pty cannot be made or the program cannot be started
    // (missing file, not executable, bad working directory, unopenable redirect file).
    explicit TerminalHarness(LaunchOptions options);
    ~TerminalHarness();
    TerminalHarness(const TerminalHarness&) = delete;
    TerminalHarness& operator=(const TerminalHarness&) = delete;

    pid_t pid() const { return pid_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // --- Input -----------------------------------------------------------------------------
    // Types these bytes at the keyboard. Returns false if they could not all be written in time
    // (the program does not read and the pty's input queue is full).
    bool send(std::string_view bytes, Milliseconds timeout = DEFAULT_TIMEOUT);

    // --- Waiting (every wait pumps output into the screen and gives up at its timeout) --------
    using Predicate = std::function<bool(const TerminalHarness&)>;
    // True as soon as the predicate holds: it is checked at once, after every piece of output and
    // every RECHECK_INTERVAL. A test waits this way for everything it then asserts, the screen and
    // the files together: what the accessors show afterwards is the screen the predicate saw.
    bool wait_until(const Predicate& predicate, Milliseconds timeout = DEFAULT_TIMEOUT);
    // Row `row` (1-based) contains `substring`.
    bool wait_for_text(int row, std::string_view substring, Milliseconds timeout = DEFAULT_TIMEOUT);
    // Some row contains `substring`.
    bool wait_for_text_anywhere(std::string_view substring, Milliseconds timeout = DEFAULT_TIMEOUT);
    // True once no output has arrived for `quiet`; false if output kept coming until `timeout`.
    bool wait_for_screen_stable(Milliseconds quiet = Milliseconds{200},
                                Milliseconds timeout = DEFAULT_TIMEOUT);
    // Waits for the program to end and reads all it wrote before that. std::nullopt on timeout
    // (the program keeps running; the destructor will kill it).
    std::optional<ExitStatus> wait_exit(Milliseconds timeout = DEFAULT_TIMEOUT);
    // Pumps output for `duration`, whatever arrives.
    void pump(Milliseconds duration);
    // Pumps what is already readable, without waiting.
    void drain();

    // --- The program ---------------------------------------------------------------------------
    bool running() const { return !exit_status_.has_value(); }
    // Set once the program has been reaped (by a wait that saw it end).
    const std::optional<ExitStatus>& exit_status() const { return exit_status_; }
    // Sends a signal to the program's process group.
    void signal_group(int signal_number);
    // The terminal hangs up, as when its window is closed: the master side is closed and the
    // kernel sends SIGHUP to the program, the session leader. Nothing is read or typed afterwards,
    // and the modes can no longer be read; the waits for the end still work.
    void hang_up();
    // The user resizes the terminal window: the pty's size (TIOCSWINSZ on the master) and the
    // emulator's screen change, and the program's process group gets SIGWINCH. Rows and columns
    // must be positive.
    void resize(int rows, int cols);

    // --- The screen (rows and columns are 1-based; out of range throws std::out_of_range) -------
    // The row's text in UTF-8: every column, trailing blanks kept.
    std::string row_text(int row) const;
    // The same without trailing blanks.
    std::string row_text_trimmed(int row) const;
    Cell cell(int row, int col) const;
    // All rows, trimmed, joined with '\n' (no trailing newline).
    std::string screen_text() const;
    // Rows with their numbers and the cursor, for failure messages.
    std::string screen_dump() const;
    // First occurrence of `substring` in the screen's rows (start of the match), if any.
    std::optional<Position> find_text(std::string_view substring) const;
    Position cursor() const;
    ScreenSnapshot snapshot() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool cursor_blinking() const { return cursor_blink_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    bool alternate_screen() const { return alternate_screen_; }
    int bell_count() const { return bell_count_; }

    // --- Raw bytes -----------------------------------------------------------------------------
    // Everything the program wrote to the terminal, in order.
    const std::string& raw_output() const { return raw_output_; }
    std::size_t bytes_received() const { return raw_output_.size(); }
    // raw_output() from byte `offset` on (use bytes_received() as a mark).
    std::string raw_output_since(std::size_t offset) const;
    // Bytes the emulator sent back as answers to queries.
    std::size_t bytes_answered() const { return bytes_answered_; }

    // --- Terminal modes --------------------------------------------------------------------------
    // The pty's modes just before the program started.
    const termios& termios_at_start() const { return termios_at_start_; }
    // The pty's modes now: read through a slave descriptor that the harness keeps open, so it works
    // while the program runs and after it has ended.
    termios current_termios() const;

private:
    void open_pty(const LaunchOptions& options);
    void start_child(const LaunchOptions& options);
    void set_up_emulator();
    // Pumps until `deadline`, or until `stop` returns true (checked after every read).
    bool pump_until(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& stop);
    // One poll: reads output, writes pending input, notices the end of the program. Returns true
    // if output arrived.
    bool pump_once(Milliseconds wait);
    bool read_output();
    void feed(std::string_view bytes);
    void flush_pending_input();
    void reap_if_ended(bool block);
    void collect_remaining_output(std::chrono::steady_clock::time_point deadline);
    void check_row(int row) const;
    void check_cell(int row, int col) const;

    void release() noexcept;
    void write_fence();

    // The emulator's callbacks (in the .cpp, where libvterm's types are known).
    struct EmulatorCallbacks;
    friend struct EmulatorCallbacks;

    int rows_ = 25;
    int cols_ = 80;
    int master_fd_ = -1;
    int slave_fd_ = -1;   // kept open so the modes can be read after the program ends
    int pidfd_ = -1;      // becomes readable when the program ends (-1: fall back to timed polls)
    pid_t pid_ = -1;
    std::optional<ExitStatus> exit_status_;
    termios termios_at_start_{};

    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    bool cursor_visible_ = true;
    bool cursor_blink_ = true;
    CursorShape cursor_shape_ = CursorShape::Block;
    bool alternate_screen_ = false;
    int bell_count_ = 0;

    std::string raw_output_;
    std::string pending_input_;  // typed bytes and query answers not yet written to the pty
    std::size_t bytes_answered_ = 0;
    // After the program ends, a marker written through the slave shows that all earlier output
    // has been read; bytes that may be the start of the marker wait here.
    std::string fence_;
    std::string fence_holdback_;
    bool fence_written_ = false;
    bool fence_seen_ = false;
    bool master_hung_up_ = false;
};

}  // namespace zandrel::e2e
