#!/usr/bin/env bash
# Two builds of one commit, in two folders of different names and depths, give byte-identical
# .deb files, with no SOURCE_DATE_EPOCH given: the package's times are the commit's.
# Usage: reproducible_package.sh SOURCE_DIR [COMMIT]     (COMMIT: HEAD unless given)
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
commit="$(git -C "$source_dir" rev-parse "${2:-HEAD}")"
jobs="${ZANDREL_JOBS:-8}"
fail() { echo "FAIL: $*"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One build: a clone of the commit, configured, its programs built and packaged.
build_package() {
  local tree="$1"
  git clone -q --no-checkout "$source_dir" "$tree"
  git -C "$tree" checkout -q --detach "$commit"
  env -u SOURCE_DATE_EPOCH cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF >"$tree.log" 2>&1 || { cat "$tree.log"; fail "configure $tree"; }
  cmake --build "$tree/build" -j"$jobs" >>"$tree.log" 2>&1 || { cat "$tree.log"; fail "build $tree"; }
  (cd "$tree/build" && env -u SOURCE_DATE_EPOCH cpack -G DEB) >>"$tree.log" 2>&1 || { cat "$tree.log"; fail "cpack $tree"; }
  find "$tree/build" -maxdepth 1 -name 'zandrel_*.deb'
}
first="$(build_package "$work/one/zandrel")"
second="$(build_package "$work/a-second-folder/deeper/src")"
[ -f "$first" ] && [ -f "$second" ] || fail "no package"

if ! cmp -s "$first" "$second"; then
  echo "the two packages differ:"
  for deb in "$first" "$second"; do
    dir="$deb.contents"
    mkdir -p "$dir"
    dpkg-deb -R "$deb" "$dir"
    (cd "$dir" && find . -type f -exec sha256sum {} + | sort -k 2)
    dpkg-deb -c "$deb"
  done
  fail "not reproducible"
fi
epoch="$(git -C "$source_dir" log -1 --format=%ct "$commit")"
stamp="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')"
dpkg-deb -c "$first" | grep -v -q " $stamp " && fail "a file's time is not the commit's ($stamp)"
sum() { sha256sum <"$1" | cut -c1-64; }
echo "reproducible: two builds of $(git -C "$source_dir" rev-parse --short "$commit") give one package:"
echo "  $(sum "$first")  $first"
echo "  $(sum "$second")  $second"
