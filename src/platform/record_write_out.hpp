// What every results file does alike, whatever calls reach its disk: the search for where a record
// goes, and the write-out that either puts the whole record on the disk or puts the file back as it
// was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zandrel {

// The system's calls on the one open results file. Each returns 0, or the system's number for its
// refusal (an errno value, a Win32 error), which the platform turns into a run-time error.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    virtual int file_size(std::uint64_t& size) = 0;
    // Up to `count` bytes at `offset`; `got` is 0 at the end of the file.
    virtual int read_at(char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) = 0;
    // Up to `count` bytes at `offset`; `written` is 0 when the disk takes nothing more.
    virtual int write_at(const char* bytes, std::size_t count, std::uint64_t offset,
                         std::size_t& written) = 0;
    virtual int set_file_size(std::uint64_t size) = 0;
    // Puts what was written on the disk.
    virtual int flush_to_disk() = 0;
    // The system's number for a disk that takes nothing more.
    virtual int disk_full() const = 0;
};

// The longest record there can be, so that holding one never reallocates.
inline constexpr std::size_t RECORD_CAPACITY = 105;
inline constexpr std::uint64_t END_MARK_WINDOW = 128;
inline constexpr char END_OF_FILE_MARK = 26;

// Where a record goes in a file of `size` bytes: the first byte 26 among the last 128 bytes (the
// whole file, if shorter), else the end. A file that got shorter meanwhile is searched as it is.
int find_write_position(OpenFile& file, std::uint64_t size, std::uint64_t& position);

// Writes `record` at `position` and flushes it to the disk. When that fails, the file is put back
// as it was before (best effort: cut to its size, the overwritten bytes written back, flushed) and
// the failure's number is returned. `size_before` is the file's size where the caller still knows
// it (it holds the lock since it looked); otherwise it is looked up first.
int write_record_out(OpenFile& file, std::string_view record, std::uint64_t position,
                     std::optional<std::uint64_t> size_before);

}  // namespace zandrel
