// Redirected standard input on Windows: CR LF and LF as Enter, the end of the input, and the input
// lent to a child from the first byte no key was made of, from a file and from a pipe.
#include "windows/standard_streams.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace zandrel {
namespace {

using namespace std::chrono_literals;

std::string keys_of(KeySource& keys, int count) {
    std::string typed;
    for (int i = 0; i < count; ++i) {
        const InputEvent event = keys.next_key(1000ms);
        if (event.kind != InputEvent::Kind::Key) return typed + "<" + std::to_string(int(event.kind)) + ">";
        typed += static_cast<char>(event.key.byte);
    }
    return typed;
}

std::string read_rest(HANDLE handle) {
    std::string rest;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) rest.append(buffer, got);
    return rest;
}

class InputFile {
public:
    explicit InputFile(const std::string& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("zandrel-input-" + std::to_string(GetCurrentProcessId()))) {
        std::ofstream(path_, std::ios::binary) << bytes;
        handle_ =
            CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~InputFile() {
        CloseHandle(handle_);
        std::filesystem::remove(path_);
    }
    HANDLE handle() const { return handle_; }

private:
    std::filesystem::path path_;
    HANDLE handle_;
};

TEST(HandleInput, LineEndsAndTheEnd) {
    InputFile file("a\r\nb\nc\r\rd");
    RedirectedKeys keys(std::make_unique<HandleInput>(file.handle()));
    EXPECT_EQ(keys_of(keys, 7), "a\rb\rc\r\r");
    EXPECT_TRUE(keys.key_waiting());
    EXPECT_EQ(keys_of(keys, 2), "d\r") << "the last line, without a line end, is entered";
    EXPECT_EQ(keys.next_key(10ms).kind, InputEvent::Kind::EndOfInput);
}

// The file is read in blocks; lending puts its position back to the first unused byte, past the
// LF of the CR LF that ended the last reply.
TEST(HandleInput, AFileIsLentFromTheFirstUnusedByte) {
    InputFile file("f\r\ny\r\nq\n");
    RedirectedKeys keys(std::make_unique<HandleInput>(file.handle()));
    EXPECT_EQ(keys_of(keys, 2), "f\r");
    keys.lend_input();
    EXPECT_EQ(read_rest(file.handle()), "y\r\nq\n") << "what the child reads";
    keys.take_input_back();
    EXPECT_EQ(keys.next_key(10ms).kind, InputEvent::Kind::EndOfInput) << "the child read it all";
}

TEST(HandleInput, AfterTheChildReadingGoesOnWhereTheChildStopped) {
    InputFile file("f\ny\nq\n");
    RedirectedKeys keys(std::make_unique<HandleInput>(file.handle()));
    EXPECT_EQ(keys_of(keys, 2), "f\r");
    keys.lend_input();
    char answer[2];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file.handle(), answer, 2, &got, nullptr));  // the child takes "y\n"
    keys.take_input_back();
    EXPECT_EQ(keys_of(keys, 2), "q\r");
}

// A pipe is never read ahead: the child finds every byte the program has not taken.
TEST(HandleInput, APipeIsReadNoFurtherThanTheKeysTaken) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const std::string bytes = "f\r\ny\r\n";
    DWORD written = 0;
    WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(write_end);
    RedirectedKeys keys(std::make_unique<HandleInput>(read_end));
    EXPECT_EQ(keys_of(keys, 2), "f\r");
    keys.lend_input();
    EXPECT_EQ(read_rest(read_end), "y\r\n");
    keys.take_input_back();
    EXPECT_EQ(keys.next_key(10ms).kind, InputEvent::Kind::EndOfInput);
    CloseHandle(read_end);
}

// An empty pipe that stays open: a wait ends at its timeout, and a break ends a wait without one.
TEST(HandleInput, AWaitOnAnEmptyPipeEndsAtItsTimeout) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    RedirectedKeys keys(std::make_unique<HandleInput>(read_end));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keys.next_key(100ms).kind, InputEvent::Kind::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    EXPECT_FALSE(keys.key_waiting());
    CloseHandle(write_end);
    EXPECT_EQ(keys.next_key(100ms).kind, InputEvent::Kind::EndOfInput);
    CloseHandle(read_end);
}

// Standard error's lines end as the usage text's do on this system, in CR LF.
TEST(StandardErrorReport, LinesEndInCrLf) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zandrel-errors-" + std::to_string(GetCurrentProcessId()));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    standard_error_report(file, false).line("RESULTS.TXT: could not be written: Disk full");
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(read_rest(file), "zandrel: RESULTS.TXT: could not be written: Disk full\r\n");
    CloseHandle(file);
}

}  // namespace
}  // namespace zandrel
