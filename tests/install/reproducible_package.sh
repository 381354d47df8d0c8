#!/usr/bin/env bash
# One commit gives one package, byte for byte, however it is built: two clones and two release
# tarballs (git archive, unpacked without .git), in folders of different names and depths, each
# built by dpkg-buildpackage -b with no SOURCE_DATE_EPOCH given, give the same .deb and -dbgsym,
# and every file in them carries the date of debian/changelog's last entry.
# Usage: reproducible_package.sh SOURCE_DIR [COMMIT]     (COMMIT: HEAD unless given)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
source_dir="$(cd "$1" && pwd)"
commit="$(git -C "$source_dir" rev-parse "${2:-HEAD}")"
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/package_tree.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
arch="$(dpkg --print-architecture)"

clone() {
  git clone -q --no-checkout "$source_dir" "$1"
  git -C "$1" checkout -q --detach "$commit"
}
archive() {
  mkdir -p "$1"
  git -C "$source_dir" archive --format=tar "$commit" | tar -xf - -C "$1"
}
trees=("$work/one/zandrel" "$work/a-second-folder/deeper/src" "$work/tarball/zandrel-release"
  "$work/other/tarball/x")
clone "${trees[0]}"
clone "${trees[1]}"
archive "${trees[2]}"
archive "${trees[3]}"
[ ! -e "${trees[2]}/.git" ] || fail "the archive holds .git"

version="$(cd "${trees[0]}" && dpkg-parsechangelog -S Version)"
for tree in "${trees[@]}"; do
  build_package "$tree" "$tree.log" || { cat "$tree.log"; fail "dpkg-buildpackage in $tree"; }
done

sum() { sha256sum <"$1" | cut -c1-64; }
for name in "zandrel_${version}_$arch.deb" "zandrel-dbgsym_${version}_$arch.deb"; do
  first="$(dirname "${trees[0]}")/$name"
  for tree in "${trees[@]}"; do
    deb="$(dirname "$tree")/$name"
    [ -f "$deb" ] || fail "no $name from $tree"
    if ! cmp -s "$first" "$deb"; then
      for package in "$first" "$deb"; do
        mkdir -p "$package.contents"
        dpkg-deb -R "$package" "$package.contents"
        (cd "$package.contents" && find . -type f -exec sha256sum {} + | sort -k 2)
        dpkg-deb -c "$package"
      done
      fail "$name from $tree differs from the one from ${trees[0]}"
    fi
  done
  echo "reproducible: $name, $(sum "$first"), from ${#trees[@]} trees of $(git -C "$source_dir" rev-parse --short "$commit")"
done

# The times are the changelog's, not the clock's or the checkout's.
epoch="$(cd "${trees[0]}" && dpkg-parsechangelog -S Timestamp)"
stamp="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')"
! TZ=UTC dpkg-deb -c "$(dirname "${trees[0]}")/zandrel_${version}_$arch.deb" | grep -v -q " $stamp " \
  || fail "a file's time is not debian/changelog's ($stamp)"
echo "every file dated $stamp UTC, debian/changelog's last entry"
