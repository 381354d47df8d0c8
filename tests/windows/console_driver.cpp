// Drives zandrel.exe in the console it shares with this program: starts it, types key events into
// the console's input with WriteConsoleInputW, reads the cells back with ReadConsoleOutputW and
// checks what the screen, RESULTS.TXT and the console after the end show. One scenario a run:
//   console_driver <zandrel.exe> <scenario> <log file>
// Scenarios: menu, conversion, line_editor, break, pause, delete, farewell, output_redirected,
// resize, small_window, editor, failing_command, notepad, unwritable, read_only_folder, held_open,
// system_editor.
// (Ctrl+Break cannot be sent here: wine's GenerateConsoleCtrlEvent fails on a console backed by a
// terminal.)
// Exit code 0 when every check held; what failed is in the log (the console itself is the screen
// under test).
#include <windows.h>

#include "../e2e/support/screen_texts.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr WORD YELLOW = 14;
constexpr WORD LIGHT_GREY = 7;

std::FILE* log_file = nullptr;
int failures = 0;

void fail(const std::string& what) {
    ++failures;
    std::fprintf(log_file, "FAILED: %s\n", what.c_str());
    std::fflush(log_file);
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class SharedConsole {
public:
    SharedConsole()
        : input_(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr)),
          output_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {}

    bool usable() const {
        DWORD mode = 0;
        return GetConsoleMode(input_, &mode) && GetConsoleMode(output_, &mode);
    }
    HANDLE input() const { return input_; }
    HANDLE output() const { return output_; }

    // The program draws at the top left of the window.
    SMALL_RECT window() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(output_, &info);
        return info.srWindow;
    }

    std::vector<CHAR_INFO> cells() const {
        std::vector<CHAR_INFO> grid(COLUMNS * ROWS);
        const SMALL_RECT window_now = window();
        SMALL_RECT region{window_now.Left, window_now.Top, static_cast<SHORT>(window_now.Left + COLUMNS - 1),
                          static_cast<SHORT>(window_now.Top + ROWS - 1)};
        ReadConsoleOutputW(output_, grid.data(), COORD{COLUMNS, ROWS}, COORD{0, 0}, &region);
        return grid;
    }
    std::wstring row(int index) const {
        const std::vector<CHAR_INFO> grid = cells();
        std::wstring text;
        for (int column = 0; column < COLUMNS; ++column) text += grid[index * COLUMNS + column].Char.UnicodeChar;
        while (!text.empty() && (text.back() == L' ' || text.back() == L'\0')) text.pop_back();
        return text;
    }
    WORD attribute(int row_index, int column) const { return cells()[row_index * COLUMNS + column].Attributes; }

    void key(WORD virtual_key, wchar_t typed, DWORD control = 0) {
        INPUT_RECORD records[2]{};
        for (int i = 0; i < 2; ++i) {
            records[i].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
            event.bKeyDown = i == 0;
            event.wRepeatCount = 1;
            event.wVirtualKeyCode = virtual_key;
            event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
            event.uChar.UnicodeChar = typed;
            event.dwControlKeyState = control;
        }
        DWORD written = 0;
        WriteConsoleInputW(input_, records, 2, &written);
        std::this_thread::sleep_for(5ms);
    }
    void type(const std::string& text) {
        for (char c : text) {
            if (c == '\r') {
                key(VK_RETURN, L'\r');
                continue;
            }
            const SHORT scan = VkKeyScanW(static_cast<wchar_t>(c));
            const DWORD shift = (scan >> 8) & 1 ? SHIFT_PRESSED : 0;
            key(static_cast<WORD>(scan & 0xFF), static_cast<wchar_t>(c), shift);
        }
    }

private:
    HANDLE input_;
    HANDLE output_;
};

SharedConsole* console = nullptr;

bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds patience = 10s) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// Waits until `row` reads `text` (trailing blanks aside), and records a failure if it never does.
bool expect_row(int row, const std::wstring& text, std::chrono::milliseconds patience = 10s) {
    if (wait_for([&] { return console->row(row) == text; }, patience)) return true;
    fail("row " + std::to_string(row + 1) + " reads \"" + narrow(console->row(row)) + "\", expected \"" +
         narrow(text) + "\"");
    return false;
}

// Waits until the cell shows `attribute`, and records a failure if it never does.
void expect_attribute(int row, int column, WORD attribute) {
    WORD seen = 0;
    if (!wait_for([&] {
            seen = console->attribute(row, column) & 0xFF;
            return seen == attribute;
        }))
        fail("row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + " has attribute " +
             std::to_string(seen) + ", expected " + std::to_string(attribute));
}

struct Child {
    PROCESS_INFORMATION process{};
    bool started = false;
};

// `standard_output`: a file for the program's standard output, or none (the console's).
Child start(const std::wstring& program, HANDLE standard_output = nullptr) {
    Child child;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (standard_output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = standard_output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring line = L"\"" + program + L"\"";
    child.started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                   &child.process) != 0;
    if (!child.started) fail("zandrel.exe did not start, error " + std::to_string(GetLastError()));
    return child;
}

// The exit code of a program that Ctrl+C ended (STATUS_CONTROL_C_EXIT).
constexpr DWORD BREAK_EXIT_CODE = 0xC000013A;

