#!/usr/bin/env bash
# Gives the same redirected input to the Linux build and to zandrel.exe under wine, and requires
# RESULTS.TXT, standard output, the program's lines on standard error and the exit status to be
# byte for byte the same, but for standard error's line ends: CR LF on Windows, LF on Linux.
#   compare_scripted_runs.sh <linux zandrel> <zandrel.exe>
set -euo pipefail
linux_program="$1" windows_program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PULSE_SERVER="unix:$work/no-server"  # the farewell keeps its time silently

# Thousands of entries of every form at both conversion screens, from a fixed seed: whole and
# fractional numbers, exponents with E and D, other bases, type marks, blanks inside, huge and
# tiny values, and entries that are refused (none equal to the return sentinel, which would end
# the screen early).
mixed_entries() {
  awk -v seed="$1" -v count="$2" 'BEGIN {
    srand(seed)
    split("0 1 -1 64 100 8191 -8192 .5 -.25 63.99219 8191.992 1E+07 12345678 .00001 3.4E+38 1e3 1E 1D-2 &H2000 &h7f &HFFFF &O17 &17 12% 64! 8 192 abc 100,5 1.2.3 64x &H1G 1.5% 40000% 2.5& 1E39 -4E38 1E400 1E-50 0.3 -8192.5 16383.99 2147483647 -2147483648 4E9", fixed, " ")
    n = length(fixed)
    for (i = 0; i < count; i++) {
      r = rand()
      if (r < 0.3) print fixed[int(rand() * n) + 1]
      else if (r < 0.55) printf "%d\n", int(rand() * 40000) - 20000
      else if (r < 0.75) printf "%.*f\n", int(rand() * 9), (rand() - 0.5) * 20000
      else if (r < 0.9) printf "%.*e\n", int(rand() * 9), (rand() - 0.5) * 10 ^ int(rand() * 70 - 35)
      else printf "%.*g\n", int(rand() * 12) + 1, (rand() - 0.5) * 10 ^ int(rand() * 20 - 10)
    }
  }'
}

# write_case <name> <printf format of the input>
write_case() {
  local name="$1"
  shift
  printf "$1" > "$work/$name.in"
}

# Both conversions, the return sentinel, the farewell.
write_case conversions 'd\n100\n-8192\n+.1\na\n64\n100\n127\n127\n1D-1\nq\n'
# CR LF line ends, refused entries, then the input runs out at a prompt: the fatal report.
write_case crlf_and_end 'x\r\nd\r\n1E39\r\n1.5%%\r\n8 192\r\n&HFFFF\r\n'
# Nothing at all: the input is past its end at the first prompt.
write_case empty ''
# The Notepad notice, whose key wait ends the program when the input has run out.
write_case notepad_wait 'r\nw\n'
# A 300-character entry: the 256th character on is refused.
write_case long_entry "d\n$(printf '1%.0s' {1..300})\n.1\nq\n"
# Replies files made on Windows: a UTF-8 byte order mark in front, no line end behind the last
# reply (both taken as typed), and UTF-16 as a PowerShell redirection writes it (refused).
write_case windows_made '\357\273\277d\r\n100\r\n.1\r\nq'
write_case unended_value 'd\n-100'
write_case utf16 '\377\376d\000\r\000\n\000q\000\r\000\n\000'
cp "$work/windows_made.in" "$work/piped_windows_made.in"
cp "$work/utf16.in" "$work/piped_utf16.in"
cp "$work/crlf_and_end.in" "$work/piped_crlf_and_end.in"
cp "$work/conversions.in" "$work/blocked_conversions.in"
{ echo d; mixed_entries 11 3000; echo .1; echo a; mixed_entries 12 3000; echo .1; echo q; } > "$work/mixed.in"

