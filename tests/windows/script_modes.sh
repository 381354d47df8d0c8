#!/usr/bin/env bash
# The conversions for scripts through the Linux build and through zandrel.exe under wine: standard
# output, standard error, RESULTS.TXT and the exit status byte for byte the same (but for standard
# error's line ends: CR LF on Windows), for every mode and format, every value and every pair, the
# refusals and the files made on Windows.
#   script_modes.sh <linux zandrel> <zandrel.exe>
set -euo pipefail
linux_program="$1" windows_program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

seq -8192 8191 >"$work/values.txt"
for msb in $(seq 0 127); do for lsb in $(seq 0 127); do echo "$msb:$lsb"; done; done >"$work/pairs.txt"
printf '\357\273\277# made on Windows\r\n-100\r\n63 28\r\n8192\r\n1.5\r\n0x40' >"$work/windows.txt"
printf '\377\376-\0001\0000\0000\0\r\0\n\0' >"$work/utf16.txt"
printf '\262\143\014\142\130\006\077\370\046\034\360\001\002\367\006\100' >"$work/dump.bin"
printf 'B0 63 0C B0 62 58 # selection\r\nB0 06 3F B0 26 1C\r\nB0 06 zz\r\n' >"$work/dump.txt"

# One case a line: a name, then the arguments (words split at blanks).
cases=(
  "to_bytes --to-bytes 0 -100 8191 -8192 0x40 &H1FFF 1e3 8192 1.5 abc"
  "to_value_csv --to-value 64:0 0:127 127:127 64:128 --format csv"
  "param_json --param 1624 12:88 16384 --format json"
  "every_value --batch values.txt --format csv"
  "every_pair --batch pairs.txt --format json"
  "windows_file --batch windows.txt"
  "utf16_file --batch utf16.txt"
  "missing_file --batch missing.txt"
  "logged --batch windows.txt --log"
  "decode_binary --decode dump.bin --format csv"
  "decode_text --decode dump.txt"
  "usage_error --to-bytes"
)
failed=0
for entry in "${cases[@]}"; do
  read -r name args <<<"$entry"
  read -r -a words <<<"$args"
  for system in linux windows; do
    mkdir -p "$work/$name/$system"
    cp "$work"/*.txt "$work"/*.bin "$work/$name/$system/"
    status=0
    if [ "$system" = linux ]; then
      (cd "$work/$name/$system" && "$linux_program" "${words[@]}" >stdout 2>stderr </dev/null) || status=$?
    else
      (cd "$work/$name/$system" && wine "$windows_program" "${words[@]}" >stdout 2>stderr </dev/null) || status=$?
    fi
    echo "$status" >"$work/$name/$system/status"
    # The program's own lines (wine may add its own), which end in CR LF on Windows.
    grep '^zandrel:' "$work/$name/$system/stderr" >"$work/$name/$system/said-as-written" || true
    if [ "$system" = windows ] && grep -qv $'\r$' "$work/$name/$system/said-as-written"; then
      echo "$name: a line on standard error does not end in CR LF: $(grep -v $'\r$' "$work/$name/$system/said-as-written" | head -n 1)"
      failed=1
    fi
    tr -d '\r' <"$work/$name/$system/said-as-written" >"$work/$name/$system/said"
  done
  for file in stdout said status RESULTS.TXT; do
    if [ -f "$work/$name/linux/$file" ] || [ -f "$work/$name/windows/$file" ]; then
      if ! cmp -s "$work/$name/linux/$file" "$work/$name/windows/$file"; then
        echo "$name: $file differs: $(head -c 300 "$work/$name/windows/$file" | cat -A) (Linux: $(head -c 300 "$work/$name/linux/$file" | cat -A))"
        failed=1
      fi
    fi
  done
  echo "$name: $(wc -c <"$work/$name/linux/stdout") bytes of rows, $(wc -l <"$work/$name/linux/said") lines on standard error, exit $(cat "$work/$name/linux/status")"
done

# The Linux answers these are compared with are the right ones (the end-to-end tests check them
# in full); a few of their bytes here keep this comparison from passing on two empty outputs.
grep -qx '8191,127,127,0x7F,0x7F,16383' "$work/every_value/windows/stdout" || { echo "every_value: no row for 8191"; failed=1; }
[ "$(wc -l <"$work/every_pair/windows/stdout")" = 16384 ] || { echo "every_pair: not 16384 rows"; failed=1; }
grep -qx 'value  -100  MSB  63 0x3F  LSB  28 0x1C  unsigned  8092' "$work/windows_file/windows/stdout" || { echo "windows_file: no row for -100"; failed=1; }
grep -q 'UTF-16' "$work/utf16_file/windows/said" || { echo "utf16_file: not refused"; failed=1; }
[ "$(cat "$work/logged/windows/status")" = 1 ] && [ -s "$work/logged/windows/RESULTS.TXT" ] || { echo "logged: no records, or no refusal"; failed=1; }
exit "$failed"
