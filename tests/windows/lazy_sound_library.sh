#!/usr/bin/env bash
# zandrel.exe loads winmm.dll for its first tone and not before: the executable does not import
# it, a run that ends at the main menu loads none of it, and a run that plays the farewell loads it
# from the system folder then (no sound server answers here, so the tones keep their time in
# silence). Wine's own trace of the DLLs it loads tells which were loaded.
#   lazy_sound_library.sh <zandrel.exe> <objdump>
set -u
program="$1" objdump="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PULSE_SERVER="unix:$work/nowhere.sock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if "$objdump" -p "$program" | grep -qi 'DLL Name: winmm'; then fail "zandrel.exe imports winmm.dll"; fi

# The DLLs one run loads, one a line, in lower case; `input` is its standard input.
loaded_by() {
  local name="$1" input="$2"
  mkdir -p "$work/$name"
  printf "$input" >"$work/$name/input"
  (cd "$work/$name" && WINEDEBUG=+loaddll timeout 60 wine "$program" <input >output 2>trace)
  grep -o 'Loaded L"[^"]*"' "$work/$name/trace" | tr 'A-Z' 'a-z' | sort -u
}

menu="$(loaded_by menu '')"
echo "$menu" | grep -q 'zandrel.exe' || fail "no trace of the run that ends at the menu"
if echo "$menu" | grep -q 'winmm.dll'; then fail "a run that ends at the menu loads winmm.dll"; fi

farewell="$(loaded_by farewell 'q\n')"
echo "$farewell" | grep -qF 'c:\\windows\\system32\\winmm.dll' ||
  fail "the farewell does not load winmm.dll from the system folder: $(echo $farewell)"
echo "menu: $(echo "$menu" | wc -l) DLLs loaded; farewell: winmm.dll among $(echo "$farewell" | wc -l)"
exit $((failures > 0))
