#!/usr/bin/env bash
# Installs what is missing (with the test tools), then checks the code and runs every test: src/
# built with warnings as errors under g++ (as a plain build, without the test libraries) and
# clang++, its formatting and clang-tidy checks; the suite as built, the package built from four
# trees of the last commit and compared, the Windows build's clang-tidy checks, its suite under
# wine and its ZIP built twice and compared, the suite again under AddressSanitizer and UBSan, and each fuzzer for a
# bounded time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${ZANDREL_FUZZ_SECONDS:-20}"

"$root/scripts/install-deps.sh" --test
exec </dev/null  # CI has no standard input; nothing here reads one

section() { printf '\n=== %s ===\n' "$1"; }

section "src with warnings as errors: g++, a plain build that finds no test library"
cmake -S "$root" -B "$root/build/strict-gcc" -DCMAKE_CXX_COMPILER=g++ -DZANDREL_WERROR=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$root/build/strict-gcc" -j"$jobs"
section "src with warnings as errors: clang++, and clang-tidy"
cmake -S "$root" -B "$root/build/strict-clang" -DCMAKE_CXX_COMPILER=clang++ -DZANDREL_WERROR=ON \
  -DZANDREL_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$root/build/strict-clang" -j"$jobs"
find "$root/src" -name '*.cpp' -not -path "$root/src/windows/*" -not -path "$root/src/edit_com/*" -print0 | xargs -0 -P "$jobs" -n 4 clang-tidy -p "$root/build/strict-clang" --quiet 2>/dev/null
section "formatting of src"
find "$root/src" \( -name '*.cpp' -o -name '*.hpp' \) -print0 | xargs -0 clang-format --dry-run --Werror
echo "src is formatted"

section "build"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_TESTS=ON -DZANDREL_BENCH=OFF >/dev/null
cmake --build "$root/build/test" -j"$jobs"
section "tests"
ctest --test-dir "$root/build/test" -j"$jobs" --output-on-failure

section "the package is reproducible: two clones and two release tarballs of the last commit"
ZANDREL_JOBS="$jobs" bash "$root/tests/install/reproducible_package.sh" "$root"

section "Windows build (mingw-w64) and its tests under wine"
# One wine prefix for the whole run, in a folder of its own; no Mono or Gecko installer is asked for.
wine_prefix="$(mktemp -d)"
export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
end_wine() { wineserver -k 2>/dev/null || true; rm -rf "$wine_prefix"; }
trap end_wine EXIT
wineboot -i >/dev/null 2>&1
cmake -S "$root" -B "$root/build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_WERROR=ON -DZANDREL_LINUX_BUILD="$root/build/test" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$root/build/windows" -j"$jobs"
# clang-tidy over the Windows code with the mingw build's compile commands, and the C++ library's
# and the Windows headers' folders that the cross compiler searches (not its own intrinsics).
mingw_headers=()
while read -r folder; do mingw_headers+=("--extra-arg=-isystem$folder"); done < <(
  x86_64-w64-mingw32-g++-posix -xc++ -E -v - </dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list/{/^ /s/^ //p}' | grep '/include/c++')
mingw_headers+=("--extra-arg=-isystem/usr/x86_64-w64-mingw32/include")
find "$root/src/windows" "$root/src/edit_com" -name '*.cpp' -print0 |
  xargs -0 -P "$jobs" -n 4 clang-tidy -p "$root/build/windows" --quiet "${mingw_headers[@]}" 2>/dev/null
# A program that wine fails to start now and then shows no output at all: only such a start is
# tried again, twice at the most; a test that ran and failed fails the run.
windows_report="$root/build/windows/ctest-report.xml"
if ! ctest --test-dir "$root/build/windows" -j"$jobs" --output-on-failure --output-junit "$windows_report"; then
  for try in 2 3; do
    unstarted="$(python3 "$root/scripts/wine_start_failures.py" "$windows_report")"
    echo "wine did not start, try $try: $(paste -sd' ' <<<"$unstarted")"
    pattern="^($(sed 's/[].*^$+?()|[\\]/\\&/g' <<<"$unstarted" | paste -sd'|'))\$"
    ctest --test-dir "$root/build/windows" -j"$jobs" --output-on-failure --output-junit "$windows_report" \
      -R "$pattern" && break
    [ "$try" -lt 3 ] || exit 1
  done
fi
end_wine
trap - EXIT
section "the Windows ZIP is reproducible: two builds of the last commit in two folders"
ZANDREL_JOBS="$jobs" bash "$root/tests/windows/reproducible_zip.sh" "$root"

section "build with sanitizers"
cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=ON -DZANDREL_BENCH=OFF >/dev/null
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
