// The Windows logging benchmark's yardstick: per record, the calls that putting one 77-byte record
// at the end of the results file needs and no more (CreateFileW, LockFileEx, GetFileSizeEx, ReadFile
// of the last 128 bytes, WriteFile at the end, FlushFileBuffers, CloseHandle): the most any program
// that does that work can reach. Timed against zandrel.exe by bench/windows_record_bench.sh.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The record of the value 100, as the program writes it.
constexpr std::string_view RECORD =
    "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";
constexpr LONGLONG TAIL = 128;

OVERLAPPED at_offset(LONGLONG offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFF'FFFF);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

bool one_record(const wchar_t* path) {
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED from_start{};
    LARGE_INTEGER size{};
    bool written = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                              &from_start) != 0 &&
                   GetFileSizeEx(file, &size) != 0;
    if (written) {
        char tail[TAIL];
        const LONGLONG window = size.QuadPart < TAIL ? size.QuadPart : TAIL;
        DWORD got = 0;
        if (window > 0) {
            OVERLAPPED read_position = at_offset(size.QuadPart - window);
            written = ReadFile(file, tail, static_cast<DWORD>(window), &got, &read_position) != 0 &&
                      got == static_cast<DWORD>(window) && std::memchr(tail, 26, got) == nullptr;
        }
        OVERLAPPED write_position = at_offset(size.QuadPart);
        DWORD put = 0;
        written = written &&
                  WriteFile(file, RECORD.data(), static_cast<DWORD>(RECORD.size()), &put, &write_position) != 0 &&
                  put == RECORD.size() && FlushFileBuffers(file) != 0;
    }
    return CloseHandle(file) != 0 && written;
}

}  // namespace

// windows_record_loop RECORDS FILE: appends RECORDS records to FILE, which it first removes.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_record_loop RECORDS FILE\n");
        return 2;
    }
    const long records = std::wcstol(argv[1], nullptr, 10);
    const wchar_t* path = argv[2];
    DeleteFileW(path);
    for (long i = 0; i < records; ++i) {
        if (!one_record(path)) {
            std::fprintf(stderr, "windows_record_loop: error %lu\n", GetLastError());
            return 1;
        }
    }
    return 0;
}