void expect_exit_code(Child& child, DWORD expected, std::chrono::milliseconds patience = 30s) {
    if (!child.started) return;
    if (WaitForSingleObject(child.process.hProcess, static_cast<DWORD>(patience.count())) != WAIT_OBJECT_0) {
        fail("zandrel.exe did not end");
        TerminateProcess(child.process.hProcess, 99);
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(child.process.hProcess, &code);
    if (code != expected) fail("exit code " + std::to_string(code) + ", expected " + std::to_string(expected));
    CloseHandle(child.process.hThread);
    CloseHandle(child.process.hProcess);
}

void expect_exit_zero(Child& child, std::chrono::milliseconds patience = 30s) { expect_exit_code(child, 0, patience); }

std::string file_text(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shared screen texts are ASCII: each byte is its own wide character.
std::wstring wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

const std::wstring MENU_PROMPT = wide(zandrel::e2e::MENU_PROMPT);
const std::wstring VALUE_PROMPT = wide(zandrel::e2e::VALUE_PROMPT);

// The menu's fourteen rows, the rule in box-drawing lines, the hot-key letters in yellow.
void check_main_menu() {
    expect_row(14, MENU_PROMPT.substr(0, MENU_PROMPT.size() - 1));
    expect_row(0, L"Zandrel v1.0");
    expect_row(1, std::wstring(20, L'\x2500'));
    expect_row(4, L"Calculate [D]ata Entry MSB # and [D]ata Entry LSB # (using Actual NRPN Value)");
    expect_row(12, L"[Q]uit");
    expect_attribute(4, 11, YELLOW);
    expect_attribute(4, 10, LIGHT_GREY);
    expect_attribute(12, 1, YELLOW);
    expect_attribute(12, 2, LIGHT_GREY);
}

// What the console has after the program: the user's input mode and a visible cursor.
struct ConsoleState {
    DWORD input_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    friend bool operator==(const ConsoleState& a, const ConsoleState& b) {
        const SMALL_RECT& w = a.buffer.srWindow;
        const SMALL_RECT& v = b.buffer.srWindow;
        return a.input_mode == b.input_mode && a.cursor.bVisible == b.cursor.bVisible &&
               a.cursor.dwSize == b.cursor.dwSize && a.buffer.dwSize.X == b.buffer.dwSize.X &&
               a.buffer.dwSize.Y == b.buffer.dwSize.Y && w.Right - w.Left == v.Right - v.Left &&
               w.Bottom - w.Top == v.Bottom - v.Top && a.buffer.wAttributes == b.buffer.wAttributes;
    }
};

ConsoleState console_state() {
    ConsoleState state;
    GetConsoleMode(console->input(), &state.input_mode);
    GetConsoleCursorInfo(console->output(), &state.cursor);
    GetConsoleScreenBufferInfo(console->output(), &state.buffer);
    return state;
}

void expect_restored(const ConsoleState& before) {
    const ConsoleState after = console_state();
    if (!(after == before))
        fail("console not restored: input mode " + std::to_string(after.input_mode) + " (was " +
             std::to_string(before.input_mode) + "), cursor visible " + std::to_string(after.cursor.bVisible) +
             " size " + std::to_string(after.cursor.dwSize) + ", buffer " + std::to_string(after.buffer.dwSize.X) + "x" +
             std::to_string(after.buffer.dwSize.Y) + " (was " + std::to_string(before.buffer.dwSize.X) + "x" +
             std::to_string(before.buffer.dwSize.Y) + "), window rows " +
             std::to_string(after.buffer.srWindow.Bottom - after.buffer.srWindow.Top + 1) + " (was " +
             std::to_string(before.buffer.srWindow.Bottom - before.buffer.srWindow.Top + 1) + ")");
}

void quit_from_menu() { console->type("q\r"); }

void scenario_menu(Child& child) {
    check_main_menu();
    console->type("x\r");  // any other reply redraws the menu
    expect_row(14, MENU_PROMPT.substr(0, MENU_PROMPT.size() - 1));
    quit_from_menu();
    expect_exit_zero(child);
}

void scenario_conversion(Child& child) {
    check_main_menu();
    console->type("d\r");
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->type("100\r");
    expect_row(0, VALUE_PROMPT + L"100");
    expect_row(2, L"Actual NRPN Value = 100");
    expect_row(3, L"Data Entry MSB # = 64");
    expect_row(4, L"Data Entry LSB # = 100");
    console->type(".1\r");
    check_main_menu();
    quit_from_menu();
    expect_exit_zero(child);
    // The program has ended: the file is as it left it.
    const std::string record = "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";
    if (file_text("RESULTS.TXT") != record) fail("RESULTS.TXT holds \"" + file_text("RESULTS.TXT") + "\"");
}

// Typing over, Home, Del, End, Left, Ins (half-block cursor), Ctrl+Left, Enter in mid-entry.
void scenario_line_editor(Child& child) {
    check_main_menu();
    console->type("d\r");
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->type("1234");
    console->key(VK_HOME, 0, ENHANCED_KEY);
    console->key(VK_DELETE, 0, ENHANCED_KEY);
    expect_row(0, VALUE_PROMPT + L"234");
    console->key(VK_END, 0, ENHANCED_KEY);
    console->key(VK_LEFT, 0, ENHANCED_KEY);
    console->key(VK_INSERT, 0, ENHANCED_KEY);
    console->type("9");
    expect_row(0, VALUE_PROMPT + L"2394");
    CONSOLE_CURSOR_INFO cursor{};
    if (!wait_for([&] { return GetConsoleCursorInfo(console->output(), &cursor) && cursor.bVisible && cursor.dwSize == 50; }))
        fail("insert mode shows cursor size " + std::to_string(cursor.dwSize) + ", visible " + std::to_string(cursor.bVisible));
    console->key(VK_LEFT, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED);  // Ctrl+Left: the start of the word
    console->type("+");  // insert mode went off with the move: the 2 is typed over
    expect_row(0, VALUE_PROMPT + L"+394");
    console->key(VK_HOME, 0, ENHANCED_KEY);
    console->key(VK_INSERT, 0, ENHANCED_KEY);
    console->type("-2");
    console->key(VK_DELETE, 0, ENHANCED_KEY);
    expect_row(0, VALUE_PROMPT + L"-2394");
    console->key(VK_LEFT, 0, ENHANCED_KEY);  // leaves insert mode; Enter takes the whole entry
    console->type("\r");
    expect_row(2, L"Actual NRPN Value =-2394");
    expect_row(3, L"Data Entry MSB # = 45");
    expect_row(4, L"Data Entry LSB # = 38");
    console->type(".1\r");
    check_main_menu();
    quit_from_menu();
    expect_exit_zero(child);
}

// Ctrl+C in an entry: "*Break*" at the cursor, the end-of-program notice, a key, the end with the
// console's code for a program that Ctrl+C ended.
void scenario_break(Child& child) {
    check_main_menu();
    console->type("d\r");
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->type("12");
    console->key('C', 3, LEFT_CTRL_PRESSED);
    expect_row(0, VALUE_PROMPT + L"12*Break*");
    expect_row(1, wide(zandrel::e2e::END_NOTICE));
    std::this_thread::sleep_for(500ms);  // the notice empties the type-ahead after a short pause
    console->type("x");
    expect_exit_code(child, BREAK_EXIT_CODE);
}

// One row of the console's buffer (not of the window), trailing blanks aside.
std::wstring buffer_row(SHORT row) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console->output(), &info);
    std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console->output(), text.data(), static_cast<DWORD>(text.size()), COORD{0, row}, &read);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
}

