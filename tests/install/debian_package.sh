#!/usr/bin/env bash
# The .deb as a user gets it: built by CPack, its control fields, its files unpacked with dpkg -x
# and the unpacked program's --version, and lintian with no error. Lintian's warnings and its
# informational remarks are printed for the log.
# Usage: debian_package.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack="$1"
build="$2"
version="$3"
fail() { echo "FAIL: $*"; exit 1; }

command -v dpkg-deb >/dev/null && command -v lintian >/dev/null || { echo "dpkg-deb or lintian missing"; exit 1; }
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
field Description | head -n 1 | grep -q 'NRPN' || fail "Description"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
# Dependencies from the linked libraries; the sound library is loaded at run time, recommended.
for library in libc6 libstdc++6; do
  field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done
! field Depends | grep -q libpulse || fail "the sound library is a dependency: $(field Depends)"
field Recommends | grep -q libpulse0 || fail "Recommends: $(field Recommends)"

dpkg -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/zandrel" --version)" = "zandrel $version" ] || fail "unpacked --version"
[ -x "$work/root/usr/libexec/zandrel/zandrel-command" ] || fail "no interpreter layer"
for file in usr/share/zandrel/ZANDREL.TXT usr/share/man/man1/zandrel.1.gz usr/share/doc/zandrel/copyright; do
  [ -f "$work/root/$file" ] || fail "no $file"
done

status=0
lintian --tag-display-limit 0 --display-info "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
[ "$status" -le 1 ] || fail "lintian could not check the package (status $status)"  # 1: it found errors
errors="$(grep -c '^E: ' "$work/lintian.log" || true)"
warnings="$(grep -c '^W: ' "$work/lintian.log" || true)"
[ "$errors" -eq 0 ] || fail "lintian reports $errors errors"
echo "package: $(basename "$deb"), Depends: $(field Depends); Recommends: $(field Recommends)"
echo "lintian: 0 errors, $warnings warnings"
