/* The floor of zandrel --batch --format csv: the least program that reads the same lines,
 * converts each value with the same single-precision steps (value + 8192, / 128, floor for the
 * MSB; the sum rounded to the nearest integer, ties to even, and its remainder by 128 for the
 * LSB) and prints the same CSV rows with printf. It checks nothing: every line is a value. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    FILE* in = argc > 1 ? fopen(argv[1], "rb") : stdin;
    if (!in) return 1;
    char line[256];
    printf("value,msb,lsb,msb_hex,lsb_hex,unsigned\n");
    while (fgets(line, sizeof line, in)) {
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
        const float value = strtof(line, NULL);
        const float sum = value + 8192.0f;
        const int msb = (int)floorf(sum / 128.0f);
        const int lsb = (int)(lrintf(sum) % 128);
        printf("%d,%d,%d,0x%02X,0x%02X,%d\n", (int)value, msb, lsb, msb, lsb, msb * 128 + lsb);
    }
    return ferror(stdout) || fflush(stdout) != 0;
}