// Thirty lines in the fifteen colours, twice over, then the end with the console given back and
// the cursor on the row right below the last line, as a line end left it.
void scenario_farewell(Child& child) {
    check_main_menu();
    quit_from_menu();
    for (int colour = 1; colour <= 15; ++colour) {
        expect_row(7 + colour, L"DOS RULES!!!", 30s);
        expect_attribute(7 + colour, 0, static_cast<WORD>(colour));
    }
    expect_exit_zero(child, 60s);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console->output(), &info);
    const SHORT row = info.dwCursorPosition.Y;
    if (info.dwCursorPosition.X != 0 || row == 0 || !buffer_row(row).empty() ||
        buffer_row(static_cast<SHORT>(row - 1)).find(L"DOS RULES!!!") == std::wstring::npos)
        fail("after the end the cursor is at column " + std::to_string(info.dwCursorPosition.X + 1) + " of a row after \"" +
             narrow(buffer_row(static_cast<SHORT>(row - 1))) + "\", not right below the farewell's last line");
}

void resize_buffer(SHORT columns, SHORT rows) {
    if (!SetConsoleScreenBufferSize(console->output(), COORD{columns, rows}))
        fail("the buffer could not be made " + std::to_string(columns) + "x" + std::to_string(rows) + ", error " +
             std::to_string(GetLastError()));
}

void move_window(SHORT left, SHORT top, SHORT columns, SHORT rows) {
    const SMALL_RECT window{left, top, static_cast<SHORT>(left + columns - 1), static_cast<SHORT>(top + rows - 1)};
    if (!SetConsoleWindowInfo(console->output(), TRUE, &window))
        fail("the window could not be made " + std::to_string(columns) + "x" + std::to_string(rows) + ", error " +
             std::to_string(GetLastError()));
}

// A window smaller than 80x25 shows the notice instead of the screen, and keys do nothing while
// it stands; once the window is large enough again, the menu is drawn whole at the window's top
// left, wherever the window now is, with nothing typed meanwhile in its prompt.
void scenario_small_window(Child& child) {
    check_main_menu();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console->output(), &info);
    const SHORT rows = std::max<SHORT>(info.dwSize.Y, ROWS);
    move_window(0, 0, 70, 20);
    resize_buffer(70, 20);
    expect_row(0, L"Zandrel needs a terminal of at least 80x25; this one is 70x20.");
    for (int row = 1; row < 20; ++row) expect_row(row, L"");
    console->type("q\r");  // would start the farewell
    console->type("d");
    std::this_thread::sleep_for(500ms);
    expect_row(0, L"Zandrel needs a terminal of at least 80x25; this one is 70x20.");
    // Larger again, with the window lower down in a taller buffer; the last change of the buffer
    // is what the program hears of.
    resize_buffer(80, static_cast<SHORT>(rows + 10));
    move_window(0, 6, COLUMNS, ROWS);
    resize_buffer(81, static_cast<SHORT>(rows + 10));
    if (console->window().Top != 6) fail("the window's top is row " + std::to_string(console->window().Top + 1));
    check_main_menu();
    expect_row(14, MENU_PROMPT.substr(0, MENU_PROMPT.size() - 1));  // nothing typed meanwhile
    console->type("d\r");
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->type(".1\r");
    check_main_menu();
    quit_from_menu();
    expect_exit_zero(child, 60s);
}

