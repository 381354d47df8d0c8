// The start-up yardstick for zandrel.exe under wine: a plain console program, built as zandrel.exe
// is (self-contained, the same C runtime), that prints one line and ends.
#include <cstdio>

int main() {
    std::puts("hello");
    return 0;
}
