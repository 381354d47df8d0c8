# The timing pieces the whole-command logging benchmarks share; sourced, not run.

# Microseconds since the epoch.
now() { echo "${EPOCHREALTIME/./}"; }

# Microseconds of one run of the command given.
timed() {
  local start
  start=$(now)
  "$@"
  echo $(($(now) - start))
}

# "min median max" of the numbers on standard input, each printed with FORMAT (default %s) and
# joined by SEPARATOR (default a blank).
spread() {
  sort -g | awk -v f="${1:-%s}" -v s="${2:- }" '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf f s f s f "\n", v[1], m, v[NR] }'
}

# A redirected input of N values on the data entry screen, from -8192 up, all of them different up
# to 16384 records and round again beyond; the input then ends, which ends the run with status 1.
values_input() { awk -v n="$2" 'BEGIN { print "d"; for (i = 0; i < n; ++i) print i % 16384 - 8192 }' >"$1"; }