// M and H through the EDIT.COM the program supplies (the system has none): the editor named by
// VISUAL (EDITOR loses to it) records each file it is asked to open, and the menu comes back.
void scenario_editor(Child& child) {
    check_main_menu();
    console->type("r\r");
    expect_row(9, L"Select option [M,W,R]?");
    console->type("m\r");
    const std::string results = "\"RESULTS.TXT\"\r\n";
    if (!wait_for([&] { return file_text("opened.txt") == results && console->row(14) == L"Select option [D,A,R,H,Q]?"; }))
        fail("M: the editor was asked to open \"" + file_text("opened.txt") + "\"");
    check_main_menu();
    console->type("h\r");
    // The help file beside the program, by its full path, in the quotes EDIT.COM gives every file.
    std::vector<wchar_t> image(32768);
    auto length = static_cast<DWORD>(image.size());
    QueryFullProcessImageNameW(child.process.hProcess, 0, image.data(), &length);
    const std::wstring program(image.data(), length);
    const std::string help = "\"" + narrow(program.substr(0, program.find_last_of(L'\\') + 1)) + "ZANDREL.TXT\"";
    const auto opened_help = [&] {
        const std::string opened = file_text("opened.txt");
        return opened.size() > results.size() && _stricmp(opened.substr(results.size()).c_str(), (help + "\r\n").c_str()) == 0;
    };
    if (!wait_for([&] { return opened_help() && console->row(14) == L"Select option [D,A,R,H,Q]?"; }))
        fail("H: the editor was asked to open \"" + file_text("opened.txt").substr(results.size()) + "\", expected " +
             help);
    check_main_menu();
    quit_from_menu();
    expect_exit_zero(child, 60s);
}

// The first row at or below `from` that holds `text`, or -1.
int row_holding(const std::wstring& text, int from = 0) {
    for (int row = from; row < ROWS; ++row) {
        if (console->row(row).find(text) != std::wstring::npos) return row;
    }
    return -1;
}

std::string screen_text() {
    std::string text;
    for (int row = 0; row < ROWS; ++row) text += "\n  |" + narrow(console->row(row));
    return text;
}

// A key ends the wait at the failed command's notice: the main menu on a cleared screen.
void expect_menu_after_key() {
    console->type("x");
    check_main_menu();
    for (int row = 15; row < ROWS; ++row) expect_row(row, L"");
}

// M when the editor's command fails: VISUAL names a program that does not exist, the interpreter
// that the supplied EDIT.COM starts says so and EDIT.COM passes its status on. The message, and
// "Press any key to continue..." below it, stay on the screen until a key is pressed.
void scenario_failing_command(Child& child) {
    check_main_menu();
    console->type("r\r");
    expect_row(9, L"Select option [M,W,R]?");
    console->type("m\r");
    const auto readable = [] {
        const int message = row_holding(L"'no-such-editor.exe");
        return message >= 0 && console->row(message).find(L"recogni") != std::wstring::npos &&
               row_holding(wide(zandrel::e2e::PRESS_ANY_KEY), message + 1) > message;
    };
    if (!wait_for(readable)) fail("no message of the failed command above the notice; the screen:" + screen_text());
    std::this_thread::sleep_for(500ms);  // no key yet: the program still waits
    if (!readable()) fail("the message went before any key; the screen:" + screen_text());
    expect_menu_after_key();
    quit_from_menu();
    expect_exit_zero(child);
}

