#!/usr/bin/env bash
# The Windows package as a user gets it: `cpack -G ZIP`, with its SHA-256 beside it, unpacked into
# a folder whose name holds a blank, holds what the program needs and no debug information,
# carries the version and the manifest (EDIT.COM its own version), and runs from there under wine:
# --version, the usage text (also for /?), scripted runs byte for byte the Linux build's, and in a
# console: M and H opening their files through the supplied EDIT.COM (under a quoted COMSPEC), F
# deleting through the interpreter's question, a failing editor's message kept readable, W running
# Notepad (which, with no display, fails at once), and M without VISUAL or EDITOR waiting for the
# system's editor (Notepad again, whose status EDIT.COM passes on).
#   package.sh <cpack> <build folder> <version> <objdump> <console_driver.exe> [<linux zandrel>]
set -u
cpack="$1" build="$2" version="$3" objdump="$4" driver="$5" linux_program="${6:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PULSE_SERVER="unix:$work/no-server"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

name="zandrel-$version-windows-x64"
if ! "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G ZIP"
  exit 1
fi
mkdir -p "$work/Program Files"
unzip -q "$work/cpack/$name.zip" -d "$work/Program Files" || fail "the ZIP does not unpack"
folder="$work/Program Files/$name"
program="$folder/zandrel.exe"

# The SHA-256 beside the ZIP is the ZIP's, in the form sha256sum -c reads.
(cd "$work/cpack" && sha256sum -c --quiet "$name.zip.sha256") || fail "the ZIP's SHA-256 file does not match it"

expected="$(printf '%s\n' LICENSE.txt NEWS.md README.md ZANDREL.TXT tools/EDIT.COM zandrel.exe)"
found="$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$found" = "$expected" ] || fail "the package holds: $(echo $found)"
if grep -Eq '\]\(docs/|<!--' "$folder/README.md"; then fail "the README has the developers' part"; fi

# Stripped: no debug sections. The version resource (UTF-16 strings) and the manifest.
if "$objdump" -h "$program" | grep -q '\.debug'; then fail "zandrel.exe carries debug information"; fi
strings -el "$program" | grep -qx "$version" || fail "no version $version in zandrel.exe's version resource"
strings -el "$program" | grep -qx "zandrel.exe" || fail "no original file name in the version resource"
strings -el "$folder/tools/EDIT.COM" | grep -qx "$version" || fail "no version $version in EDIT.COM's version resource"
strings -el "$folder/tools/EDIT.COM" | grep -qx "EDIT.COM" || fail "no original file name in EDIT.COM's version resource"
for setting in 'longPathAware' 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
  '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'; do
  strings "$program" | grep -qF "$setting" || fail "the manifest lacks $setting"
done
# The file-system library of the C++ runtime is most of an executable that links it: the program's
# few path calls are Win32's own.
if "$objdump" -t "$build/zandrel.exe" | grep -q '_ZNSt10filesystem'; then fail "zandrel.exe links std::filesystem"; fi
echo "the package: $(echo $found), zandrel.exe $(wc -c <"$program") bytes"

# The answer in the console's text mode: CR LF.
(cd "$work" && timeout 30 wine "$program" --version >"$work/version" 2>/dev/null) || fail "--version failed"
printf 'zandrel %s\r\n' "$version" | cmp -s - "$work/version" || fail "--version answers \"$(cat -A "$work/version")\""

# The usage text for this system, asked for the Linux way or the Windows way.
(cd "$work" && timeout 30 wine "$program" -h >"$work/help" 2>/dev/null) || fail "-h failed"
(cd "$work" && timeout 30 wine "$program" /? >"$work/help-slash" 2>/dev/null) || fail "/? failed"
cmp -s "$work/help" "$work/help-slash" || fail "/? does not give the usage text"
grep -q '^Usage: zandrel.exe ' "$work/help" || fail "the usage text does not name zandrel.exe"
grep -q 'COMSPEC' "$work/help" || fail "the usage text does not name COMSPEC"
if grep -qE 'zandrel\(1\)|terminal' "$work/help"; then fail "the usage text speaks of the terminal: $(grep -E 'zandrel\(1\)|terminal' "$work/help")"; fi
[ "$(wc -l <"$work/help")" -le 24 ] || fail "the usage text has $(wc -l <"$work/help") lines"

if [ -n "$linux_program" ]; then
  bash "$here/compare_scripted_runs.sh" "$linux_program" "$program" || fail "the scripted runs differ from Linux"
else
  echo "no Linux build given: the scripted runs are not compared"
fi

bash "$here/run_in_console.sh" "$driver" "$program" editor || fail "M and H through the supplied EDIT.COM"
bash "$here/run_in_console.sh" "$driver" "$program" delete || fail "F through the interpreter's own question"
bash "$here/run_in_console.sh" "$driver" "$program" failing_command || fail "a failed command's message stays readable"
# With no display, wine's Notepad fails at once, whatever the environment the test inherits.
env -u DISPLAY -u WAYLAND_DISPLAY bash "$here/run_in_console.sh" "$driver" "$program" notepad ||
  fail "W: Notepad's failure stays readable"
env -u DISPLAY -u WAYLAND_DISPLAY bash "$here/run_in_console.sh" "$driver" "$program" system_editor ||
  fail "M without VISUAL or EDITOR: EDIT.COM waits for the system's editor"
exit $((failures > 0))