failed=0
for input in "$work"/*.in; do
  name="$(basename "$input" .in)"
  mkdir -p "$work/$name/linux" "$work/$name/windows"
  linux_status=0 windows_status=0
  if [[ "$name" == blocked_* ]]; then  # a folder named RESULTS.TXT: every record is lost
    mkdir "$work/$name/linux/RESULTS.TXT" "$work/$name/windows/RESULTS.TXT"
  fi
  if [[ "$name" == piped_* ]]; then  # standard input a pipe rather than a file
    (cd "$work/$name/linux" && cat "$input" | "$linux_program" >stdout 2>stderr) || linux_status=$?
    (cd "$work/$name/windows" && cat "$input" | wine "$windows_program" >stdout 2>stderr) || windows_status=$?
  else
    (cd "$work/$name/linux" && "$linux_program" <"$input" >stdout 2>stderr) || linux_status=$?
    (cd "$work/$name/windows" && wine "$windows_program" <"$input" >stdout 2>stderr) || windows_status=$?
  fi
  for file in stdout RESULTS.TXT; do
    if [ -f "$work/$name/linux/$file" ] || [ -f "$work/$name/windows/$file" ]; then
      if ! cmp "$work/$name/linux/$file" "$work/$name/windows/$file"; then
        echo "$name: $file differs"
        failed=1
      fi
    fi
  done
  # The program's own lines on standard error (wine may add its sound driver's complaints).
  grep '^zandrel:' "$work/$name/linux/stderr" >"$work/$name/linux/said" || true
  grep '^zandrel:' "$work/$name/windows/stderr" >"$work/$name/windows/said-crlf" || true
  if grep -qv $'\r$' "$work/$name/windows/said-crlf"; then
    echo "$name: a line on standard error does not end in CR LF: $(grep -v $'\r$' "$work/$name/windows/said-crlf" | head -n 1)"
    failed=1
  fi
  tr -d '\r' <"$work/$name/windows/said-crlf" >"$work/$name/windows/said"
  if ! cmp -s "$work/$name/linux/said" "$work/$name/windows/said"; then
    echo "$name: standard error differs: $(head -c 200 "$work/$name/windows/said") (Linux: $(head -c 200 "$work/$name/linux/said"))"
    failed=1
  fi
  echo "$linux_status" >"$work/$name/linux/status"
  if [ "$linux_status" != "$windows_status" ]; then
    echo "$name: exit status $windows_status under wine, $linux_status on Linux"
    failed=1
  fi
  echo "$name: $(wc -c <"$work/$name/linux/stdout") bytes of output, $(cat "$work/$name/linux/RESULTS.TXT" 2>/dev/null | wc -c) of RESULTS.TXT, $(wc -l <"$work/$name/linux/said") lines on standard error, exit $linux_status"
done

# What the replies files made on Windows give, on both systems alike (compared above): the mark
# and the unended last line taken as typed, UTF-16 refused in one line.
expect() {  # expect <case> <exit status> <bytes of RESULTS.TXT> <line on standard error, or "">
  local dir="$work/$1/linux"
  [ "$(cat "$dir/status")" = "$2" ] || { echo "$1: exit status $(cat "$dir/status"), not $2"; failed=1; }
  [ "$(cat "$dir/RESULTS.TXT" 2>/dev/null | wc -c)" = "$3" ] || { echo "$1: RESULTS.TXT is not $3 bytes"; failed=1; }
  if [ -n "$4" ] && ! grep -qxF "$4" "$dir/said"; then echo "$1: no line \"$4\" on standard error"; failed=1; fi
}
utf16_line="zandrel: standard input is UTF-16 text, which cannot be read as replies; save it as UTF-8 or ASCII (in PowerShell: Set-Content -Encoding ascii)"
expect windows_made 0 77 ""
expect unended_value 1 76 "zandrel: Input past end of file in line 25 of module ZANDREL_ at address 1A2F:0190"
expect utf16 1 0 "$utf16_line"
expect piped_utf16 1 0 "$utf16_line"
exit "$failed"