// W: the notice to come back with Alt+Tab, a key, then NOTEPAD.EXE RESULTS.TXT through the
// interpreter. Wine with no display cannot show a window: its Notepad ends at once with status
// 1, so the failure's "Press any key to continue..." follows below the notice until a key.
void scenario_notepad(Child& child) {
    check_main_menu();
    console->type("r\r");
    expect_row(9, L"Select option [M,W,R]?");
    console->type("w\r");
    const std::wstring press_any_key = wide(zandrel::e2e::PRESS_ANY_KEY);
    int notice = -1;
    if (!wait_for([&] {
            notice = row_holding(L"Press ALT+TAB to return to the Zandrel after viewing the results file");
            return notice >= 0 && console->row(notice + 1) == L"in Windows Notepad." &&
                   console->row(notice + 3) == press_any_key;
        }))
        fail("no Alt+Tab notice; the screen:" + screen_text());
    console->type("x");
    const auto failure_notice = [&] { return notice >= 0 && row_holding(press_any_key, notice + 4) > notice + 3; };
    if (!wait_for(failure_notice)) fail("no notice after Notepad's failure; the screen:" + screen_text());
    std::this_thread::sleep_for(500ms);  // no key yet: the program still waits
    if (!failure_notice()) fail("the failure's notice went before any key; the screen:" + screen_text());
    expect_menu_after_key();
    quit_from_menu();
    expect_exit_zero(child);
}

constexpr int BOTTOM_ROW = ROWS - 1;

// A record that cannot be written: the screen starts again with its prompt on row 1, and the
// bottom row says why until the next key, which is typed as ever. The run ends with status 1.
void expect_lost_record_notice(Child& child, const std::wstring& notice, std::chrono::milliseconds patience) {
    check_main_menu();
    console->type("d\r");
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->type("100\r");
    expect_row(BOTTOM_ROW, notice, patience);
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->type(".");
    expect_row(0, VALUE_PROMPT + L".");
    expect_row(BOTTOM_ROW, L"");
    console->type("1\r");
    check_main_menu();
    quit_from_menu();
    expect_exit_code(child, 1, 60s);
}

// A folder the program cannot write in: here a folder named RESULTS.TXT, which no opening of
// the file gets past, as a standard user meets in the folder the program is installed in.
void scenario_unwritable(Child& child) {
    expect_lost_record_notice(child, L"RESULTS.TXT could not be written: Path/File access error", 10s);
}

// A folder the program truly cannot write in (read_only_folder.sh mounts it read-only): the same
// notice: the system refuses to create the file as it refuses a folder in its way.
void scenario_read_only_folder(Child& child) {
    expect_lost_record_notice(child, L"RESULTS.TXT could not be written: Path/File access error", 10s);
    if (GetFileAttributesW(L"RESULTS.TXT") != INVALID_FILE_ATTRIBUTES) fail("RESULTS.TXT was made");
}

// Another program holds RESULTS.TXT open without sharing it for longer than the program waits.
void scenario_held_open(Child& child, HANDLE held) {
    expect_lost_record_notice(child, L"RESULTS.TXT could not be written: it may be open in another program", 15s);
    CloseHandle(held);
    if (!file_text("RESULTS.TXT").empty()) fail("RESULTS.TXT holds \"" + file_text("RESULTS.TXT") + "\"");
}

// M with neither VISUAL nor EDITOR: the supplied EDIT.COM opens the file in the system's editor
// for text files and waits for it, passing its status on. Wine with no display cannot show a
// window: its Notepad ends at once with status 1, so the failure's notice stands until a key,
// where an EDIT.COM that did not wait would have given the menu back at once.
void scenario_system_editor(Child& child) {
    check_main_menu();
    console->type("r\r");
    expect_row(9, L"Select option [M,W,R]?");
    console->type("m\r");
    const std::wstring press_any_key = wide(zandrel::e2e::PRESS_ANY_KEY);
    if (!wait_for([&] { return row_holding(press_any_key, 10) >= 10; }))
        fail("no notice of the editor's status; the screen:" + screen_text());
    std::this_thread::sleep_for(500ms);  // no key yet: the program still waits
    if (row_holding(press_any_key, 10) < 10) fail("the notice went before any key; the screen:" + screen_text());
    expect_menu_after_key();
    quit_from_menu();
    expect_exit_zero(child);
}

