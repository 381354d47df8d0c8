#!/usr/bin/env bash
# The .deb as a user gets it, built as a distribution builds it: dpkg-buildpackage -b in a copy of
# the source tree without its build folders or .git. The package and its debug symbols; the
# control fields; exactly the files the install rules install, the documents compressed; the
# user's README, release notes and manual page; the unpacked program's --version; the programs
# hardened and stripped, their symbols in -dbgsym under their build ids; and lintian at its most
# pedantic over both packages showing no tag at all.
# Usage: debian_package.sh SOURCE_DIR VERSION
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
source_dir="$(cd "$1" && pwd)"
version="$2"
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/package_tree.sh"

for tool in dpkg-buildpackage dh dpkg-deb lintian readelf; do command -v "$tool" >/dev/null || fail "$tool missing"; done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source_tree "$source_dir" "$work/zandrel-$version"
build_package "$work/zandrel-$version" "$work/build.log" || { cat "$work/build.log"; fail "dpkg-buildpackage"; }
arch="$(dpkg --print-architecture)"
deb="$work/zandrel_${version}_$arch.deb"
dbgsym="$work/zandrel-dbgsym_${version}_$arch.deb"
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "no package and debug symbols: $(ls "$work")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zandrel ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Section)" = sound ] || fail "Section"
field Description | sed -n 1p | grep -q 'NRPN' || fail "Description"  # sed reads it all: no SIGPIPE under pipefail
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
# Dependencies from the linked libraries: the C library and the system's C++ runtime (linked
# dynamically, so that its fixes reach the program); the sound library is loaded at run time,
# recommended.
field Depends | grep -q libc6 || fail "Depends lacks libc6: $(field Depends)"
field Depends | grep -q 'libstdc++6' || fail "the C++ runtime is no dependency: $(field Depends)"
! field Depends | grep -q libpulse || fail "the sound library is a dependency: $(field Depends)"
field Recommends | grep -q libpulse0 || fail "Recommends: $(field Recommends)"
# The MIDI library is loaded only for a MIDI option: recommended, never a dependency.
! field Depends | grep -q rtmidi || fail "the MIDI library is a dependency: $(field Depends)"
field Recommends | grep -q librtmidi6 || fail "Recommends: $(field Recommends)"

# What the install rules install and nothing else, beside what debhelper adds (the package's
# changelog, lintian's overrides); documents compressed, as policy wants them.
dpkg -x "$deb" "$work/root"
expected="$(printf '%s\n' usr/bin/zandrel usr/libexec/zandrel/zandrel-command usr/share/zandrel/ZANDREL.TXT \
  usr/share/man/man1/zandrel.1.gz usr/share/doc/zandrel/README.md.gz usr/share/doc/zandrel/NEWS.md.gz \
  usr/share/doc/zandrel/copyright usr/share/doc/zandrel/changelog.gz usr/share/lintian/overrides/zandrel | sort)"
files="$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)"
[ "$files" = "$expected" ] || fail "the package's files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"
[ "$("$work/root/usr/bin/zandrel" --version)" = "zandrel $version" ] || fail "unpacked --version"
cmp -s "$work/root/usr/share/doc/zandrel/copyright" "$source_dir/LICENSE" || fail "copyright is not the licence"

# The user's pages say how to report a fault and send no one to the developers' pages.
readme="$(gzip -dc "$work/root/usr/share/doc/zandrel/README.md.gz")"
grep -qx '## Reporting bugs' <<<"$readme" || fail "the installed README says nothing of reporting bugs"
! grep -Eq '\]\((docs|scripts)/|<!-- developers' <<<"$readme" || fail "the installed README has the developers' part"
gzip -dc "$work/root/usr/share/doc/zandrel/NEWS.md.gz" | grep -qx "## $version" || fail "NEWS.md has no $version"
gzip -dc "$work/root/usr/share/man/man1/zandrel.1.gz" | grep -qx '\.SH REPORTING BUGS' || fail "the manual page has no REPORTING BUGS"

# The five hardening marks on each program: a position-independent executable, read-only
# relocations bound at start, the stack protector, and the C library's checked calls (the
# interpreter has no call the compiler can check: lintian's overrides say so). Stripped,
# with the shared C++ runtime; the debug symbols in -dbgsym, under the program's build id.
dpkg -x "$dbgsym" "$work/dbgsym"
for program in usr/bin/zandrel usr/libexec/zandrel/zandrel-command; do
  file="$work/root/$program"
  readelf -hW "$file" | grep -Eq 'Type: +DYN' || fail "$program is no position-independent executable"
  readelf -lW "$file" | grep -q 'GNU_RELRO' || fail "$program has no RELRO segment"
  readelf -dW "$file" | grep -Eq '\((FLAGS|FLAGS_1)\).*(BIND_NOW|NOW)' || fail "$program is not bound at start"
  readelf -dW "$file" | grep -q 'NEEDED.*libstdc++' || fail "$program has the C++ runtime linked in"
  symbols="$(readelf --dyn-syms -W "$file")"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  if [ "$program" = usr/bin/zandrel ]; then
    grep -Eq ' __[a-z_]+_chk' <<<"$symbols" || fail "$program calls no checked C library function"
  fi
  ! readelf -SW "$file" | grep -Eq ' \.(symtab|debug_info) ' || fail "$program is not stripped"
  id="$(readelf -nW "$file" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')"
  [ -n "$id" ] || fail "$program has no build id"
  debug="$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  [ -f "$debug" ] || fail "no debug symbols for $program (build id $id) in -dbgsym"
  readelf -SW "$debug" 2>/dev/null | grep -q ' \.debug_info ' || fail "-dbgsym's file for $program has no debug information"
done
echo "hardening: PIE, RELRO, BIND_NOW, stack protector and checked calls in place; stripped; symbols in -dbgsym"

# Every override has its reason: a comment right above it.
awk '/^zandrel: / && previous !~ /^#/ { print; bad = 1 } { previous = $0 } END { exit bad }' \
  "$work/root/usr/share/lintian/overrides/zandrel" || fail "an override without a reason above it"

# Lintian over what dpkg-buildpackage made (both packages and the build's record): not one tag.
status=0
lintian -EvIL +pedantic --tag-display-limit 0 "$work/zandrel_${version}_$arch.changes" >"$work/lintian.log" \
  2>"$work/lintian.err" || status=$?
cat "$work/lintian.log"
[ "$status" -eq 0 ] || { cat "$work/lintian.err"; fail "lintian failed (status $status)"; }
! grep -Eq '^[EWIPXCO]: ' "$work/lintian.log" || fail "lintian -EvIL +pedantic shows tags"
echo "package: $(basename "$deb") and $(basename "$dbgsym"), Depends: $(field Depends); Recommends: $(field Recommends)"
echo "lintian -EvIL +pedantic: no tag"
