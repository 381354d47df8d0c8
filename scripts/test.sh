#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the suite as built, the suite again
# under AddressSanitizer and UBSan, and each fuzzer for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${ZANDREL_FUZZ_SECONDS:-20}"

"$root/scripts/install-deps.sh"
exec </dev/null  # CI has no standard input; nothing here reads one

section() { printf '\n=== %s ===\n' "$1"; }

section "build"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_BENCH=OFF >/dev/null
cmake --build "$root/build/test" -j"$jobs"
section "tests"
ctest --test-dir "$root/build/test" -j"$jobs" --output-on-failure

section "build with sanitizers"
cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DZANDREL_SANITIZE=ON -DZANDREL_BENCH=OFF >/dev/null
cmake --build "$root/build/sanitize" -j"$jobs"
section "tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" -j"$jobs" --output-on-failure -LE no_sanitize

section "fuzzers (${fuzz_seconds}s each)"
CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_FUZZ=ON \
  -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF >/dev/null
mapfile -t fuzz_targets < <(cmake --build "$root/build/fuzz" --target help | grep -o '[a-z_]*_fuzz' | sort -u)
cmake --build "$root/build/fuzz" -j"$jobs" --target "${fuzz_targets[@]}"
mapfile -t fuzzers < <(find "$root/build/fuzz" -maxdepth 2 -type f -name '*_fuzz' -perm -u+x | sort)
for fuzzer in "${fuzzers[@]}"; do
  echo "fuzzing $(basename "$fuzzer")"
  corpus="$(mktemp -d)"
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
  rm -rf "$corpus"
done
echo "${#fuzzers[@]} fuzzers ran crash-free"