// Ctrl+Num Lock pauses; the next key ends the pause and is swallowed, Shift alone does not.
void scenario_pause(Child& child) {
    check_main_menu();
    console->type("d\r");
    expect_row(0, VALUE_PROMPT.substr(0, VALUE_PROMPT.size() - 1));
    console->key(VK_NUMLOCK, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED);
    console->key(VK_SHIFT, 0, SHIFT_PRESSED);
    console->type("5");  // ends the pause, swallowed
    console->type("7\r");
    expect_row(0, VALUE_PROMPT + L"7");
    expect_row(2, L"Actual NRPN Value = 7");
    console->type(".1\r");
    check_main_menu();
    quit_from_menu();
    expect_exit_zero(child);
}

// F: the interpreter named by COMSPEC (cmd.exe) asks its own question in the console the program
// lends it; the answer deletes the file; the program writes below the command's output, waits
// for a key and draws the menu again.
void scenario_delete(Child& child) {
    check_main_menu();
    console->type("d\r100\r.1\r");
    check_main_menu();
    if (!wait_for([] { return !file_text("RESULTS.TXT").empty(); })) fail("no record to delete");
    console->type("f\r");
    if (!wait_for([] {
            for (int row = 0; row < ROWS; ++row) {
                if (console->row(row).find(L"RESULTS.TXT") != std::wstring::npos) return true;
            }
            return false;
        }))
        fail("the deletion question never showed");
    console->type("y\r");
    // The notice below the command's output and the file gone, together.
    int notice_row = -1;
    const bool deleted = wait_for([&] {
        for (int row = 0; row < ROWS; ++row) {
            if (console->row(row) == wide(zandrel::e2e::PRESS_ANY_KEY)) notice_row = row;
        }
        return notice_row >= 0 && GetFileAttributesW(L"RESULTS.TXT") == INVALID_FILE_ATTRIBUTES;
    });
    if (notice_row < 0) fail("no \"Press any key to continue...\" after the command");
    if (!deleted && GetFileAttributesW(L"RESULTS.TXT") != INVALID_FILE_ATTRIBUTES) fail("RESULTS.TXT is still there");
    console->type("x");
    check_main_menu();
    for (int row = 15; row < ROWS; ++row) expect_row(row, L"");  // the cleared screen has no trace of the command
    quit_from_menu();
    expect_exit_zero(child);
}

// A change of the console's size is reported to the program, whose next frame repaints every
// cell: what another program scribbled over the menu is gone.
void scenario_resize(Child& child) {
    check_main_menu();
    const SMALL_RECT window_now = console->window();
    DWORD written = 0;
    const std::wstring scribble = L"scribbled over";
    WriteConsoleOutputCharacterW(console->output(), scribble.c_str(), static_cast<DWORD>(scribble.size()),
                                 COORD{window_now.Left, window_now.Top}, &written);
    expect_row(0, L"scribbled over");
    std::this_thread::sleep_for(300ms);  // frames meanwhile send only what changed in the model
    if (console->row(0) != L"scribbled over") fail("row 1 was repainted before any resize");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console->output(), &info);
    if (!SetConsoleScreenBufferSize(console->output(), COORD{info.dwSize.X, static_cast<SHORT>(info.dwSize.Y + 5)}))
        fail("the console's buffer could not be resized, error " + std::to_string(GetLastError()));
    expect_row(0, L"Zandrel v1.0");
    check_main_menu();
    quit_from_menu();
    expect_exit_zero(child);
}

