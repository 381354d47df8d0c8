// The end-of-file mark search and the write-out with its way back, over any system's calls.
#include "platform/record_write_out.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace zandrel {
namespace {

// Reads until `count` bytes are in or the file ends.
int read_fully(OpenFile& file, char* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        std::size_t n = 0;
        if (const int error = file.read_at(buffer + got, count - got, offset + got, n); error != 0)
            return error;
        if (n == 0) break;  // the file got shorter meanwhile: take what is there
        got += n;
    }
    return 0;
}

// Carries on after short writes; a write that makes no progress is a full disk.
int write_fully(OpenFile& file, std::string_view bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = 0;
        if (const int error = file.write_at(bytes.data() + done, bytes.size() - done, offset + done, n);
            error != 0)
            return error;
        if (n == 0) return file.disk_full();
        done += n;
    }
    return 0;
}

// The file as it stood just before the write-out: enough to put it back.
struct Snapshot {
    std::uint64_t size = 0;
    std::string overwritten;  // the old bytes from the write position on, at most the record's length
};

int take_snapshot(OpenFile& file, std::size_t record_size, std::uint64_t position,
                  std::optional<std::uint64_t> size_before, Snapshot& before) {
    if (size_before) {
        before.size = *size_before;
    } else if (const int error = file.file_size(before.size); error != 0) {
        return error;
    }
    const std::uint64_t end = std::min<std::uint64_t>(before.size, position + record_size);
    if (end <= position) return 0;
    before.overwritten.resize(static_cast<std::size_t>(end - position));
    std::size_t got = 0;
    const int error = read_fully(file, before.overwritten.data(), before.overwritten.size(), position, got);
    before.overwritten.resize(got);
    return error;
}

// Best effort: cut off what the failed write added, write back the bytes it overwrote, flush. If
// the disk refuses even that, the error of the write-out is still the one reported.
void put_back(OpenFile& file, const Snapshot& before, std::uint64_t position) {
    file.set_file_size(before.size);
    if (write_fully(file, before.overwritten, position) == 0) file.flush_to_disk();
}

}  // namespace

int find_write_position(OpenFile& file, std::uint64_t size, std::uint64_t& position) {
    const std::uint64_t window = std::min(size, END_MARK_WINDOW);
    const std::uint64_t start = size - window;
    std::array<char, END_MARK_WINDOW> tail{};
    std::size_t got = 0;
    if (const int error = read_fully(file, tail.data(), static_cast<std::size_t>(window), start, got);
        error != 0)
        return error;
    const auto end = tail.begin() + static_cast<std::ptrdiff_t>(got);
    const auto mark = std::find(tail.begin(), end, END_OF_FILE_MARK);
    position = mark == end ? size : start + static_cast<std::uint64_t>(mark - tail.begin());
    return 0;
}

int write_record_out(OpenFile& file, std::string_view record, std::uint64_t position,
                     std::optional<std::uint64_t> size_before) {
    Snapshot before;
    if (const int error = take_snapshot(file, record.size(), position, size_before, before); error != 0)
        return error;
    int error = write_fully(file, record, position);
    if (error == 0) error = file.flush_to_disk();
    if (error != 0) put_back(file, before, position);
    return error;
}

}  // namespace zandrel
