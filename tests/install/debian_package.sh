#!/usr/bin/env bash
# The .deb as a user gets it: built by CPack, its control fields, its files unpacked with dpkg -x
# and the unpacked program's --version; its programs hardened and stripped as a distribution's
# are; and lintian at its most pedantic with no tag but those the package overrides with a reason.
# Usage: debian_package.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack="$1"
build="$2"
version="$3"
fail() { echo "FAIL: $*"; exit 1; }

for tool in dpkg-deb lintian readelf; do command -v "$tool" >/dev/null || fail "$tool missing"; done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(find "$work/out" -maxdepth 1 -name 'zandrel_*.deb')"
[ -f "$deb" ] || fail "no package in $work/out"
[ "$(basename "$deb")" = "zandrel_${version}_$(dpkg --print-architecture).deb" ] || fail "package name $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zandrel ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Section)" = sound ] || fail "Section"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | sed -n 1p | grep -q 'NRPN' || fail "Description"  # sed reads it all: no SIGPIPE under pipefail
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
# Dependencies from the linked libraries: the C library and the system's C++ runtime (linked
# dynamically, so that its fixes reach the program); the sound library is loaded at run time,
# recommended.
field Depends | grep -q libc6 || fail "Depends lacks libc6: $(field Depends)"
field Depends | grep -q 'libstdc++6' || fail "the C++ runtime is no dependency: $(field Depends)"
! field Depends | grep -q libpulse || fail "the sound library is a dependency: $(field Depends)"
field Recommends | grep -q libpulse0 || fail "Recommends: $(field Recommends)"

dpkg -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/zandrel" --version)" = "zandrel $version" ] || fail "unpacked --version"
[ -x "$work/root/usr/libexec/zandrel/zandrel-command" ] || fail "no zandrel-command"
for file in usr/share/zandrel/ZANDREL.TXT usr/share/man/man1/zandrel.1.gz usr/share/doc/zandrel/copyright; do
  [ -f "$work/root/$file" ] || fail "no $file"
done

# The five hardening marks on each program: a position-independent executable, read-only
# relocations bound at start, the stack protector, and the C library's checked calls (the
# interpreter has no call the compiler can check: lintian's overrides say so). Stripped:
# no symbol table, no .comment section, the shared C++ runtime.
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
  sections="$(readelf -SW "$file")"
  ! grep -Eq ' \.(symtab|comment|debug_info) ' <<<"$sections" || fail "$program is not stripped"
done
echo "hardening: PIE, RELRO, BIND_NOW, stack protector and checked calls in place; stripped"

# Every override has its reason: a comment right above it.
overrides="$work/root/usr/share/lintian/overrides/zandrel"
[ -f "$overrides" ] || fail "no lintian overrides in the package"
awk '/^zandrel: / && previous !~ /^#/ { print; bad = 1 } { previous = $0 } END { exit bad }' "$overrides" \
  || fail "an override without a reason above it"

status=0
lintian -EvIL +pedantic --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>"$work/lintian.err" || status=$?
cat "$work/lintian.log"
[ "$status" -eq 0 ] || { cat "$work/lintian.err"; fail "lintian failed (status $status)"; }
# The spelling overrides stand for machine-code bytes that may or may not read as a word in a
# given build, so their going unused is no finding.
tags="$(grep -E '^[EWIPXC]: ' "$work/lintian.log" | grep -Evc 'unused-override spelling-error-in-binary ' || true)"
[ "$tags" -eq 0 ] || fail "lintian -EvIL +pedantic shows $tags tags that are not overridden"
echo "package: $(basename "$deb"), Depends: $(field Depends); Recommends: $(field Recommends)"
echo "lintian -EvIL +pedantic: no tag beyond the $(grep -c '^zandrel: ' "$overrides") overridden ones"