// Standard output to a file, the keyboard the console's: the menu is drawn on the console
// (CONOUT$), the prompt and the accepted entry go to the file.
void scenario_output_redirected(Child& child) {
    expect_row(0, L"Zandrel v1.0");
    expect_row(12, L"[Q]uit");
    expect_row(14, L"");  // the prompt is not on the screen
    console->type("q");
    expect_row(14, L"q");  // what is typed at the keyboard is shown while it is edited
    console->type("\r");
    expect_exit_zero(child);
    if (file_text("output") != "Select option [D,A,R,H,Q]? q") fail("standard output holds \"" + file_text("output") + "\"");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    log_file = _wfopen(argv[3], L"w");
    if (!log_file) return 2;
    SharedConsole shared;
    console = &shared;
    if (!shared.usable()) {
        fail("no console to share (run under a terminal)");
        return 1;
    }
    // The break belongs to the program under test, not to this driver.
    SetConsoleCtrlHandler(nullptr, TRUE);
    const ConsoleState before = console_state();
    const std::wstring scenario = argv[2];
    HANDLE output_file = nullptr;
    if (scenario == L"output_redirected") {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        output_file = CreateFileW(L"output", GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    }
    if (scenario == L"editor") {
        // A console "editor" that records the file it is given, as the interpreter passes it.
        std::ofstream("record_editor.cmd", std::ios::binary) << "@>>opened.txt echo %1\r\n";
        SetEnvironmentVariableW(L"VISUAL", L"record_editor.cmd");
        SetEnvironmentVariableW(L"EDITOR", L"no-such-editor.exe");
        // COMSPEC in double quotes, as some installers write it: both programs take it without.
        std::vector<wchar_t> comspec(32768);
        const DWORD length = GetEnvironmentVariableW(L"COMSPEC", comspec.data(), static_cast<DWORD>(comspec.size()));
        SetEnvironmentVariableW(L"COMSPEC", (L"\"" + std::wstring(comspec.data(), length) + L"\"").c_str());
    }
    // An editor that is not there: the command M runs fails.
    if (scenario == L"failing_command") SetEnvironmentVariableW(L"VISUAL", L"no-such-editor.exe");
    if (scenario == L"unwritable") CreateDirectoryW(L"RESULTS.TXT", nullptr);
    if (scenario == L"system_editor") {
        SetEnvironmentVariableW(L"VISUAL", nullptr);
        SetEnvironmentVariableW(L"EDITOR", nullptr);
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (scenario == L"held_open")
        held = CreateFileW(L"RESULTS.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Child child = start(argv[1], output_file);
    if (output_file) CloseHandle(output_file);
    if (child.started) {
        if (scenario == L"menu") scenario_menu(child);
        else if (scenario == L"conversion") scenario_conversion(child);
        else if (scenario == L"line_editor") scenario_line_editor(child);
        else if (scenario == L"break") scenario_break(child);
        else if (scenario == L"farewell") scenario_farewell(child);
        else if (scenario == L"pause") scenario_pause(child);
        else if (scenario == L"delete") scenario_delete(child);
        else if (scenario == L"output_redirected") scenario_output_redirected(child);
        else if (scenario == L"resize") scenario_resize(child);
        else if (scenario == L"small_window") scenario_small_window(child);
        else if (scenario == L"editor") scenario_editor(child);
        else if (scenario == L"failing_command") scenario_failing_command(child);
        else if (scenario == L"notepad") scenario_notepad(child);
        else if (scenario == L"unwritable") scenario_unwritable(child);
        else if (scenario == L"held_open") scenario_held_open(child, held);
        else if (scenario == L"system_editor") scenario_system_editor(child);
        else if (scenario == L"read_only_folder") scenario_read_only_folder(child);
        else fail("no scenario " + narrow(scenario));
        expect_restored(before);
    }
    std::fprintf(log_file, "%s: %d failed checks\n", narrow(scenario).c_str(), failures);
    std::fclose(log_file);
    return failures == 0 ? 0 : 1;
}
