// The least work that puts one 77-byte record on the disk: open, write, flush to the disk, close,
// for each record. The yardstick of the logging benchmark (bench/results_log_bench.sh). With
// --program-calls it makes, per record, the system calls the program itself makes and no more
// (open for appending, lock, size, the check that the locked file is still the one of that name,
// the last 128 bytes, write, the same check again, unlock, flush, close): the most any program
// that does that work can reach.
// Given the relative name RESULTS.TXT and started in the program's folder, it walks the same path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The record of the value 100, as the program writes it.
constexpr std::string_view RECORD =
    "Actual NRPN Value = 100 \r\nData Entry MSB # = 64 \r\nData Entry LSB # = 100 \r\n\r\n";

bool least_work(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = ::write(fd, RECORD.data(), RECORD.size()) == static_cast<ssize_t>(RECORD.size()) &&
                         ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && written;
}

// The program's lock, which fails at once when another holds it. Now and then the kernel reports
// the file of this loop alone as locked; that is said on standard error and the lock asked again.
bool lock(int fd) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK) return false;
        std::fprintf(stderr, "record_loop_reference: the lock was busy, asked again\n");
        ::usleep(1000);
    }
    return false;
}

// The opened file is still the one the name leads to.
bool still_named(int fd, const char* path, struct stat& status) {
    struct stat named {};
    return ::fstat(fd, &status) == 0 && status.st_nlink > 0 && ::stat(path, &named) == 0 &&
           named.st_dev == status.st_dev && named.st_ino == status.st_ino;
}

bool program_calls(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    struct stat status {};
    char tail[128];
    bool written = lock(fd) && still_named(fd, path, status);
    if (written) {
        const off_t window = std::min<off_t>(status.st_size, sizeof tail);
        written = ::pread(fd, tail, static_cast<std::size_t>(window), status.st_size - window) == window &&
                  std::memchr(tail, 26, static_cast<std::size_t>(window)) == nullptr &&
                  ::write(fd, RECORD.data(), RECORD.size()) == static_cast<ssize_t>(RECORD.size()) &&
                  still_named(fd, path, status) && ::flock(fd, LOCK_UN) == 0 && ::fdatasync(fd) == 0;
    }
    return ::close(fd) == 0 && written;
}

}  // namespace

// record_loop_reference [--program-calls] RECORDS FILE: appends RECORDS records to FILE, which it
// first removes.
int main(int argc, char** argv) {
    const bool program = argc == 4 && std::string_view(argv[1]) == "--program-calls";
    if (argc != 3 && !program) {
        std::fprintf(stderr, "usage: record_loop_reference [--program-calls] RECORDS FILE\n");
        return 2;
    }
    const long records = std::atol(argv[argc - 2]);
    const char* path = argv[argc - 1];
    ::unlink(path);
    for (long i = 0; i < records; ++i) {
        if (!(program ? program_calls(path) : least_work(path))) {
            std::perror("record_loop_reference");
            return 1;
        }
    }
    return 0;
}
