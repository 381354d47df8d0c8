#!/usr/bin/env bash
# The install layout in a DESTDIR: every file in its GNU folder, the installed program's --version,
# and the help action from an empty folder finding the interpreter and the help file through
# the installed layout (and, with the help file removed, running no editor and making no file).
# Usage: install_layout.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
cmake="$1"
build="$2"
version="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
prefix="/opt/zandrel-test"
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$stage" "$cmake" --install "$build" --prefix "$prefix" >/dev/null
root="$stage$prefix"

expected="$(printf '%s\n' bin/zandrel libexec/zandrel/zandrel-command share/zandrel/ZANDREL.TXT \
  share/man/man1/zandrel.1 share/doc/zandrel/README.md share/doc/zandrel/NEWS.md \
  share/doc/zandrel/copyright | sort)"
installed="$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
[ -x "$root/bin/zandrel" ] && [ -x "$root/libexec/zandrel/zandrel-command" ] || fail "programs not executable"
grep -q "^\.TH ZANDREL 1 .*zandrel $version" "$root/share/man/man1/zandrel.1" || fail "manual page without its version"
# The user's README: the source's less its developers' part, which alone speaks of the source tree.
readme="$root/share/doc/zandrel/README.md"
for heading in "Using it" Scripting "Exit status" Files Environment "Reporting bugs"; do
  grep -qx "## $heading" "$readme" || fail "the installed README has no section $heading"
done
! grep -Eq 'scripts/|\]\(docs/|<!--' "$readme" || fail "the installed README has the developers' part"
cmp -s "$root/share/zandrel/ZANDREL.TXT" "$(dirname "$0")/../../ZANDREL.TXT" || fail "help file differs from the source"

[ "$("$root/bin/zandrel" --version)" = "zandrel $version" ] || fail "installed --version"

# The help action from an empty folder, with no COMSPEC: zandrel-command from libexec, the editor
# from EDITOR, the installed help file. The input ends at the next main menu.
cat > "$work/editor" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" > "$ZANDREL_TEST_EDITOR_LOG"
cat "$1" >> "$ZANDREL_TEST_EDITOR_LOG"
SCRIPT
chmod +x "$work/editor"
empty="$work/empty"
mkdir "$empty"
run_help() {
  (cd "$empty" && printf 'h\nx\n' | env -u COMSPEC EDITOR="$work/editor" ZANDREL_TEST_EDITOR_LOG="$work/editor.log" \
    setsid -w "$root/bin/zandrel" > "$work/stdout" 2>&1) || true
}
run_help
[ -f "$work/editor.log" ] || fail "no editor ran: $(cat "$work/stdout")"
[ "$(head -n 1 "$work/editor.log")" = "$root/share/zandrel/ZANDREL.TXT" ] \
  || fail "the editor got $(head -n 1 "$work/editor.log")"
tail -n +2 "$work/editor.log" | cmp -s - "$root/share/zandrel/ZANDREL.TXT" || fail "the editor read another file"
[ -z "$(ls -A "$empty")" ] || fail "the empty folder now holds: $(ls -A "$empty")"

# Without the installed help file: no editor, no new file, a notice.
rm "$work/editor.log" "$root/share/zandrel/ZANDREL.TXT"
run_help
[ ! -e "$work/editor.log" ] || fail "an editor ran without a help file"
[ -z "$(ls -A "$empty")" ] || fail "the empty folder now holds: $(ls -A "$empty")"

echo "install layout: $(echo "$installed" | wc -l) files in place; --version and the help file work from $prefix"
